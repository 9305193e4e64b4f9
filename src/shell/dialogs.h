#pragma once

#include <memory>
#include <string_view>

namespace port {

class GameWindow;

// The game's own dialogs, in one place: the About box, the box that says the game cannot start,
// the question after a data folder that did not serve, and the first-run progress window. The
// game and main reach them only through this interface; the SDL edition (MakeSdlDialogs) shows
// SDL message boxes and a small SDL window, and another edition can show its system's native
// dialogs behind the same calls. The updater keeps its own dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The About box, over the game's window when one is given; returns when it is closed.
  virtual void About(GameWindow* over) = 0;
  // Tells the player that the game's files could not be opened (the game then ends).
  virtual void StartFailure() = 0;
  // After the folder the player chose did not serve (`message` says why): true to choose again,
  // false when they cancel or the box cannot be shown.
  [[nodiscard]] virtual bool AskChooseAgain(std::string_view message) = 0;
  // Prepares dataDir's movies and sounds into outDir behind a window that shows the progress
  // (without a display, without a window). The game starts with whatever was prepared.
  virtual void PrepareWithProgress(std::string_view dataDir, std::string_view outDir) = 0;
};

// The About box's title, for editions that only note that the box was asked for.
std::string_view AboutTitle();

// The dialogs of this edition: SDL's message boxes and the SDL progress window.
std::unique_ptr<Dialogs> MakeSdlDialogs();

}  // namespace port
