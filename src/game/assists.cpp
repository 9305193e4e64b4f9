// The duties the Game takes on for the book while it runs: the spoken sign-in prompt, the
// periodic save and the repair after the chapter-one bridge cutscene.
#include "base/print.h"
#include "book/bkx_data_file.h"
#include "book/engine.h"
#include "book/item.h"
#include "book/script_dispatch.h"
#include "formats/outline.h"
#include "game/game.h"

namespace port {

namespace {

// Seconds of play-section time that must build up before a save is tried.
constexpr double kAutosaveSeconds = 45.0;
// Delay after the bridge cutscene stops before its leftover state is checked.
constexpr uint32_t kBridgeWaitMs = 250;
// Event codes sent with bk::Dispatch below: the save to MainControl, show-toolbar and show-cursor
// to their controls, and the state-sound event to its item.
constexpr uint16_t kSaveEvent = 207;
constexpr uint16_t kShowToolbarEvent = 238;
constexpr uint16_t kShowCursorEvent = 236;
constexpr uint16_t kStateSoundEvent = 149;

// Looks an item up by name and treats one marked dead as absent.
bk::Item* LiveItem(const bk::ItemRegistry& registry, std::string_view name) {
  bk::Item* item = registry.FindItemByName(name);
  return item && !item->dead ? item : nullptr;
}

// The book keeps its signed-in player's file in a data-file object; only an opened one counts.
bool HoldsOpenPlayerFile(const bk::Value& v) {
  // Anything but a non-null object is refused. An object that is not a data file counts as held,
  // while a data file counts only when it has a path.
  if (v.type != bk::ValueType::Object || !v.object) return false;
  const auto* file = dynamic_cast<const bk::BKXDataFile*>(v.object.get());
  return !file || !file->Path().empty();
}

}  // namespace

// Outside the control section this re-arms the prompt. Inside it, the prompt plays at most once
// per visit to the section.
void Game::SignInPromptAssist() {
  if (currentSection_ != varrok::section::kControl) {
    promptShown_ = false;
    return;
  }
  bk::Item* control = LiveItem(engine_->Registry(), "SignInPromptControl");
  if (!control || !engine_->Variables().VariableExists("t_listlen")) return;
  // A positive t_listlen marks the prompt as done, so it will not play later in this visit.
  if (bk::ToNumber(engine_->Variables().Variable("t_listlen")) > 0) {
    promptShown_ = true;
    return;
  }
  // The control item must be in timing mode 2 and idle, so the prompt never starts over the
  // control's own play.
  if (promptShown_ || control->timingMode != 2 || control->IsPlaying()) return;
  bk::Item* prompt = LiveItem(engine_->Registry(), "SignInPrompt");
  if (!prompt) return;
  // A non-empty curWord skips the prompt without marking it shown, so the prompt can still play
  // once curWord is empty again.
  if (!bk::ValueToText(engine_->Variables().Variable("curWord"), engine_->Script()).empty()) return;
  promptShown_ = true;
  // The control item would otherwise schedule its own play on top of ours.
  control->deadline = 0;
  prompt->Play(false, true, 0);
}

// The autosave waits for this: nothing pending, no fade showing, engine not busy, input on, no
// foreground movie and the pointer not captured.
bool Game::QuietMoment() {
  return !pendingAction_ && fadeLevel_ <= 0 && !engine_->Flags().Busy() &&
         engine_->Flags().InputEnabled() && !HasForegroundMovie() && !engine_->Pointer().Captured();
}

// Time builds up only in the play section; leaving that section resets the count.
void Game::AutosaveCheck(double seconds) {
  if (currentSection_ != varrok::section::kPlay) {
    autosaveSeconds_ = 0;
    return;
  }
  autosaveSeconds_ += seconds;
  // After 45 s the count is reset whether or not the checks below allow a save, so a refused save
  // is next tried 45 s later.
  if (autosaveSeconds_ < kAutosaveSeconds || !QuietMoment()) return;
  autosaveSeconds_ = 0;
  if (bk::ToNumber(engine_->Variables().Variable("debug")) != 0) return;
  if (!engine_->Variables().VariableExists("xbSaveState") ||
      bk::IsFalse(engine_->Variables().Variable("xbSaveState"))) {
    return;
  }
  if (!engine_->Variables().VariableExists("playerFileHdl") ||
      !HoldsOpenPlayerFile(engine_->Variables().Variable("playerFileHdl"))) {
    return;
  }
  // The book does the save itself when MainControl gets the event. Without a live MainControl,
  // nothing is saved and nothing is printed.
  if (bk::Item* mainControl = LiveItem(engine_->Registry(), "MainControl")) {
    bk::Dispatch(mainControl, kSaveEvent, 0, 0);
    Print("[engine] autosave\n");
  }
}

void Game::BridgeResumeAssist() {
  if (currentSection_ != varrok::section::kPlay) {
    bridgeWasPlaying_ = false;
    bridgeDeadlineMs_ = 0;
    return;
  }
  bk::Item* bridge = LiveItem(engine_->Registry(), "NIS01Bridge");
  // For example, if the bridge stops playing, or vanishes, at book clock 10000, the deadline
  // becomes 10250 and the repair check runs on the first step at or after it.
  if (bridge && bridge->IsPlaying()) {
    bridgeWasPlaying_ = true;
  } else if (bridgeWasPlaying_) {
    bridgeWasPlaying_ = false;
    bridgeDeadlineMs_ = bookClockMs_ + kBridgeWaitMs;
  }
  // A zero deadline means no check is pending.
  if (bridgeDeadlineMs_ == 0 || bookClockMs_ < bridgeDeadlineMs_) return;
  bridgeDeadlineMs_ = 0;
  // Only the state the book leaves behind after this cutscene is repaired: input still
  // disabled for it, in chapter one, puzzle two.
  if (engine_->Flags().InputEnabled() || engine_->Flags().InputText() != "NIS01Bridge" ||
      HasForegroundMovie()) {
    return;
  }
  if (bk::ToNumber(engine_->Variables().Variable("xnEpisode")) != 0 ||
      bk::ToNumber(engine_->Variables().Variable("xnCurPuzzle")) != 2) {
    return;
  }
  Print("[engine] resume: cursor and toolbar back after the bridge (chapter 1, puzzle 2)\n");
  // Input is enabled first. ToolControl and CursorControl are found by name even if dead, unlike
  // the other items here.
  engine_->Flags().SetInputEnabled(true);
  if (bk::Item* tools = engine_->Registry().FindItemByName("ToolControl")) {
    bk::Dispatch(tools, kShowToolbarEvent, 0, 0);
  }
  if (bk::Item* cursor = engine_->Registry().FindItemByName("CursorControl")) {
    bk::Dispatch(cursor, kShowCursorEvent, 0, 0);
  }
  if (bk::Item* dov = LiveItem(engine_->Registry(), "DovButton")) dov->SetShown(true);
  // xvStateSnd names an item: empty or NONE means no sound, and a sound already playing is not
  // restarted.
  std::string stateSound =
      bk::ValueToText(engine_->Variables().Variable("xvStateSnd"), engine_->Script());
  if (!stateSound.empty() && stateSound != "NONE") {
    bk::Item* sound = LiveItem(engine_->Registry(), stateSound);
    if (sound && !sound->IsPlaying()) bk::Dispatch(sound, kStateSoundEvent, 0, 0);
  }
}

}  // namespace port
