#pragma once

#include "updater/services.h"

namespace upd {

// Dialogs as SDL message boxes, and the progress dialog as a small window with a bar and a
// Cancel button (the texts go into its title: SDL draws no text). Without a display every
// dialog is written to standard error and closed, and progress is only waited for.
class SdlUi : public Ui {
 public:
  SdlUi();
  ~SdlUi() override;
  SdlUi(const SdlUi&) = delete;
  SdlUi& operator=(const SdlUi&) = delete;

  int ShowMessage(const MessageDialog& dialog) override;
  [[nodiscard]] bool ShowOffer(
      const OfferDialog& dialog,
      const std::function<void(std::string_view target)>& openLink) override;
  void ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                    const std::function<ProgressView()>& tick) override;

 private:
  bool video_ = false;
};

}  // namespace upd
