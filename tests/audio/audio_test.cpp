/*
 * Exercises the Audio mixer end to end against real SDL, with WAV files written into a fresh
 * temporary sounds folder for each test. TestAudio keeps every log line, so tests can check what
 * was reported and whether it was a warning. Most mixing tests open SDL's dummy driver and pause
 * it with a menu reason, then call Mix themselves, so the output is exact and repeatable. The
 * other tests let the device thread run and poll with WaitUntil, or feed OnDeviceEvent the device
 * notices SDL would send. File handling is covered for settings-driven rate translations,
 * malformed WAV headers and sox-made encodings.
 */
#include "audio/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace port {
namespace {

using testing_support::RunSox;
using testing_support::TempDir;
using testing_support::WavBytes;
using testing_support::WavFormat;
using testing_support::WriteBytes;
using testing_support::WriteText;

// One line handed to the mixer's log callback, with the flag that marks it as a warning.
struct LogLine {
  std::string text;
  bool warning;
};

// A mixer whose log lines are kept for the test.
struct TestAudio {
  // The lambda captures this, and log is declared before audio, so log is built before Audio's
  // constructor can call the callback and is destroyed after Audio.
  explicit TestAudio(const std::string& soundsDir)
      : audio(soundsDir, [this](const std::string& line, bool warning) {
          log.push_back({line, warning});
        }) {}
  std::vector<LogLine> log;
  Audio audio;
};

// Opens the mixer on SDL's dummy driver and pauses it, so the test thread runs every mixing
// step itself and nothing races it.
void OpenPaused(Audio& audio) {
  // The hint has to be set before Open for SDL to pick the dummy driver, which needs no sound
  // hardware.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(audio.Open());
  // Any pause reason pauses the device, as PauseReasonsPauseTheDevice shows, so its thread never
  // mixes and only the test's Mix calls advance the voices.
  audio.AddPauseReason(Audio::kMenuPause);
}

// Value i is i * step, for example Ramp(6, 1000) gives 0, 1000, 2000, 3000, 4000, 5000.
std::vector<int16_t> Ramp(size_t n, int16_t step = 1) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<int16_t>(static_cast<int>(i) * step);
  return v;
}

// n counts interleaved int16 values, not frames: in stereo, 4 values advance a voice by 2 frames.
std::vector<int16_t> MixOnce(Audio& audio, size_t n) {
  std::vector<int16_t> out(n);
  audio.Mix(out);
  return out;
}

// Each test gets its own TempDir, so the sound files and settings of one test never reach another.
class AudioTest : public testing::Test {
 protected:
  TempDir dir;
  std::string sounds = (dir / "sounds").string();
  std::string Sound(const std::string& name) { return sounds + "/" + name; }
};

// Without Open there is no device, so Play returns 0 and ids have no position, yet Duration still
// reads headers: 11025 mono frames at 11025 Hz and 44100 8-bit stereo values at 22050 Hz are both
// 1 s.
TEST_F(AudioTest, WithoutDeviceNothingPlaysButDurationsRead) {
  WriteBytes(Sound("A_1.wav"), WavBytes({11025, 1, 16}, Ramp(11025)));
  WriteBytes(Sound("B_2.wav"), WavBytes({22050, 2, 8}, Ramp(22050 * 2)));
  TestAudio t(sounds);
  EXPECT_FALSE(t.audio.HasDevice());
  EXPECT_EQ(t.audio.Play(Sound("A_1.wav"), false), 0);
  EXPECT_DOUBLE_EQ(t.audio.Position(1), -1.0);
  EXPECT_FALSE(t.audio.IsPlaying(1));
  EXPECT_DOUBLE_EQ(t.audio.Duration(Sound("A_1.wav")), 1.0);
  EXPECT_DOUBLE_EQ(t.audio.Duration(Sound("B_2.wav")), 1.0);
  EXPECT_DOUBLE_EQ(t.audio.Duration(Sound("missing.wav")), 0.0);
  // Settings still take effect on the fields the mixer would use.
  t.audio.SetVolume(0.5f, false);
  t.audio.SetFade(2.0f);
  // A fade of 2.0 is clamped to 1, and a volume of 0.5 then gives the same 0.25 gain as
  // MixGain(1.0f, 0.5f) in the mixing tests.
  EXPECT_FLOAT_EQ(MixGain(t.audio.Fade(), t.audio.Volume()), 0.25f);
  t.audio.AddPauseReason(Audio::kFocusPause);
  EXPECT_EQ(t.audio.PauseReasons(), Audio::kFocusPause);
  EXPECT_TRUE(t.log.empty());
}

// Volume and fade are both held to 0..1, a muted volume reads as 0, and NaN becomes 0 instead of
// passing through the comparisons.
TEST_F(AudioTest, VolumeAndFadeClamp) {
  TestAudio t(sounds);
  struct Case {
    float level;
    bool mute;
    float volume;
  } volumes[] = {{0.7f, false, 0.7f},
                 {1.5f, false, 1.0f},
                 {-0.1f, false, 0.0f},
                 {0.7f, true, 0.0f},
                 {NAN, false, 0.0f}};
  for (const Case& c : volumes) {
    t.audio.SetVolume(c.level, c.mute);
    EXPECT_FLOAT_EQ(t.audio.Volume(), c.volume) << c.level << " " << c.mute;
  }
  float fades[][2] = {{0.3f, 0.3f}, {-1.0f, 0.0f}, {7.0f, 1.0f}, {NAN, 0.0f}};
  for (auto [given, want] : fades) {
    t.audio.SetFade(given);
    EXPECT_FLOAT_EQ(t.audio.Fade(), want) << given;
  }
}

TEST_F(AudioTest, PlayMixAndEnd) {
  // 22050 Hz stereo needs no conversion, so the clip is the file's samples.
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(6, 1000)));
  WriteBytes(Sound("S_2.wav"), WavBytes({22050, 2, 16}, {30000, 30000, 30000, 30000}));
  TestAudio t(sounds);
  OpenPaused(t.audio);
  // Six stereo values are 3 frames at 22050 Hz.
  EXPECT_DOUBLE_EQ(t.audio.Duration(Sound("S_1.wav")), 3.0 / 22050);

  int32_t a = t.audio.Play(Sound("S_1.wav"), false);
  int32_t b = t.audio.Play(Sound("S_2.wav"), false);
  int32_t c = t.audio.Play(Sound("S_2.wav"), false);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  t.audio.SetVolume(0.5f, false);
  // a: 0 1000 2000 3000 4000 5000, b + c: 60000 x4 -> clamped after the gain of 0.25
  EXPECT_EQ(MixOnce(t.audio, 4), (std::vector<int16_t>{15000, 15250, 15500, 15750}));
  EXPECT_FALSE(t.audio.IsPlaying(b));  // ran out inside that step
  EXPECT_TRUE(t.audio.IsPlaying(a));
  // Four mixed values took 2 of a's 3 frames.
  EXPECT_DOUBLE_EQ(t.audio.Position(a), 2.0 / 22050);

  t.audio.SetVolume(1.0f, false);
  // Only a's last two values, 4000 and 5000, remain, and the rest of the step is silence.
  EXPECT_EQ(MixOnce(t.audio, 4), (std::vector<int16_t>{4000, 5000, 0, 0}));
  EXPECT_FALSE(t.audio.IsPlaying(a));
  // An id whose voice has ended reads as -1, the same as an id that never played.
  EXPECT_DOUBLE_EQ(t.audio.Position(a), -1.0);
  // Ids are never reused.
  EXPECT_EQ(t.audio.Play(Sound("S_1.wav"), false), 4);
}

// Muting sets the gain to 0 without stopping the voices. The first step consumes 0..300 unheard,
// the second plays 400..700, and that brings the voice to its end.
TEST_F(AudioTest, MuteKeepsVoicesAdvancing) {
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(8, 100)));
  TestAudio t(sounds);
  OpenPaused(t.audio);
  int32_t v = t.audio.Play(Sound("S_1.wav"), false);
  t.audio.SetVolume(1.0f, true);
  EXPECT_EQ(MixOnce(t.audio, 4), (std::vector<int16_t>{0, 0, 0, 0}));
  t.audio.SetVolume(1.0f, false);
  EXPECT_EQ(MixOnce(t.audio, 4), (std::vector<int16_t>{400, 500, 600, 700}));
  EXPECT_FALSE(t.audio.IsPlaying(v));
}

// L_1 is 4 values, which is 2 stereo frames, and a looping voice starts over with no gap.
TEST_F(AudioTest, LoopPauseSeekStop) {
  WriteBytes(Sound("L_1.wav"), WavBytes({22050, 2, 16}, {1, 2, 3, 4}));
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(22050 * 2)));
  TestAudio t(sounds);
  OpenPaused(t.audio);
  int32_t loop = t.audio.Play(Sound("L_1.wav"), true);
  EXPECT_EQ(MixOnce(t.audio, 10), (std::vector<int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));

  t.audio.SetPaused(loop, true);
  // A paused voice writes nothing but keeps its place.
  EXPECT_EQ(MixOnce(t.audio, 2), (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(t.audio.IsPlaying(loop));
  t.audio.SetPaused(loop, false);
  // Output resumes at 3, 4, because the 10 values before the pause left the loop halfway through.
  EXPECT_EQ(MixOnce(t.audio, 2), (std::vector<int16_t>{3, 4}));

  int32_t one = t.audio.Play(Sound("S_1.wav"), false);
  t.audio.Seek(one, 0.5);
  EXPECT_DOUBLE_EQ(t.audio.Position(one), 0.5);
  // Seek clamps to 0..Duration, and S_1 is 44100 values, which is 22050 frames or 1 s, so 1e300
  // lands at 1.0.
  t.audio.Seek(one, -3);
  EXPECT_DOUBLE_EQ(t.audio.Position(one), 0.0);
  t.audio.Seek(one, 1e300);  // past the end: at the end, and gone after the next step
  EXPECT_DOUBLE_EQ(t.audio.Position(one), 1.0);
  EXPECT_TRUE(t.audio.IsPlaying(one));
  MixOnce(t.audio, 2);
  EXPECT_FALSE(t.audio.IsPlaying(one));

  t.audio.Stop(loop);
  EXPECT_FALSE(t.audio.IsPlaying(loop));
  int32_t x = t.audio.Play(Sound("L_1.wav"), true);
  int32_t y = t.audio.Play(Sound("S_1.wav"), false);
  t.audio.StopAll();
  EXPECT_FALSE(t.audio.IsPlaying(x));
  EXPECT_FALSE(t.audio.IsPlaying(y));
  EXPECT_EQ(MixOnce(t.audio, 2), (std::vector<int16_t>{0, 0}));
}

// Reasons are bits: together the two make 3, and the device stays paused as long as any bit is
// set.
TEST_F(AudioTest, PauseReasonsPauseTheDevice) {
  TestAudio t(sounds);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(t.audio.Open());
  auto status = [&] { return SDL_GetAudioDeviceStatus(t.audio.Device()); };
  EXPECT_EQ(status(), SDL_AUDIO_PLAYING);
  t.audio.AddPauseReason(Audio::kMenuPause);
  t.audio.AddPauseReason(Audio::kFocusPause);
  EXPECT_EQ(t.audio.PauseReasons(), 3u);
  EXPECT_EQ(status(), SDL_AUDIO_PAUSED);
  // The focus comes back while a menu is still open: the device stays paused.
  t.audio.ClearPauseReason(Audio::kFocusPause);
  EXPECT_EQ(t.audio.PauseReasons(), Audio::kMenuPause);
  EXPECT_EQ(status(), SDL_AUDIO_PAUSED);
  t.audio.ClearPauseReason(Audio::kMenuPause);
  EXPECT_EQ(t.audio.PauseReasons(), 0u);
  EXPECT_EQ(status(), SDL_AUDIO_PLAYING);
}

// A reason added with no device open is remembered and applied to the device when it opens.
TEST_F(AudioTest, ReasonSetBeforeOpenKeepsTheDevicePaused) {
  TestAudio t(sounds);
  t.audio.AddPauseReason(Audio::kFocusPause);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(t.audio.Open());
  EXPECT_EQ(SDL_GetAudioDeviceStatus(t.audio.Device()), SDL_AUDIO_PAUSED);
}

// The device's own thread mixes while the test changes voices as fast as it can; the tsan
// preset's ThreadSanitizer shows any access outside the device lock.
TEST_F(AudioTest, MainThreadChangesWhileTheDeviceMixes) {
  // S_1 is 2048 stereo frames (about 0.09 s) and S_2 is 300 mono frames at 11025 Hz, so voices
  // keep ending while the loop runs.
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(4096, 3)));
  WriteBytes(Sound("S_2.wav"), WavBytes({11025, 1, 16}, Ramp(300, 7)));
  TestAudio t(sounds);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(t.audio.Open());
  std::vector<int32_t> started;
  // The loop runs for about 300 ms, and SDL_TICKS_PASSED compares tick counts so that a wrap of
  // the counter is handled.
  uint32_t until = SDL_GetTicks() + 300;
  for (int i = 0; SDL_TICKS_PASSED(SDL_GetTicks(), until) == 0; ++i) {
    // Files alternate and every third voice loops. Play must return a fresh id each time, even
    // while the device thread mixes.
    int32_t v = t.audio.Play(Sound(i % 2 ? "S_1.wav" : "S_2.wav"), i % 3 == 0);
    ASSERT_GT(v, 0);
    started.push_back(v);
    // The middle and one-third indices often pick voices that have already ended or been stopped,
    // so Seek and SetPaused must accept such ids.
    t.audio.Seek(started[started.size() / 2], 0.01 * (i % 7));
    t.audio.SetPaused(started[started.size() / 3], i % 2 == 0);
    t.audio.SetFade(static_cast<float>(i % 10) / 10);
    // Neither clip lasts a second, and an ended id reads as -1, so any correct position stays at
    // or below 1.0.
    EXPECT_LE(t.audio.Position(v), 1.0);
    if (i % 5 == 0) t.audio.Stop(started[static_cast<size_t>(i) % started.size()]);
    if (i % 50 == 49) t.audio.StopAll();
    SDL_Delay(1);
  }
  // After StopAll no id started in the loop may still be playing.
  t.audio.StopAll();
  for (int32_t v : started)
    EXPECT_FALSE(t.audio.IsPlaying(v));
}

// Polls every 5 ms and gives up after 3 s, returning false so the caller's assertion fails instead
// of hanging.
bool WaitUntil(const std::function<bool()>& done) {
  uint32_t until = SDL_GetTicks() + 3000;
  while (!done()) {
    if (SDL_TICKS_PASSED(SDL_GetTicks(), until)) return false;
    SDL_Delay(5);
  }
  return true;
}

// Matches a substring of any kept line, so callers can look for a fragment such as "(continuing
// without sound)".
bool Logged(const TestAudio& t, const std::string& text) {
  for (const LogLine& line : t.log) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// SDL offers a test no way to pull a device out, so the mixer is handed the notices SDL sends
// (the dummy driver's device plays in real time meanwhile).
TEST_F(AudioTest, LostDeviceIsReplacedAndTheVoicesGoOn) {
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(22050 * 2, 1)));
  TestAudio t(sounds);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(t.audio.Open());
  int32_t voice = t.audio.Play(Sound("S_1.wav"), true);
  ASSERT_GT(voice, 0);
  // Waits until the dummy device's own thread has advanced the voice, which shows it is really
  // being mixed.
  ASSERT_TRUE(WaitUntil([&] { return t.audio.Position(voice) > 0; }));
  const SDL_AudioDeviceID first = t.audio.Device();

  // Another device, or a microphone, going away changes nothing.
  t.audio.OnDeviceEvent(false, first + 1, false);
  t.audio.OnDeviceEvent(false, first, true);
  EXPECT_EQ(t.audio.Device(), first);
  EXPECT_TRUE(t.log.empty());

  t.audio.AddPauseReason(Audio::kFocusPause);
  // The device is lost while a focus reason is set, so the replacement must open paused too.
  t.audio.OnDeviceEvent(false, first, false);
  ASSERT_TRUE(t.audio.HasDevice());  // SDL may give the new device the old one's number
  EXPECT_EQ(SDL_GetAudioDeviceStatus(t.audio.Device()), SDL_AUDIO_PAUSED)
      << "the game was paused and stays so";
  EXPECT_TRUE(Logged(t, "audio: the output device went away; opening the default device\n"));
  EXPECT_TRUE(Logged(t, "audio: playing on the default device\n"));
  const double before = t.audio.Position(voice);
  t.audio.ClearPauseReason(Audio::kFocusPause);
  EXPECT_TRUE(WaitUntil([&] { return t.audio.Position(voice) > before; }))
      << "the voice goes on on the new device";
  EXPECT_TRUE(t.audio.IsPlaying(voice));
  // An added device while one plays is left alone.
  const SDL_AudioDeviceID second = t.audio.Device();
  t.audio.OnDeviceEvent(true, 0, false);
  EXPECT_EQ(t.audio.Device(), second);
}

// Quitting SDL's audio and naming a driver that does not exist makes every reopen fail, which
// stands in for no output left at all.
TEST_F(AudioTest, NoDeviceLeftWaitsForOneToBeAdded) {
  WriteBytes(Sound("S_1.wav"), WavBytes({22050, 2, 16}, Ramp(22050 * 2, 1)));
  TestAudio t(sounds);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(t.audio.Open());
  int32_t voice = t.audio.Play(Sound("S_1.wav"), true);
  const SDL_AudioDeviceID first = t.audio.Device();
  // Every device gone: SDL's audio is shut and can only start on a driver that does not exist.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "tottles-no-such-driver");
  t.audio.OnDeviceEvent(false, first, false);
  EXPECT_FALSE(t.audio.HasDevice());
  EXPECT_TRUE(Logged(t, "(continuing without sound)"));
  // The voice stays in the table while there is no device, so it resumes once one is added.
  EXPECT_TRUE(t.audio.IsPlaying(voice)) << "the voice waits for a device";

  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  // A true third argument is a capture device, so it does not trigger an output reopen.
  t.audio.OnDeviceEvent(true, 0, true);
  EXPECT_FALSE(t.audio.HasDevice()) << "a microphone is no output";
  t.audio.OnDeviceEvent(true, 0, false);
  ASSERT_TRUE(t.audio.HasDevice());
  EXPECT_TRUE(Logged(t, "audio: an output device was added; opening the default device\n"));
  EXPECT_TRUE(WaitUntil([&] { return t.audio.Position(voice) > 0; }));
}

TEST_F(AudioTest, RateTranslationOnlyInsideSoundFolder) {
  // 100 mono frames recorded "at" 11025 Hz; the settings say such sounds play at 22050 Hz.
  auto bytes = WavBytes({11025, 1, 16}, std::vector<int16_t>(100, 1000));
  WriteBytes(Sound("T_1.wav"), bytes);
  WriteBytes(dir / "elsewhere" / "T_1.wav", bytes);
  WriteText(dir / "data" / "Program" / "VARROK.W32",
            "[Audio.WaveRateTranslations]\r\n11025=22050\r\n");
  const std::string outside = (dir / "elsewhere" / "T_1.wav").string();

  for (bool device : {false, true}) {
    TestAudio t(sounds);
    // The settings file is looked up under data/Program; the one translation it holds is logged
    // once, as information and not as a warning.
    t.audio.ReadEngineSettings((dir / "data").string());
    ASSERT_EQ(t.log.size(), 1u);
    EXPECT_EQ(t.log[0].text, "player settings: sounds at 11025 Hz play at 22050 Hz\n");
    EXPECT_FALSE(t.log[0].warning);
    if (device) OpenPaused(t.audio);
    EXPECT_DOUBLE_EQ(t.audio.Duration(Sound("T_1.wav")), 100.0 / 22050) << device;
    // With a device, a file outside the sounds folder is resampled from 11025 Hz, so 100 frames
    // become 200 at 22050 Hz. Without a device its Duration comes from the header, 100/11025 s.
    EXPECT_DOUBLE_EQ(t.audio.Duration(outside), device ? 200.0 / 22050 : 100.0 / 11025) << device;
  }

  TestAudio t(sounds);
  t.audio.ReadEngineSettings((dir / "data").string());
  auto inside = t.audio.GetClip(Sound("T_1.wav"));
  auto resampled = t.audio.GetClip(outside);
  ASSERT_TRUE(inside && resampled);
  EXPECT_EQ(inside->samples.size(), 200u);  // taken as 22050 Hz: no resampling, two channels
  // 200 resampled frames times two channels.
  EXPECT_EQ(resampled->samples.size(), 400u);
  EXPECT_EQ(inside->samples[50], 1000);
  // Cached: the same clip comes back.
  EXPECT_EQ(t.audio.GetClip(Sound("T_1.wav")), inside);
}

TEST_F(AudioTest, EngineSettingsMissingOrGarbage) {
  {
    TestAudio t(sounds);
    t.audio.ReadEngineSettings((dir / "nothing").string());
    EXPECT_TRUE(t.audio.RateTranslations().empty());
  }
  // 4096 filler bytes, NULs among them, are followed by a section in any case whose lines are all
  // malformed, so nothing may be parsed and nothing logged.
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 7919) % 251);
  garbage += "\n[audio.waveratetranslations]\n=\n==\n[\n8000=\n";
  WriteText(dir / "data" / "PROGRAM" / "varrok.w32", garbage);
  TestAudio t(sounds);
  t.audio.ReadEngineSettings((dir / "data").string());
  EXPECT_TRUE(t.audio.RateTranslations().empty());
  EXPECT_TRUE(t.log.empty());
}

// A failed load is reported once, with a warning, though Play, GetClip and Duration each ask for
// the same path again.
TEST_F(AudioTest, MissingFileLoggedOnce) {
  TestAudio t(sounds);
  OpenPaused(t.audio);
  const std::string path = Sound("NOPE_1.wav");
  EXPECT_EQ(t.audio.Play(path, false), 0);
  EXPECT_EQ(t.audio.Play(path, false), 0);
  EXPECT_EQ(t.audio.GetClip(path), nullptr);
  EXPECT_DOUBLE_EQ(t.audio.Duration(path), 0.0);
  ASSERT_EQ(t.log.size(), 1u);
  // rfind with position 0 can only match at the start, so this checks the line begins with the
  // path.
  EXPECT_EQ(t.log[0].text.rfind("audio: can't load " + path + ": ", 0), 0u) << t.log[0].text;
  EXPECT_TRUE(t.log[0].warning);
}

// Bytes of a canonical WAV with one field patched.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// good holds 64 16-bit stereo values, which is 128 data bytes after the 44-byte header. Offset 22
// is the channel count and offset 34 is the bits per sample.
TEST_F(AudioTest, BadWavFiles) {
  const auto good = WavBytes({22050, 2, 16}, Ramp(64, 10));
  auto withU16 = [&](size_t at, uint16_t v) {
    auto b = good;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  // What SDL makes of it: an error, a file without samples, or what a cut-short data chunk
  // holds. Never more than the file has, never a crash.
  enum class Outcome { Fails, NoSamples, Part };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Outcome outcome;
  } cases[] = {
      {"Empty", {}, Outcome::Fails},
      {"NotWav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, Outcome::Fails},
      {"HeaderOnly", std::vector<uint8_t>(good.begin(), good.begin() + 44), Outcome::NoSamples},
      {"CutInFormat", std::vector<uint8_t>(good.begin(), good.begin() + 30), Outcome::Fails},
      {"CutInData", std::vector<uint8_t>(good.begin(), good.begin() + 44 + 33), Outcome::Part},
      {"ZeroRate", Patched(good, 24, 0), Outcome::Fails},
      {"ZeroChannels", withU16(22, 0), Outcome::Fails},
      {"HugeFormatChunk", Patched(good, 16, 0xFFFFFFF0u), Outcome::Fails},
      {"HugeDataChunk", Patched(good, 40, 0xFFFFFFF0u), Outcome::Part},
      {"HugeRiffSize", Patched(good, 4, 0xFFFFFFFFu), Outcome::Part},
      {"ThirtyOneBits", withU16(34, 31), Outcome::Fails},
  };
  for (const Case& c : cases) {
    const std::string path = Sound(std::string(c.name) + ".wav");
    WriteBytes(path, c.bytes);
    for (bool device : {false, true}) {
      TestAudio t(sounds);
      if (device) OpenPaused(t.audio);
      int32_t v = t.audio.Play(path, false);
      int32_t again = t.audio.Play(path, false);
      auto clip = t.audio.GetClip(path);
      double seconds = t.audio.Duration(path);
      if (c.outcome != Outcome::Fails) {
        ASSERT_TRUE(clip) << c.name;
        EXPECT_TRUE(t.log.empty()) << c.name;
        EXPECT_LE(clip->samples.size(), 64u) << c.name;
        EXPECT_EQ(clip->samples.empty(), c.outcome == Outcome::NoSamples) << c.name;
        EXPECT_EQ(seconds > 0.0, c.outcome == Outcome::Part) << c.name;
        // A clip without samples starts nothing.
        EXPECT_EQ(v != 0, device && c.outcome == Outcome::Part) << c.name;
      } else {
        EXPECT_EQ(clip, nullptr) << c.name;
        EXPECT_EQ(v, 0) << c.name;
        EXPECT_EQ(again, 0) << c.name;
        EXPECT_DOUBLE_EQ(seconds, 0.0) << c.name;
        EXPECT_EQ(t.log.size(), 1u) << c.name;
      }
      // Mixing after each case must not crash, whatever was or was not loaded.
      MixOnce(t.audio, 256);
    }
  }
}

TEST_F(AudioTest, AbsurdRateIsRefusedNotAllocated) {
  // One hertz makes 100000 frames last 27 hours once converted: far beyond any sound.
  WriteBytes(Sound("SLOW_1.wav"), WavBytes({1, 1, 8}, std::vector<int16_t>(100000, 0)));
  TestAudio t(sounds);
  // Refused even without an opened device, with the length given as the reason in a single log
  // line.
  EXPECT_EQ(t.audio.GetClip(Sound("SLOW_1.wav")), nullptr);
  ASSERT_EQ(t.log.size(), 1u);
  EXPECT_NE(t.log[0].text.find("sound too long"), std::string::npos) << t.log[0].text;
}

TEST_F(AudioTest, SoxFilesOfOtherFormats) {
  // A half-second tone in encodings the disc's sounds and soundtracks come in.
  struct Case {
    const char* name;
    std::vector<std::string> format;
  } cases[] = {
      {"PCM8_11K", {"-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned-integer"}},
      {"PCM16_44K", {"-r", "44100", "-c", "2", "-b", "16"}},
      {"ADPCM_22K", {"-r", "22050", "-c", "1", "-e", "ima-adpcm"}},
      {"FLOAT_48K", {"-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32"}},
  };
  std::filesystem::create_directories(sounds);
  for (const Case& c : cases) {
    const std::string path = Sound(std::string(c.name) + ".wav");
    // -n gives sox no input file, so the synth effect alone produces a 440 Hz sine of 0.5 s at
    // half volume in the format given.
    std::vector<std::string> args{"-n"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.insert(args.end(), {path, "synth", "0.5", "sine", "440", "vol", "0.5"});
    ASSERT_TRUE(RunSox(args)) << c.name;

    TestAudio silent(sounds);
    // Read once without a device, from the header alone, and once with a device, after conversion;
    // both must give half a second.
    EXPECT_NEAR(silent.audio.Duration(path), 0.5, 0.01) << c.name;
    TestAudio t(sounds);
    OpenPaused(t.audio);
    EXPECT_NEAR(t.audio.Duration(path), 0.5, 0.01) << c.name;
    auto clip = t.audio.GetClip(path);
    ASSERT_TRUE(clip) << c.name;
    int16_t peak = 0;
    for (int16_t s : clip->samples)
      peak = std::max<int16_t>(peak, s);
    // Half volume peaks near 16384, half of 32768, once decoded to 16-bit, with 1200 allowed for
    // each encoding's rounding.
    EXPECT_NEAR(peak, 16384, 1200) << c.name;  // half scale, whatever the source format
    EXPECT_TRUE(t.log.empty()) << c.name;
  }
}

}  // namespace
}  // namespace port
