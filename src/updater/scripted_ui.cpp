/*
 * Answers the updater's dialogs from a list of strings instead of showing them. DialogScript takes
 * answers from the front of a queue: one for each message or offer, and one for a progress dialog
 * only when the next answer begins with "progress:". Every answered dialog becomes a DialogRecord,
 * which is handed to the callback and then kept. ScriptedUi forwards each Show call to its
 * DialogScript. It asks the offer again after each followed link, and it polls a progress dialog's
 * tick until the worker reports it finished.
 */
#include "updater/scripted_ui.h"

#include <chrono>
#include <thread>

namespace upd {
namespace {

constexpr auto kTick = std::chrono::milliseconds(10);

std::string FirstLine(const std::string& text) {
  // When text has no line break, find gives npos and the whole text is kept. Example:
  // "Retry\nnote" gives "Retry".
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::string IconName(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return "error";
    case Icon::Warning:
      return "warning";
    case Icon::Information:
      return "information";
  }
  // Reached only by a value outside the three enumerators.
  return "information";
}

bool CancelDue(ProgressCancel cancel, const Transfer& transfer) {
  // With OnceBytesArrive, Cancel waits until the transfer's done count is above 0.
  return cancel == ProgressCancel::AtOnce ||
         (cancel == ProgressCancel::OnceBytesArrive && transfer.done > 0);
}

DialogScript::DialogScript(std::vector<std::string> answers,
                           std::function<void(const DialogRecord&)> onRecord)
    : answers_(answers.begin(), answers.end()), onRecord_(std::move(onRecord)) {
}

std::string DialogScript::NextAnswer() {
  // An empty queue gives "close", which leads to kCloseButton for a message and no install for an
  // offer.
  if (answers_.empty()) return "close";
  std::string answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void DialogScript::Record(DialogRecord record) {
  // The callback sees the record before it is moved into records_.
  if (onRecord_) onRecord_(record);
  records_.push_back(std::move(record));
}

int DialogScript::AnswerMessage(const MessageDialog& dialog, Labels shown) {
  DialogRecord record{"message", dialog.icon, dialog.main, dialog.content, {}, {}};
  if (dialog.retry) record.buttons.push_back(FirstLine(*dialog.retry));
  if (dialog.offerWebPage) record.buttons.push_back("Open GitHub page");
  record.buttons.push_back("Close");
  // Labels from the real dialog replace the whole computed list.
  if (shown) record.buttons = std::move(*shown);
  record.answer = NextAnswer();
  // An answer that fits no button on this dialog, such as "retry" when there is no retry link,
  // presses Close.
  int button = kCloseButton;
  if (record.answer == "retry" && dialog.retry) button = kRetryButton;
  if (record.answer == "web" && dialog.offerWebPage) button = kWebPageButton;
  Record(std::move(record));
  return button;
}

DialogScript::OfferAnswer DialogScript::AnswerOffer(const OfferDialog& dialog, Labels shown) {
  DialogRecord record{"offer",
                      Icon::Information,
                      dialog.main,
                      dialog.content,
                      shown.value_or(std::vector<std::string>{"Download and install", "Cancel"}),
                      NextAnswer()};
  OfferAnswer answer;
  if (record.answer.starts_with("link:")) {
    // Example: "link:whatsnew" gives link "whatsnew". 5 is the length of "link:".
    answer.link = record.answer.substr(5);
  } else {
    // Any answer other than "install", including "cancel", "close" or an unknown word, declines
    // the offer.
    answer.install = record.answer == "install";
  }
  Record(std::move(record));
  return answer;
}

ProgressCancel DialogScript::AnswerProgress(const ProgressDialog& dialog, Labels shown) {
  DialogRecord record{"progress",
                      Icon::Information,
                      dialog.main,
                      dialog.content,
                      shown.value_or(std::vector<std::string>{"Cancel"}),
                      {}};
  // Otherwise no answer is consumed and record.answer stays empty, so the next answer waits for
  // the next dialog.
  if (!answers_.empty() && answers_.front().starts_with("progress:")) record.answer = NextAnswer();
  ProgressCancel cancel = ProgressCancel::Never;
  // On a marquee dialog, "progress:cancel" presses Cancel at the first tick, as
  // "progress:cancel-now" does.
  if (record.answer == "progress:cancel-now" ||
      (record.answer == "progress:cancel" && dialog.marquee)) {
    cancel = ProgressCancel::AtOnce;
  } else if (record.answer == "progress:cancel") {
    cancel = ProgressCancel::OnceBytesArrive;
  }
  Record(std::move(record));
  return cancel;
}

ScriptedUi::ScriptedUi(std::vector<std::string> answers,
                       std::function<void(const DialogRecord&)> onRecord)
    : script_(std::make_unique<DialogScript>(std::move(answers), std::move(onRecord))) {
}

ScriptedUi::ScriptedUi(std::unique_ptr<DialogScript> script) : script_(std::move(script)) {
}

int ScriptedUi::ShowMessage(const MessageDialog& dialog) {
  return script_->AnswerMessage(dialog);
}

bool ScriptedUi::ShowOffer(const OfferDialog& dialog,
                           const std::function<void(std::string_view target)>& openLink) {
  for (;;) {
    DialogScript::OfferAnswer answer = script_->AnswerOffer(dialog);
    if (!answer.link) return answer.install;
    openLink(*answer.link);
  }
}

void ScriptedUi::ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                              const std::function<ProgressView()>& tick) {
  // The answer is taken once, before the first tick.
  ProgressCancel cancel = script_->AnswerProgress(dialog);
  for (;;) {
    ProgressView view = tick();
    if (view.finished) return;
    // Cancel is pressed at most once, and ticking continues until the worker finishes, as the Ui
    // contract requires.
    if (CancelDue(cancel, transfer)) {
      PressCancel(transfer);
      cancel = ProgressCancel::Never;
    }
    // Waits kTick (10 ms) between ticks.
    std::this_thread::sleep_for(kTick);
  }
}

}  // namespace upd
