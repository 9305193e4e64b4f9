#include "updater/scripted_ui.h"

#include <chrono>
#include <thread>

namespace upd {
namespace {

constexpr auto kTick = std::chrono::milliseconds(10);

std::string FirstLine(const std::string& text) {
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
  return "information";
}

ScriptedUi::ScriptedUi(std::vector<std::string> answers,
                       std::function<void(const DialogRecord&)> onRecord)
    : answers_(answers.begin(), answers.end()), onRecord_(std::move(onRecord)) {
}

std::string ScriptedUi::NextAnswer() {
  if (answers_.empty()) return "close";
  std::string answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedUi::Record(DialogRecord record) {
  if (onRecord_) onRecord_(record);
  records_.push_back(std::move(record));
}

int ScriptedUi::ShowMessage(const MessageDialog& dialog) {
  DialogRecord record{"message", dialog.icon, dialog.main, dialog.content, {}, {}};
  if (dialog.retry) record.buttons.push_back(FirstLine(*dialog.retry));
  if (dialog.offerWebPage) record.buttons.push_back("Open GitHub page");
  record.buttons.push_back("Close");
  record.answer = NextAnswer();
  int button = kCloseButton;
  if (record.answer == "retry" && dialog.retry) button = kRetryButton;
  if (record.answer == "web" && dialog.offerWebPage) button = kWebPageButton;
  Record(std::move(record));
  return button;
}

bool ScriptedUi::ShowOffer(const OfferDialog& dialog,
                           const std::function<void(std::string_view target)>& openLink) {
  for (;;) {
    DialogRecord record{"offer",
                        Icon::Information,
                        dialog.main,
                        dialog.content,
                        {"Download and install", "Cancel"},
                        NextAnswer()};
    std::string answer = record.answer;
    Record(std::move(record));
    if (answer.starts_with("link:")) {
      openLink(std::string_view(answer).substr(5));
      continue;
    }
    return answer == "install";
  }
}

void ScriptedUi::ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                              const std::function<ProgressView()>& tick) {
  DialogRecord record{"progress", Icon::Information, dialog.main, dialog.content, {"Cancel"}, {}};
  if (!answers_.empty() && answers_.front().starts_with("progress:")) record.answer = NextAnswer();
  bool cancelLater = record.answer == "progress:cancel";
  bool cancelNow = record.answer == "progress:cancel-now" || (cancelLater && dialog.marquee);
  Record(std::move(record));
  for (;;) {
    ProgressView view = tick();
    if (view.finished) return;
    if (cancelNow || (cancelLater && transfer.done > 0)) {
      PressCancel(transfer);
      cancelNow = cancelLater = false;
    }
    std::this_thread::sleep_for(kTick);
  }
}

}  // namespace upd
