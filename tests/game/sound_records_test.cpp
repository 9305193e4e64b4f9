/*
 * Tests the sound file naming rule and SoundRecords, which keeps, for each started voice, the
 * book-clock time its sound ends, or the time left while it is paused. Without an opened device,
 * Start hands out negative voice numbers and only the end time decides IsPlaying. With a device,
 * the mixer's voice is paused and stopped along with the record. Prune drops a record once the
 * clock is 2000 ms past its end, and never drops a paused one.
 */
#include "game/sound_records.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace port {
namespace {

using testing_support::TempDir;
using testing_support::WavBytes;
using testing_support::WriteBytes;

// The name is the archive's file name after the last slash or backslash, upper-cased, with only
// its last extension dropped, followed by _ID.wav under the given folder: page.two.vrk with 65535
// gives S/PAGE.TWO_65535.wav, and the dot in /dir.d/noext is not taken as an extension.
TEST(ArchiveSoundPath, NameFromTheArchiveFile) {
  struct Case {
    const char* archive;
    uint16_t id;
    const char* want;
  } cases[] = {
      {"/disc/VRK/Intro.vrk", 7, "S/INTRO_7.wav"},
      {"/disc/VRK/PAGE2.VRK", 1012, "S/PAGE2_1012.wav"},
      {"C:\\disc\\vrk\\page.two.vrk", 65535, "S/PAGE.TWO_65535.wav"},
      {"noext", 0, "S/NOEXT_0.wav"},
      {"/dir.d/noext", 3, "S/NOEXT_3.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveSoundPath("S", c.archive, c.id), c.want) << c.archive;
  }
}

class SoundRecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    // 2.5 s of mono sound at 22050 Hz.
    WriteBytes(dir / "S_1.wav", WavBytes({22050, 1, 16}, std::vector<int16_t>(55125, 100)));
  }
  std::string Sound() const { return (dir / "S_1.wav").string(); }

  TempDir dir;
  Audio audio{dir.Str(), [](const std::string&, bool) {}};
  SoundRecords records;
};

TEST_F(SoundRecordsTest, PlaysOnTheBookClockUntilItsEnd) {
  // The end is the start plus the file's 2500 ms, so 1000 + 2500 = 3500, and IsPlaying is true
  // only before that time.
  int32_t v = records.Start(&audio, Sound(), 1000);
  EXPECT_EQ(v, -1);  // no device: a silent voice number
  EXPECT_EQ(records.Ends().at(v), 3500u);
  EXPECT_TRUE(records.IsPlaying(v, 3499));
  EXPECT_FALSE(records.IsPlaying(v, 3500));
  records.Prune(5499);
  EXPECT_EQ(records.Ends().count(v), 1u);
  records.Prune(5500);
  EXPECT_EQ(records.Ends().count(v), 0u);
  EXPECT_FALSE(records.IsPlaying(v, 1000));
}

TEST_F(SoundRecordsTest, PauseKeepsTheTimeLeft) {
  int32_t v = records.Start(&audio, Sound(), 1000);
  // Pausing at 2000 keeps 3500 − 2000 = 1500 ms left, and resuming at 9000 sets the end to 9000 +
  // 1500 = 10500.
  records.Pause(&audio, v, true, 2000);
  EXPECT_EQ(records.Paused().at(v), 1500u);
  records.Pause(&audio, v, true, 2500);  // already paused: nothing
  EXPECT_EQ(records.Paused().at(v), 1500u);
  for (uint32_t t : {2000u, 3500u, 8999u}) {
    EXPECT_TRUE(records.IsPlaying(v, t)) << t;
    records.Prune(t);  // paused sounds are never pruned
  }
  records.Pause(&audio, v, false, 9000);
  EXPECT_EQ(records.Ends().at(v), 10500u);
  EXPECT_EQ(records.Paused().count(v), 0u);
  EXPECT_TRUE(records.IsPlaying(v, 10499));
  EXPECT_FALSE(records.IsPlaying(v, 10500));

  // Paused after its end: nothing left, and it stays known while paused.
  records.Pause(&audio, v, true, 20000);
  // Paused at 20000, after its end of 10500, no time is left, so resuming at 30000 gives an end of
  // 30000, which already counts as over.
  EXPECT_EQ(records.Paused().at(v), 0u);
  records.Pause(&audio, v, false, 30000);
  EXPECT_FALSE(records.IsPlaying(v, 30000));
}

TEST_F(SoundRecordsTest, UnknownOrUnpausedVoicesAreIgnored) {
  int32_t v = records.Start(&audio, Sound(), 0);
  records.Pause(&audio, 42, true, 100);  // no entry
  records.Pause(&audio, v, false, 100);  // not paused
  EXPECT_TRUE(records.Paused().empty());
  EXPECT_EQ(records.Ends().at(v), 2500u);
  EXPECT_EQ(records.Ends().count(42), 0u);
}

TEST_F(SoundRecordsTest, WithoutDeviceVoicesCountDown) {
  int32_t a = records.Start(&audio, Sound(), 0);
  int32_t b = records.Start(&audio, Sound(), 0);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -2);
  // Position gives -2.0 for a silent voice or a null mixer, and -1.0 for a mixer voice that has
  // been stopped.
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, a), -2.0);
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, b), -2.0);
  EXPECT_DOUBLE_EQ(SoundRecords::Position(nullptr, 3), -2.0);
  // Forgetting everything does not reuse numbers.
  records.Clear();
  EXPECT_TRUE(records.Ends().empty());
  EXPECT_EQ(records.Start(&audio, Sound(), 0), -3);
  records.Stop(&audio, -3);
  EXPECT_TRUE(records.Ends().empty());
}

TEST_F(SoundRecordsTest, MissingFileOrNoMixerIsNoSound) {
  // Start returns 0 and records nothing when there is no mixer or the path can't be opened as a
  // sound.
  EXPECT_EQ(records.Start(&audio, (dir / "NOPE_1.wav").string(), 0), 0);
  EXPECT_EQ(records.Start(nullptr, Sound(), 0), 0);
  EXPECT_EQ(records.Start(&audio, dir.Str(), 0), 0);  // a folder is not a sound
  EXPECT_TRUE(records.Ends().empty());
}

TEST_F(SoundRecordsTest, WithDeviceTheMixerVoiceIsRecorded) {
  // The dummy driver lets Open succeed without hardware, so the mixer's own voice number is
  // returned (here 1).
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_TRUE(audio.Open());
  audio.AddPauseReason(Audio::kMenuPause);
  int32_t v = records.Start(&audio, Sound(), 100);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(records.Ends().at(v), 2600u);
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, v), 0.0);
  records.Pause(&audio, v, true, 200);
  std::vector<int16_t> out(8);
  audio.Mix(out);
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, v), 0.0);  // the mixer's voice paused too
  records.Pause(&audio, v, false, 300);
  audio.Mix(out);
  // One mix of 8 samples after resuming moves the position on by 4 frames at 22050 Hz; the same
  // mix while paused left it at 0.
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, v), 4.0 / 22050);
  records.Stop(&audio, v);
  EXPECT_FALSE(audio.IsPlaying(v));
  EXPECT_DOUBLE_EQ(SoundRecords::Position(&audio, v), -1.0);
}

}  // namespace
}  // namespace port
