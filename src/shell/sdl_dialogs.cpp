// The SDL edition of the game's dialogs.
#include <SDL.h>

#include <string>

#include "shell/dialogs.h"
#include "shell/folders.h"
#include "shell/game_window.h"
#include "shell/prepare_window.h"

namespace port {
namespace {

constexpr char kAboutTitle[] = "About Tottles Duvevuzuz Game";
constexpr char kAboutText[] =
    "Tottles Duvevuzuz Game\n\nThe game program for the Tottles Duvevuzuz book. It plays the "
    "data of your own game disc.\n\nF11: full screen   Ctrl+M: mute   Ctrl+Up/Down: volume\n"
    "Ctrl+Enter: stop movie   Ctrl+R: go to replay   Ctrl+Q: exit";

constexpr char kStartFailureText[] =
    "The game's files could not be opened.\n\nThe game needs the VRK and PROGRAM folders from "
    "the original Tottles Duvevuzuz Game CD-ROM in its install folder. Please reinstall, "
    "pointing the installer at your original disc.";

// Implements Dialogs with SDL message boxes, or with the game window's own info box where one is
// given.
class SdlDialogs : public Dialogs {
 public:
  void About(GameWindow* over) override {
    // With a game window, the about text goes through that window's info box; without one, SDL
    // shows a system box with no parent.
    if (over) {
      over->ShowInfoBox(kAboutTitle, kAboutText);
    } else {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, kAboutTitle, kAboutText, nullptr);
    }
  }

  void StartFailure() override {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(kAppName).c_str(), kStartFailureText,
                             nullptr);
  }

  bool AskChooseAgain(std::string_view message) override {
    // These values are the button ids SDL writes back into `pressed`.
    enum Button { kCancel, kAgain };
    // Escape answers Cancel and Return answers Choose again, so the keyboard alone can decide.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAgain, "Choose again"},
    };
    // Copied into std::string so that c_str gives null-terminated text; a string_view need not end
    // in a null.
    std::string title(kAppName);
    std::string text(message);
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = SDL_arraysize(buttons);
    box.buttons = buttons;
    // Any outcome other than the kAgain id, including no button at all, reads as Cancel.
    int pressed = kCancel;
    // A box that cannot be shown cannot be answered: the search ends there.
    return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == kAgain;
  }

  void PrepareWithProgress(std::string_view dataDir, std::string_view outDir) override {
    PrepareWithProgressWindow(dataDir, outDir);
  }
};

}  // namespace

std::string_view AboutTitle() {
  return kAboutTitle;
}

// Each call makes a new, independent dialogs object owned by the caller.
std::unique_ptr<Dialogs> MakeSdlDialogs() {
  return std::make_unique<SdlDialogs>();
}

}  // namespace port
