// The Game in this process, on SDL's dummy video driver: menu commands, window keys, settings.
#include "game/game.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_io.h"
#include "base/menu_commands.h"
#include "replay_support.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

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
    services.audioDevice = false;
    services.showWindow = false;
    services.softwareRenderer = true;
    services.seed = 1;
    auto dialogs = std::make_shared<replay_test::RecordingDialogs>();
    dialogs->onAbout = [this] { aboutTitles_.emplace_back(AboutTitle()); };
    services.dialogs = dialogs;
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
  std::vector<std::string> aboutTitles_;
};

TEST_F(GameTest, VolumeCommandsSaveTheSettings) {
  testing_support::TempDir user;
  WriteText(user / "settings.ini", "[Volume]\nlevel=9\n[Display]\nrenderer=opengl\n");
  auto game = Start(user.Str());
  EXPECT_EQ(game->VolumeLevel(), 9);
  EXPECT_FLOAT_EQ(game->Mixer()->Volume(), 0.9f);

  game->OnMenuCommand(port::menu::kVolumeUp);  // Increase
  EXPECT_EQ(game->VolumeLevel(), 10);
  EXPECT_EQ(ReadText(user / "settings.ini"),
            "[Volume]\nlevel=10;\nmute=0;\n[Display]\nmode=fullscreen;\nrenderer=opengl;\n");

  WriteText(user / "settings.ini", "untouched");
  game->OnMenuCommand(port::menu::kVolumeUp);  // already at 10: nothing at all
  EXPECT_EQ(ReadText(user / "settings.ini"), "untouched");

  game->OnMenuCommand(port::menu::kMute);  // Mute
  EXPECT_FLOAT_EQ(game->Mixer()->Volume(), 0.0f);
  game->OnMenuCommand(port::menu::kVolumeUp);  // Increase while muted only unmutes
  EXPECT_FALSE(game->Muted());
  EXPECT_EQ(game->VolumeLevel(), 10);
  game->OnMenuCommand(port::menu::kVolumeDown);  // Decrease
  EXPECT_EQ(game->VolumeLevel(), 9);
}

TEST_F(GameTest, ControlShortcutsRunMenuCommands) {
  testing_support::TempDir user;
  auto game = Start(user.Str());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_m, KMOD_LCTRL));
  EXPECT_TRUE(game->Muted());
  game->HandleEvent(Key(SDL_KEYDOWN, SDLK_v, KMOD_RCTRL));
  EXPECT_EQ(aboutTitles_, (std::vector<std::string>{"About Tottles Duvevuzuz Game"}));
  EXPECT_EQ(game->Mixer()->PauseReasons(), 0u);  // the About box's pause ends with the box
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
  game->OnMenuCommand(port::menu::kAbout);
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

// A page whose sound item starts at load, played on SDL's disk driver, which writes what the
// device would play to a file: the sound must be there, sample for sample, starting at the top
// of a device buffer (the mixer starts a voice at the next callback).
TEST_F(GameTest, PageSoundReachesTheDevice) {
  testing_support::TempDir user;
  testing_support::TempDir sounds;
  std::vector<int16_t> tone(2 * 3000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(1 + (i * 37) % 20000);
  testing_support::WriteBytes(sounds / "S_7.wav", testing_support::WavBytes({22050, 2, 16}, tone));
  replay_test::WriteChimeBook(book_);

  const std::filesystem::path recording = user / "device.raw";
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "disk");
  // SDL's own setter: SDL reads its variables through the system's, which on Windows is not the
  // C runtime's copy.
  SDL_setenv("SDL_DISKAUDIOFILE", port::Utf8FromPath(recording).c_str(), 1);
  LaunchOptions options;
  options.dataDir = book_.Dir().string();
  options.userDir = user.Str();
  options.soundsDir = sounds.Str();
  options.windowScale = 1;
  options.displayMode = 3;
  GameServices services;
  services.showWindow = false;
  services.softwareRenderer = true;
  services.seed = 1;
  {
    Game game(options, std::move(services));
    ASSERT_TRUE(game.StartEngine());
    ASSERT_TRUE(game.Mixer()->HasDevice());
    int32_t voice = 0;
    for (int step = 0; step < 30 && voice == 0; ++step) {
      game.UpdateStep();
      if (!game.Sounds().Ends().empty()) voice = game.Sounds().Ends().begin()->first;
    }
    ASSERT_EQ(voice, 1);
    // 3000 frames last 136 ms; wait until the device has written them and some silence.
    SDL_Delay(600);
    EXPECT_FALSE(game.Mixer()->IsPlaying(voice));
  }
  SDL_setenv("SDL_DISKAUDIOFILE", "", 1);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "");

  std::string raw = ReadText(recording);
  std::vector<int16_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                  static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  auto first = std::find_if(out.begin(), out.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(first, out.end()) << "the sound never reached the device";
  const size_t start = static_cast<size_t>(first - out.begin());
  EXPECT_EQ(start % (2 * Audio::kFrames), 0u) << start;
  ASSERT_GE(out.size(), start + tone.size() + 2 * Audio::kFrames);
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), out.begin() + static_cast<ptrdiff_t>(start)));
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<ptrdiff_t>(start + tone.size()), out.end(),
                          [](int16_t s) { return s == 0; }));
}

TEST_F(GameTest, DisplayModeFromTheSettingsFile) {
  testing_support::TempDir user;
  WriteText(user / "settings.ini", "[Display]\nmode=borderless;\n");
  auto game = Start(user.Str(), 0);
  EXPECT_TRUE(game->IsFullScreen());
}

}  // namespace
}  // namespace port
