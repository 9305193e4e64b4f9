// The Game in this process, on SDL's dummy video driver: menu commands, window keys, settings.
#include "game/game.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "replay_support.h"
#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::ReadText;
using testing_support::WriteText;

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    book_.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
    book_.Archive("C", R"json({"pages": [{"id": 1000, "items": [
      {"kind": "hotspot", "name": "Spot", "id": 1, "rect": [0, 0, 10, 10]}]}]})json");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  }

  std::unique_ptr<Game> Start(const std::string& userDir, int32_t displayMode = 3) {
    LaunchOptions options;
    options.dataDir = book_.Dir().string();
    options.userDir = userDir;
    options.windowScale = 1;
    options.displayMode = displayMode;
    GameServices services;
    auto audio = std::make_unique<SilentAudio>();
    audio_ = audio.get();
    services.audio = std::move(audio);
    services.showWindow = false;
    services.softwareRenderer = true;
    services.seed = 1;
    services.infoBox = [this](const std::string& title, const std::string&) {
      aboutTitles_.push_back(title);
    };
    auto game = std::make_unique<Game>(options, std::move(services));
    EXPECT_TRUE(game->StartEngine());
    return game;
  }

  static SDL_Event Key(SDL_EventType type, SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
  }

  replay_test::ReplayBook book_;
  SilentAudio* audio_ = nullptr;
  std::vector<std::string> aboutTitles_;
};

TEST_F(GameTest, VolumeCommandsSaveTheSettings) {
  testing_support::TempDir user;
  WriteText(user / "settings.ini", "[Volume]\nlevel=9\n[Display]\nrenderer=opengl\n");
  auto game = Start(user.Str());
  EXPECT_EQ(game->VolumeLevel(), 9);
  EXPECT_FLOAT_EQ(audio_->Gain(), 0.9f);

  game->OnMenuCommand(206);  // Increase
  EXPECT_EQ(game->VolumeLevel(), 10);
  EXPECT_EQ(ReadText(user / "settings.ini"),
            "[Volume]\nlevel=10;\nmute=0;\n[Display]\nmode=fullscreen;\nrenderer=opengl;\n");

  WriteText(user / "settings.ini", "untouched");
  game->OnMenuCommand(206);  // already at 10: nothing at all
  EXPECT_EQ(ReadText(user / "settings.ini"), "untouched");

  game->OnMenuCommand(205);  // Mute
  EXPECT_TRUE(audio_->Muted());
  game->OnMenuCommand(206);  // Increase while muted only unmutes
  EXPECT_FALSE(game->Muted());
  EXPECT_EQ(game->VolumeLevel(), 10);
  game->OnMenuCommand(207);  // Decrease
  EXPECT_EQ(game->VolumeLevel(), 9);
}

TEST_F(GameTest, ControlShortcutsRunMenuCommands) {
  testing_support::TempDir user;
  auto game = Start(user.Str());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_m, KMOD_LCTRL));
  EXPECT_TRUE(game->Muted());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_v, KMOD_RCTRL));
  EXPECT_EQ(aboutTitles_, (std::vector<std::string>{"About Tottles Duvevuzuz Game"}));
  EXPECT_EQ(audio_->PauseReasons(), 0u);  // the About box's pause ends with the box
}

TEST_F(GameTest, F11TogglesFullScreenUnlessShifted) {
  testing_support::TempDir user;
  auto game = Start(user.Str());
  ASSERT_FALSE(game->IsFullScreen());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_F11, KMOD_LSHIFT));  // Shift: nothing
  EXPECT_FALSE(game->IsFullScreen());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_F11, KMOD_LGUI));  // the Windows key does not matter
  EXPECT_TRUE(game->IsFullScreen());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_F11));
  EXPECT_FALSE(game->IsFullScreen());
}

// An unchanged picture is not presented again, except after the About box (whose flushed window
// events hid the expose of the area it covered) and after any expose, restore or size change.
TEST_F(GameTest, WindowChangesAndTheAboutBoxForceOnePresent) {
  testing_support::TempDir user;
  auto game = Start(user.Str());
  game->RenderFrame();
  const uint64_t first = game->PresentCount();
  ASSERT_GE(first, 1u);
  game->RenderFrame();
  ASSERT_EQ(game->PresentCount(), first) << "an unchanged picture is skipped";
  uint64_t expected = first;
  auto rendersOnceMore = [&](const char* what) {
    game->RenderFrame();
    EXPECT_EQ(game->PresentCount(), ++expected) << what;
    game->RenderFrame();
    EXPECT_EQ(game->PresentCount(), expected) << what << ": once";
  };
  game->OnMenuCommand(109);
  rendersOnceMore("about box");
  for (SDL_WindowEventID change :
       {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<uint8_t>(change);
    game->HandleEvent(event);
    rendersOnceMore("window event");
  }
}

TEST_F(GameTest, DisplayModeFromTheSettingsFile) {
  testing_support::TempDir user;
  WriteText(user / "settings.ini", "[Display]\nmode=borderless;\n");
  auto game = Start(user.Str(), 0);
  EXPECT_TRUE(game->IsFullScreen());
}

}  // namespace
}  // namespace port
