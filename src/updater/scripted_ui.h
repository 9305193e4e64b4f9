#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/services.h"

namespace upd {

// One dialog as it was shown.
struct DialogRecord {
  std::string kind;  // "message", "offer" or "progress"
  Icon icon = Icon::Information;
  std::string main;
  std::string content;
  std::vector<std::string> buttons;  // labels in the order shown
  std::string answer;                // what was chosen
};

// What a progress dialog's answer asks for.
enum class ProgressCancel {
  Never,
  OnceBytesArrive,  // press Cancel once bytes have arrived
  AtOnce,           // press Cancel at the first tick
};

// A script of answers to dialogs, one answer per dialog:
//   "retry", "web", "close"         a message dialog's buttons
//   "install", "cancel"             the offer's command link or its Cancel
//   "link:TARGET"                   follows a link in the offer, which then takes the next answer
// A progress dialog takes an answer only when the next one begins with "progress:":
//   "progress:cancel"               presses Cancel once bytes have arrived (at once when marquee)
//   "progress:cancel-now"           presses Cancel at the first tick
// When the answers run out, every dialog is closed. Each answered dialog is recorded and handed
// to onRecord.
class DialogScript {
 public:
  explicit DialogScript(std::vector<std::string> answers,
                        std::function<void(const DialogRecord&)> onRecord = {});

  // Each Answer records the dialog; `shown` replaces the button labels the dialog asked for
  // with those a real dialog put on screen.
  using Labels = std::optional<std::vector<std::string>>;

  // The button to press: kRetryButton, kWebPageButton or kCloseButton.
  int AnswerMessage(const MessageDialog& dialog, Labels shown = std::nullopt);

  struct OfferAnswer {
    std::optional<std::string> link;  // a link to follow; the offer then asks again
    bool install = false;
  };
  [[nodiscard]] OfferAnswer AnswerOffer(const OfferDialog& dialog, Labels shown = std::nullopt);

  [[nodiscard]] ProgressCancel AnswerProgress(const ProgressDialog& dialog,
                                              Labels shown = std::nullopt);

  const std::vector<DialogRecord>& Records() const { return records_; }

 private:
  std::string NextAnswer();
  void Record(DialogRecord record);

  std::deque<std::string> answers_;
  std::function<void(const DialogRecord&)> onRecord_;
  std::vector<DialogRecord> records_;
};

// Dialogs answered from a script, for tests and unattended runs: nothing is shown.
class ScriptedUi : public Ui {
 public:
  explicit ScriptedUi(std::vector<std::string> answers,
                      std::function<void(const DialogRecord&)> onRecord = {});
  explicit ScriptedUi(std::unique_ptr<DialogScript> script);

  int ShowMessage(const MessageDialog& dialog) override;
  [[nodiscard]] bool ShowOffer(
      const OfferDialog& dialog,
      const std::function<void(std::string_view target)>& openLink) override;
  void ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                    const std::function<ProgressView()>& tick) override;

  const std::vector<DialogRecord>& Records() const { return script_->Records(); }

 private:
  std::unique_ptr<DialogScript> script_;
};

// "error", "warning" or "information".
std::string IconName(Icon icon);

// Whether a progress dialog answered with `cancel` presses Cancel at this tick.
[[nodiscard]] bool CancelDue(ProgressCancel cancel, const Transfer& transfer);

}  // namespace upd
