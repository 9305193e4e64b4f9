#pragma once

#include <memory>

#include "updater/scripted_ui.h"
#include "updater/services.h"

namespace upd {

// Declares per-monitor DPI awareness (version 2) where the manifest has not, and registers the
// common controls the dialogs use (standard, link and progress classes). First thing at start.
void PrepareDialogs();

struct TaskDialogUiOptions {
  // Use message boxes as if the system had no task dialogs (a test hook).
  bool noTaskDialog = false;
  // Presses the dialogs' buttons instead of a person and records what was shown (a test hook);
  // the dialogs are still real.
  DialogScript* driver = nullptr;
};

// The updater's dialogs: task dialogs with command links, hyperlinks, a timer and a progress
// bar, all owned by a fully transparent 1 × 1 host window at the screen's centre that gives
// them a taskbar button; message boxes where the system has no task dialogs (progress is then
// only waited for).
class TaskDialogUi : public Ui {
 public:
  explicit TaskDialogUi(TaskDialogUiOptions options);
  ~TaskDialogUi() override;
  TaskDialogUi(const TaskDialogUi&) = delete;
  TaskDialogUi& operator=(const TaskDialogUi&) = delete;

  int ShowMessage(const MessageDialog& dialog) override;
  [[nodiscard]] bool ShowOffer(
      const OfferDialog& dialog,
      const std::function<void(std::string_view target)>& openLink) override;
  void ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                    const std::function<ProgressView()>& tick) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace upd
