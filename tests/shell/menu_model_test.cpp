/*
 * Checks the game-independent menu logic in two parts. ItemStateFor turns one command and a
 * MenuFacts snapshot into enabled and checked flags, and Bits packs them as enabled 1 and checked
 * 2. MenuBarModel decides whether the bar should appear or vanish as the window goes into and out
 * of full screen. Each model case calls Begin, then NoteShown(true) if it started windowed, then
 * runs its steps; every answer from a step is fed back through NoteShown.
 */
#include "shell/menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using port::MenuBarModel;
using port::MenuCommand;
using port::MenuFacts;
using port::MenuItemState;

// Baseline for a game in play: book ready and volume at 5, so neither volume limit applies; each
// case copies it and changes one field.
MenuFacts Playing() {
  MenuFacts facts;
  facts.bookReady = true;
  facts.volumeLevel = 5;
  return facts;
}

TEST(MenuModel, ItemStatesFollowTheGame) {
  struct Case {
    const char* name;
    MenuFacts facts;
    MenuCommand command;
    bool enabled;
    bool checked;
  };
  MenuFacts noBook = Playing();
  noBook.bookReady = false;
  MenuFacts movieLocked = Playing();
  movieLocked.stopMovieDisabled = true;
  MenuFacts replayLocked = Playing();
  replayLocked.replayDisabled = true;
  MenuFacts full = Playing();
  full.fullScreen = true;
  MenuFacts loudest = Playing();
  loudest.volumeLevel = 10;
  MenuFacts silent = Playing();
  silent.volumeLevel = 0;
  MenuFacts mutedLoudest = loudest;
  mutedLoudest.muted = true;
  MenuFacts mutedSilent = silent;
  mutedSilent.muted = true;
  // Volume limits give way to mute: Increase is grey at 10 and Decrease at 0, but both are enabled
  // again once muted, while Decrease at 10 stays enabled.
  const Case cases[] = {
      {"StopMovieWhilePlaying", Playing(), MenuCommand::StopMovie, true, false},
      {"StopMovieWithoutBook", noBook, MenuCommand::StopMovie, false, false},
      {"StopMovieDisabledByTheBook", movieLocked, MenuCommand::StopMovie, false, false},
      {"ReplayStaysWhenOnlyStopMovieIsDisabled", movieLocked, MenuCommand::GoToReplay, true, false},
      {"ReplayDisabledByTheBook", replayLocked, MenuCommand::GoToReplay, false, false},
      {"ExitWithoutBook", noBook, MenuCommand::Exit, false, false},
      {"ExitIgnoresTheBooksLocks", replayLocked, MenuCommand::Exit, true, false},
      {"AboutWithoutBook", noBook, MenuCommand::About, true, false},
      {"ModeChangesAlwaysGrey", Playing(), MenuCommand::DisableModeChanges, false, false},
      {"WarningsAlwaysGrey", full, MenuCommand::DisableWarnings, false, false},
      {"ZoomCheckedInFullScreen", full, MenuCommand::Zoom, true, true},
      {"ZoomUncheckedInAWindow", Playing(), MenuCommand::Zoom, true, false},
      {"MuteChecked", mutedSilent, MenuCommand::Mute, true, true},
      {"IncreaseAtTen", loudest, MenuCommand::Increase, false, false},
      {"IncreaseAtTenWhileMuted", mutedLoudest, MenuCommand::Increase, true, false},
      {"DecreaseAtZero", silent, MenuCommand::Decrease, false, false},
      {"DecreaseAtZeroWhileMuted", mutedSilent, MenuCommand::Decrease, true, false},
      {"DecreaseAtTen", loudest, MenuCommand::Decrease, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuItemState state = port::ItemStateFor(c.command, c.facts);
    EXPECT_EQ(state.enabled, c.enabled);
    EXPECT_EQ(state.checked, c.checked);
    // The packed form must agree with the two flags, e.g. enabled and checked gives 3, and enabled
    // alone gives 1.
    EXPECT_EQ(state.Bits(), (c.enabled ? 1 : 0) | (c.checked ? 2 : 0));
  }
}

// One step of the window's life and what the bar model asks for: "" nothing, "show", "hide".
struct Step {
  const char* what;  // "full", "window", "alt", "f11-out"
  const char* expected;
};

// An empty optional means the model asks for nothing. "alt" always yields a value, the opposite of
// Attached. "f11-out" marks the exit before reporting it, so the model can keep the bar hidden.
std::string Apply(MenuBarModel& model, const std::string& what) {
  std::optional<bool> change;
  if (what == "full") change = model.SeeFullScreen(true);
  if (what == "window") change = model.SeeFullScreen(false);
  if (what == "alt") change = !model.Attached();
  if (what == "f11-out") {
    model.KeepHiddenAfterFullScreen();
    change = model.SeeFullScreen(false);
  }
  if (!change) return "";
  // Feeding the answer back keeps Attached in step with what was shown; without it the next "alt"
  // would toggle from a stale state.
  model.NoteShown(*change);
  return *change ? "show" : "hide";
}

// Trace of F11OutKeepsItHiddenUntilAlt: full hides the bar, leaving through F11 asks nothing, the
// first alt shows it and the second hides it again.
TEST(MenuModel, BarComesBackAfterFullScreenUnlessF11LeftIt) {
  struct Case {
    const char* name;
    bool startFullScreen;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"ZoomInAndOut", false, {{"full", "hide"}, {"window", "show"}, {"window", ""}}},
      {"F11OutKeepsItHiddenUntilAlt",
       false,
       {{"full", "hide"}, {"f11-out", ""}, {"alt", "show"}, {"alt", "hide"}}},
      {"HiddenByAltStaysHiddenThroughFullScreen",
       false,
       {{"alt", "hide"}, {"full", ""}, {"window", "show"}}},
      {"StartedFullScreenShowsItOnLeaving", true, {{"full", ""}, {"window", "show"}}},
      {"F11OutOnceThenZoomOutAgain",
       false,
       {{"full", "hide"}, {"f11-out", ""}, {"full", ""}, {"window", "show"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuBarModel model;
    model.Begin(c.startFullScreen);
    // A game started in full screen never noted the bar as shown, so leaving full screen must
    // still answer "show".
    if (!c.startFullScreen) model.NoteShown(true);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      EXPECT_EQ(Apply(model, step.what), step.expected);
    }
  }
}

}  // namespace
