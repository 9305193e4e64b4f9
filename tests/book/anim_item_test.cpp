/*
 * Drives bk::AnimItem through the book test harness. Each test builds a page with PageBuilder,
 * wraps it in a Book and advances the engine clock in millisecond ticks. It then checks frame
 * numbers, track shapes and positions, the sounds the fake host started or is playing, and the
 * "trace" global that event entries append to. Play rewinds to frame 1 at once and later frames
 * come from Advance, while the Seek calls step the scripts without the clock.
 */
#include "book/kinds/anim_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/kinds/proxy_item.h"
#include "book/script_dispatch.h"
#include "book_test_support.h"
#include "formats/write/resource_writers.h"

namespace {

using book_test::AnimationDef;
using book_test::Book;
using book_test::EntryProperty;
using book_test::Int16Property;
using book_test::OnEvent;
using book_test::PageBuilder;
using book_test::RunsCode;
using book_test::Timing;
using book_test::TimingProperty;
using book_test::Trace;
using Script = std::vector<varrok::AnimOp>;
namespace op = book_test::op;

// Resource id of the animation, used for the ANI resource and as the item's resourceId; kSound is
// the id that the Sound and WaitSound ops name.
constexpr uint16_t kAni = 5;
constexpr uint16_t kSound = 7;

// Animation 5 as the item "anim" (id 1), with shapes 1 (bitmap 10, 4 x 3 of index 1) and 2
// (bitmap 11, 2 x 2 of index 2), a tWAV 7, and "end," traced at every play end.
varrok::ItemRecord& AddAnim(PageBuilder& page, std::vector<Script> scripts) {
  page.Bitmap(10, 4, 3, 1);
  page.Bitmap(11, 2, 2, 2);
  page.Resource(varrok::kTagSound, kSound, {1, 2, 3, 4});
  // Shapes are numbered from 1 in list order; a Shape op beyond the list selects shape 0, as the
  // ShapeBeyondTheCountIsNone seek case shows.
  page.Animation(kAni, AnimationDef{{20, 30, 60, 70}, {}, {{10, 0, 0}, {11, 0, 0}}, scripts});
  varrok::ItemRecord& record = page.Item(1, "anim", {0, 0, 10, 10}, 64);
  record.resourceId = kAni;
  record.properties.push_back(EntryProperty(RunsCode(4, Trace(page, "end"))));
  return record;
}

TEST(AnimPlayTest, ShapeShowShowAtHundredMsShowsTwoFramesThenEndsItsPass) {
  PageBuilder page;
  // 07 02 00 01: shape 1; 06 00: show; 06 00: show.
  AddAnim(page, {varrok::ReadAnimScript(std::vector<uint8_t>{7, 2, 0, 1, 6, 0, 6, 0})});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  // The script has no rate op, so the frame delay is set by hand after the book is built.
  anim.frameDelay = 100;
  ASSERT_TRUE(anim.Play(false, true, 0));
  // The rewind shows frame 1; the first update the next.
  EXPECT_EQ(anim.CurrentFrame(), 1);
  EXPECT_EQ(anim.tracks[0].shape, 1);
  book.Advance(17);
  EXPECT_EQ(anim.CurrentFrame(), 2);
  EXPECT_EQ(anim.lastFrameTime, 34u);
  // The clock is now 134, exactly one delay after frame 2 at 34, and the pass has not ended; one
  // more millisecond ends it, and lastFrameTime moves on by the delay to 134 rather than to the
  // current 135.
  book.Advance(100);
  EXPECT_TRUE(anim.IsPlaying()) << "a frame lasts 100 ms";
  EXPECT_EQ(book.Global("trace"), "");
  book.Advance(1);
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_EQ(anim.lastFrameTime, 134u) << "the end is stepped 100 ms after the second frame";
  EXPECT_EQ(anim.CurrentFrame(), 2);
  EXPECT_FALSE(anim.showing);
}

TEST(AnimPlayTest, WaitsForItsSoundToFinish) {
  PageBuilder page;
  AddAnim(page, {{op::Rate(10), op::Shape(1), op::Show(), op::Sound(kSound), op::Show(),
                  op::WaitSound(kSound), op::Shape(2), op::Show()}});
  Book book(page);
  book.host.soundLengthMs = 250;
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(17);
  ASSERT_EQ(book.host.soundsStarted, std::vector<uint16_t>{kSound});
  // Frame 2 at 34 starts the sound, which the fake host reports finished 250 ms later; WaitSound
  // keeps frame 2 until then, and the next frame may lag by up to one delay, 100 ms at rate 10,
  // plus one 17 ms tick.
  const uint32_t soundEnd = 34 + 250;
  uint32_t shape2At = 0;
  while (book.engine.Now() < 600 && shape2At == 0) {
    book.Advance(17);
    if (anim.tracks[0].shape == 2) {
      shape2At = book.engine.Now();
    } else {
      EXPECT_EQ(anim.CurrentFrame(), 2) << "no frame passes while the sound plays";
    }
  }
  EXPECT_GE(shape2At, soundEnd);
  EXPECT_LE(shape2At, soundEnd + 100 + 17) << "the next frame after the sound ended";
  EXPECT_EQ(anim.CurrentFrame(), 3);
  for (int i = 0; i < 10; ++i)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
}

TEST(AnimPlayTest, PassWithOnlyASoundLeftEndsWithTheSound) {
  PageBuilder page;
  AddAnim(page, {{op::Rate(10), op::Shape(1), op::Show(), op::Sound(kSound), op::Show()}});
  Book book(page);
  book.host.soundLengthMs = 400;
  book.Advance(17);
  book.Named("anim").Play(false, true, 0);
  // Runs to the last tick before the 400 ms sound begun at 34 ends; both frames are long over by
  // then, yet the end event waits for the sound.
  while (book.engine.Now() + 17 < 34 + 400)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "") << "the frames are over, the sound is not";
  for (int i = 0; i < 8; ++i)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
}

struct VoiceStartCase {
  uint32_t latencyMs;  // how long the sound's position stays 0
  // Engine time at which frame 3 is first seen.
  uint32_t thirdFrameAt;
};

class VoiceStartTest : public testing::TestWithParam<VoiceStartCase> {};

TEST_P(VoiceStartTest, FramesWaitUpTo300MsForTheSoundToBeHeard) {
  PageBuilder page;
  AddAnim(page, {{op::Rate(20), op::Shape(1), op::Show(), op::Sound(kSound), op::Show(), op::Show(),
                  op::Show()}});
  Book book(page);
  book.host.soundLatencyMs = GetParam().latencyMs;
  book.Advance(10);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(10);  // 20: the sound starts with frame 2
  ASSERT_EQ(anim.CurrentFrame(), 2);
  uint32_t thirdAt = 0;
  while (thirdAt == 0 && book.engine.Now() < 1000) {
    book.Advance(10);
    if (anim.CurrentFrame() == 3) thirdAt = book.engine.Now();
  }
  // With latency 0 frame 3 comes at 80, the first 10 ms tick more than 50 ms after frame 2 at 20;
  // latencies of 300 and 1000 both give 370, so frames wait at most 300 ms for the sound to be
  // heard.
  EXPECT_EQ(thirdAt, GetParam().thirdFrameAt);
}

// Frames are 50 ms apart and the engine ticks every 10 ms.
INSTANTIATE_TEST_SUITE_P(Latencies, VoiceStartTest,
                         testing::Values(VoiceStartCase{0, 80},      // heard at once
                                         VoiceStartCase{150, 220},   // heard after 150 ms
                                         VoiceStartCase{1000, 370},  // given up after 300 ms
                                         VoiceStartCase{300, 370}));

TEST(AnimPlayTest, CadenceDoesNotDriftWithTheTickAndDoesNotCatchUp) {
  PageBuilder page;
  Script script = {op::Rate(20), op::Shape(1)};
  for (int i = 0; i < 20; ++i)
    script.push_back(op::Show());
  AddAnim(page, {script});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  std::vector<uint32_t> frameTimes;
  uint32_t frame = anim.frameNumber;
  while (frameTimes.size() < 4) {
    book.Advance(17);
    if (anim.frameNumber != frame) frameTimes.push_back(anim.lastFrameTime);
    frame = anim.frameNumber;
  }
  // The frames step on the 17 ms ticks at 85, 136 and 187, yet lastFrameTime advances by exactly
  // 50 from 34, so the cadence stays 34, 84, 134, 184. After a 500 ms gap only one frame steps and
  // the schedule restarts at the current time.
  EXPECT_EQ(frameTimes, (std::vector<uint32_t>{34, 84, 134, 184}));
  book.Advance(500);
  EXPECT_EQ(anim.frameNumber, frame + 1) << "one frame after a long pause, not a burst";
  EXPECT_EQ(anim.lastFrameTime, book.engine.Now());
}

struct SeekCase {
  const char* name;
  std::vector<Script> scripts;
  bool byTime;
  int32_t target;  // frames, or ms with byTime
  int32_t frame;
  uint16_t shape;  // of the first track
  // Whether the item still shows after the seek; false means the seek reached the end of the play,
  // which hides it.
  bool showingAfter;
};

class SeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, StepsTheScriptsWithoutPlaying) {
  const SeekCase& c = GetParam();
  PageBuilder page;
  AddAnim(page, c.scripts);
  Book book(page);
  auto& anim = book.Named<bk::AnimItem>("anim");
  // Set before seeking so each case can tell whether the seek hid the item; lastFrameTime staying
  // 0 shows the clock was never used.
  anim.showing = true;
  if (c.byTime) {
    anim.SeekTime(c.target);
  } else {
    anim.SeekFrame(c.target);
  }
  EXPECT_EQ(anim.CurrentFrame(), c.frame);
  EXPECT_EQ(anim.tracks.empty() ? 0 : anim.tracks[0].shape, c.shape);
  EXPECT_EQ(anim.showing, c.showingAfter);
  EXPECT_EQ(anim.lastFrameTime, 0u);
}

// Show is frame 1, Hold(3) keeps shape 1 for frames 2 to 4, and the second Show is frame 5, so
// seeking to frame 3 lands inside the hold and seeking past the end stops at 5 with shape 2.
const Script kHeld = {op::Shape(1), op::Show(), op::Hold(3), op::Shape(2), op::Show()};
// Four shown frames 100 ms apart: seeking 250 ms lands on frame 3, 0 ms on frame 1, and 5000 ms
// stops at frame 4 and hides the item.
const Script kFourFrames = {op::Delay60(6), op::Shape(1), op::Show(),
                            op::Show(),     op::Show(),   op::Show()};

// WaitFrame(3) counts frames 1 to 3 before its Show becomes frame 4; with two tracks the longer
// one, three frames, sets the end; with no tracks the seek ends at frame 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeekTest,
    testing::Values(
        SeekCase{"ToTheEnd", {kHeld}, false, 0xFFFF, 5, 2, false},
        SeekCase{"IntoAHold", {kHeld}, false, 3, 3, 1, true},
        SeekCase{"ZeroFramesRewinds", {kHeld}, false, 0, 0, 0, true},
        SeekCase{"WaitForFrameShowsUntilThen",
                 {{op::WaitFrame(3), op::Shape(1), op::Show()}},
                 false,
                 0xFFFF,
                 4,
                 1,
                 false},
        SeekCase{"LongestTrackCounts",
                 {{op::Shape(1), op::Show(), op::Show()}, {op::Show(), op::Show(), op::Show()}},
                 false,
                 0xFFFF,
                 3,
                 1,
                 false},
        SeekCase{"NoTracks", {}, false, 1, 0, 0, false},
        SeekCase{"ShapeBeyondTheCountIsNone", {{op::Shape(3), op::Show()}}, false, 1, 1, 0, true},
        SeekCase{"ByTimePastTheDelays", {kFourFrames}, true, 250, 3, 1, true},
        SeekCase{"ByTimeZeroIsTheFirstFrame", {kFourFrames}, true, 0, 1, 1, true},
        SeekCase{"ByTimeBeyondTheEnd", {kFourFrames}, true, 5000, 4, 1, false}),
    [](const testing::TestParamInfo<SeekCase>& param) { return std::string(param.param.name); });

TEST(AnimPlayTest, CurrentTimeIsFramesTimesTheDelay) {
  PageBuilder page;
  AddAnim(page, {kFourFrames});
  Book book(page);
  auto& anim = book.Named<bk::AnimItem>("anim");
  // Seeking 250 ms lands on frame 3, and the reported time is that frame times the 100 ms delay,
  // 300, not the 250 asked for.
  anim.SeekTime(250);
  EXPECT_EQ(anim.CurrentTime(), 300);
}

TEST(AnimPlayTest, BroadcastsOnlyWhilePlaying) {
  PageBuilder page;
  AddAnim(page, {{op::Message(0x55), op::Shape(1), op::Show(), op::Message(0x66), op::Show()}});
  varrok::ItemRecord& listener = page.Item(2, "listener", {0, 0, 1, 1});
  for (uint16_t code : {0x55, 0x66}) {
    bk::ScriptEntry heard = RunsCode(bk::event::kMessage, Trace(page, std::to_string(code)));
    heard.messageCode = code;
    heard.messageSender = 1;  // the animation's id
    listener.properties.push_back(EntryProperty(heard));
  }
  Book book(page);
  book.Advance(17);
  book.Named("anim").Play(false, true, 0);
  // Message 0x55 comes before the first Show, so the rewind in Play passes it silently; the next
  // frame sends 0x66, traced in decimal as 102.
  EXPECT_EQ(book.Global("trace"), "") << "rewinding steps over the first broadcast";
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "102,");
}

TEST(AnimPlayTest, SoundStartWaitsWhileTheEngineHolds) {
  PageBuilder page;
  AddAnim(page, {{op::Shape(1), op::Show(), op::Sound(kSound), op::Show(), op::Show()}});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  // While the engine holds, ticks neither step frames nor start the pending sound; both happen on
  // the first tick after the hold is released.
  book.engine.Flags().SetHold(true);
  book.Advance(17);
  book.Advance(17);
  EXPECT_TRUE(book.host.soundsStarted.empty());
  EXPECT_EQ(anim.CurrentFrame(), 1);
  book.engine.Flags().SetHold(false);
  book.Advance(17);
  EXPECT_EQ(book.host.soundsStarted, std::vector<uint16_t>{kSound});
  EXPECT_EQ(anim.CurrentFrame(), 2);
  EXPECT_EQ(anim.voiceId, kSound);
}

TEST(AnimPlayTest, LoopsRestartWithTheirFirstFramesInTheSameTick) {
  PageBuilder page;
  AddAnim(page, {{op::Shape(1), op::Show(), op::Show()}})
      .properties.push_back(TimingProperty({.loops = 2}));
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(17);  // frame 2
  book.Advance(17);  // the pass ends; the next is due at once
  EXPECT_TRUE(anim.IsPlaying());
  EXPECT_FALSE(anim.animating);
  // With two loops the first pass ends at 51 with the next pass due at once; at 68 it is rewound
  // to frame 1 and stepped to frame 2 in that same tick, and only the end of the second pass, at
  // 85, runs the end event.
  book.Advance(17);
  EXPECT_EQ(anim.CurrentFrame(), 2) << "rewound to frame 1 and stepped to frame 2";
  EXPECT_TRUE(anim.animating);
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
  EXPECT_FALSE(anim.IsPlaying());
}

TEST(AnimPlayTest, StopNowRunsToTheEndAndEndsOnce) {
  PageBuilder page;
  AddAnim(page, {{op::Shape(1), op::Show(), op::Sound(kSound), op::Show(), op::Shape(2), op::Show(),
                  op::Show()}});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(17);
  ASSERT_EQ(book.host.playing.size(), 1u);
  // StopNow steps every remaining op at once: the sound stops, the play stands at frame 4 with
  // shape 2, and the end event comes once over the following ticks.
  anim.StopNow();
  EXPECT_TRUE(book.host.playing.empty()) << "the sound stops";
  EXPECT_EQ(anim.CurrentFrame(), 4);
  EXPECT_EQ(anim.tracks[0].shape, 2);
  EXPECT_FALSE(anim.animating);
  EXPECT_FALSE(anim.IsPlaying());
  for (int i = 0; i < 5; ++i)
    book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "end,");
}

TEST(AnimPlayTest, DisablingFreezesAndEnablingGoesOn) {
  PageBuilder page;
  Script script = {op::Shape(1), op::Show(), op::Sound(kSound)};
  for (int i = 0; i < 10; ++i)
    script.push_back(op::Show());
  AddAnim(page, {script});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(17);
  ASSERT_EQ(book.host.playing.size(), 1u);
  // Disabling stops the sound and hides the item, but the play is not ended; frameNumber stays put
  // while disabled, and re-enabling shows the item and steps the next frame on the next tick.
  anim.SetEnabled(false);
  EXPECT_TRUE(book.host.playing.empty());
  EXPECT_FALSE(anim.showing);
  const uint32_t frozenAt = anim.frameNumber;
  book.Advance(17);
  book.Advance(17);
  EXPECT_EQ(anim.frameNumber, frozenAt);
  anim.SetEnabled(true);
  book.Advance(17);
  EXPECT_EQ(anim.frameNumber, frozenAt + 1);
  EXPECT_TRUE(anim.showing);
}

// Opcode 8 halts at once: no more frames, no end events, and the exclusive slot and the other
// items' blocks that the play took are given back, even when the animation is enabled again.
TEST(AnimPlayTest, HaltByOpcodeEightStopsWithoutEventsAndGivesBackWhatPlayTook) {
  PageBuilder page;
  Script script = {op::Shape(1), op::Show(), op::Sound(kSound)};
  for (int i = 0; i < 10; ++i)
    script.push_back(op::Show());
  AddAnim(page, {script}).properties.push_back(TimingProperty({.level = 2}));
  page.Item(2, "stopper", {0, 0, 10, 10}).properties = {EntryProperty(OnEvent(30, 8, {1}))};
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  bk::Item& stopper = book.Named("stopper");
  anim.Play(false, true, 0);
  book.Advance(17);
  // With this timing level the play holds the exclusive sound slot for item 1 and one block on the
  // stopper, which the halt must give back.
  ASSERT_EQ(book.engine.Sounds().ExclusiveId(), 1);
  ASSERT_EQ(stopper.blockCount, 1);
  ASSERT_EQ(book.host.playing.size(), 1u);
  // Runs the stopper's event-30 entry, which sends opcode 8 to item 1.
  bk::Dispatch(&stopper, 30, 0, 0);
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_FALSE(anim.animating);
  EXPECT_TRUE(book.host.playing.empty()) << "the sound stops";
  EXPECT_EQ(anim.CurrentFrame(), 1) << "rewound";
  EXPECT_EQ(book.engine.Sounds().ExclusiveId(), 0);
  EXPECT_EQ(stopper.blockCount, 0);
  anim.SetEnabled(true);
  for (int i = 0; i < 20; ++i)
    book.Advance(17);
  EXPECT_EQ(anim.CurrentFrame(), 1) << "a halted animation does not play on";
  EXPECT_EQ(book.Global("trace"), "") << "no play-ended event";
}

// While one track waits for its sound, the tracks after it are not stepped either.
TEST(AnimPlayTest, AWaitingTrackHoldsTheOtherTracks) {
  PageBuilder page;
  Script waiter = {op::Rate(10), op::Shape(1),          op::Show(), op::Sound(kSound),
                   op::Show(),   op::WaitSound(kSound), op::Show()};
  Script mover = {op::Shape(2)};
  for (int16_t x = 0; x < 6; ++x) {
    mover.push_back(op::At(x, 0));
    mover.push_back(op::Show());
  }
  AddAnim(page, {waiter, mover});
  Book book(page);
  book.host.soundLengthMs = 250;
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  book.Advance(17);  // frame 2 at 34: the sound starts
  // The mover's At(1, 0) belongs to frame 2; while the first track waits on its sound until 284,
  // the mover stays at x 1 too.
  ASSERT_EQ(anim.tracks[1].position.x, 1);
  while (book.engine.Now() < 34 + 250) {
    book.Advance(17);
    ASSERT_EQ(anim.tracks[1].position.x, 1) << "at " << book.engine.Now();
    ASSERT_EQ(anim.CurrentFrame(), 2);
  }
  for (int i = 0; i < 8; ++i)
    book.Advance(17);
  EXPECT_EQ(anim.CurrentFrame(), 3);
  EXPECT_EQ(anim.tracks[1].position.x, 2) << "both tracks go on together";
}

// The book clock is 32 bits and wraps; frames keep their cadence across the wrap.
TEST(AnimPlayTest, FramesComeDueAcrossTheClockWrap) {
  PageBuilder page;
  Script script = {op::Rate(20), op::Shape(1)};
  for (int i = 0; i < 20; ++i)
    script.push_back(op::Show());
  AddAnim(page, {script});
  Book book(page);
  book.Advance(17);
  // Moves the clock to 256 ms before the 32-bit wrap, so the 30 ticks that follow cross it.
  book.Advance(0xFFFFFF00u - book.engine.Now());
  auto& anim = book.Named<bk::AnimItem>("anim");
  anim.Play(false, true, 0);
  std::vector<uint32_t> frameTimes;
  uint32_t frame = anim.frameNumber;
  for (int i = 0; i < 30; ++i) {
    book.Advance(17);
    if (anim.frameNumber != frame) frameTimes.push_back(anim.lastFrameTime);
    frame = anim.frameNumber;
  }
  ASSERT_GE(frameTimes.size(), 9u) << "510 ms of 50 ms frames, 256 ms of them after the wrap";
  EXPECT_LT(frameTimes.back(), 0x1000u);
  // Unsigned subtraction still gives 50 for the pair that straddles the wrap, where the later time
  // is the smaller number.
  for (size_t i = 1; i < frameTimes.size(); ++i)
    EXPECT_EQ(frameTimes[i] - frameTimes[i - 1], 50u) << i;
}

TEST(AnimPlayTest, EndingThePlayOrReleasingStopsTheSound) {
  PageBuilder page;
  AddAnim(page, {{op::Shape(1), op::Show(), op::Sound(kSound), op::Show(), op::Show()}});
  Book book(page);
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("anim");
  // Round 0 ends the play directly; round 1 plays again after that end and releases the media
  // first; either way the sound stops and the item hides.
  for (int round = 0; round < 2; ++round) {
    anim.Play(false, true, 0);
    book.Advance(17);
    ASSERT_EQ(book.host.playing.size(), 1u);
    if (round == 0) {
      anim.EndPlay(false);
    } else {
      anim.ReleaseMedia();
      anim.EndPlay(false);
    }
    EXPECT_TRUE(book.host.playing.empty());
    EXPECT_FALSE(anim.showing);
  }
}

TEST(AnimPhaseTest, RewindsAtItsLoadPhaseOrWhenActivatedExplicitly) {
  PageBuilder page;
  AddAnim(page, {{op::Shape(1), op::Show(), op::Show()}})
      .properties.push_back(Int16Property(110, 1));
  // Shares ANI 5 but carries kPhaseExplicit, so no load phase rewinds it.
  varrok::ItemRecord& explicitAnim = page.Item(2, "explicit", {0, 0, 1, 1}, 64);
  explicitAnim.resourceId = kAni;
  explicitAnim.properties = {Int16Property(110, bk::kPhaseExplicit)};
  Book book(page);
  auto& anim = book.Named<bk::AnimItem>("anim");
  auto& later = book.Named<bk::AnimItem>("explicit");
  EXPECT_EQ(anim.CurrentFrame(), 0);
  EXPECT_EQ(anim.tracks[0].shape, 0);
  book.Advance(17);  // phases -1 and 0
  EXPECT_EQ(anim.CurrentFrame(), 0);
  book.Advance(17);  // phase 1
  EXPECT_EQ(anim.CurrentFrame(), 1);
  EXPECT_EQ(anim.tracks[0].shape, 1);
  EXPECT_EQ(later.CurrentFrame(), 0);
  // The explicit item sat at frame 0 through both phases; Activate rewinds it to frame 1 and
  // enables it.
  later.Activate();
  EXPECT_EQ(later.CurrentFrame(), 1);
  EXPECT_TRUE(later.enabled);
}

struct BrokenMediaCase {
  const char* name;
  size_t aniSize;  // 0: no ANI
  bool withSprites;
  bool logged;
};

class BrokenMediaTest : public testing::TestWithParam<BrokenMediaCase> {};

TEST_P(BrokenMediaTest, PlaysEndAtOnce) {
  const BrokenMediaCase& c = GetParam();
  PageBuilder page;
  if (c.aniSize > 0) {
    varrok::AniResource ani;
    // The ANI names its sprite list through this field, and the list is stored under the same id
    // when withSprites is set.
    ani.spriteField = kAni;
    std::vector<uint8_t> bytes = varrok::EncodeAni(ani);
    // vector::resize cuts the encoded ANI, or pads it with zero bytes, to aniSize; 28 bytes are
    // logged as no ANI, 30 are accepted.
    bytes.resize(c.aniSize);
    page.Resource(varrok::kTagAnimation, kAni, bytes);
  }
  if (c.withSprites) {
    page.Resource(varrok::kTagSprites, kAni, *varrok::EncodeSpriteList({}));
  }
  varrok::ItemRecord& record = page.Item(1, "walker", {0, 0, 10, 10}, 64);
  record.resourceId = kAni;
  record.properties.push_back(EntryProperty(RunsCode(bk::event::kMediaLoaded, Trace(page, "m"))));
  record.properties.push_back(EntryProperty(RunsCode(4, Trace(page, "end"))));
  Book book(page);
  // Checked at construction, before any tick; mediaLoaded is then expected to be the opposite of
  // logged.
  EXPECT_EQ(book.host.log,
            c.logged ? std::vector<std::string>{"walker: no ANI 5"} : std::vector<std::string>{});
  book.Advance(17);
  auto& anim = book.Named<bk::AnimItem>("walker");
  EXPECT_EQ(anim.mediaLoaded, !c.logged);
  EXPECT_TRUE(anim.tracks.empty());
  ASSERT_TRUE(anim.Play(false, true, 0));
  // In every case the media-loaded entry runs, and the play, having no tracks, ends on the next
  // tick, so both traces appear in that order.
  book.Advance(17);
  EXPECT_EQ(book.Global("trace"), "m,end,");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMediaTest,
    testing::Values(BrokenMediaCase{"NoAni", 0, false, true},
                    BrokenMediaCase{"AniOf28Bytes", 28, true, true},
                    BrokenMediaCase{"AniOf30BytesWithoutItsSprites", 30, false, false},
                    BrokenMediaCase{"SpritesWithoutShapesOrScripts", 30, true, false}),
    [](const testing::TestParamInfo<BrokenMediaCase>& param) {
      return std::string(param.param.name);
    });

TEST(AnimMediaTest, PageArchiveFirstThenTheOpenArchives) {
  // The sub-page's own ANI 5 wins over the book page's; its ANI 6 comes from the book page.
  PageBuilder sub(200);
  sub.Bitmap(10, 1, 1, 1);
  sub.Animation(kAni, AnimationDef{{1, 1, 2, 2}, {}, {{10, 0, 0}}, {{op::Shape(1), op::Show()}}});
  for (uint16_t n : {1, 2}) {
    varrok::ItemRecord& anim = sub.Item(n, "sub" + std::to_string(n), {0, 0, 1, 1}, 64);
    anim.resourceId = static_cast<uint16_t>(kAni + n - 1);
  }
  varrok::Archive* subArchive = sub.Build();
  PageBuilder page;
  page.Bitmap(10, 1, 1, 1);
  page.Animation(kAni, AnimationDef{{7, 7, 8, 8}, {}, {{10, 0, 0}}, {{op::Shape(1), op::Show()}}});
  page.Animation(6, AnimationDef{{9, 9, 10, 10}, {}, {{10, 0, 0}}, {{op::Shape(1), op::Show()}}});
  // The proxy table below maps this item's name to page 200 of INV.VRK, which brings the
  // sub-page's items into the book.
  page.Item(1, "Inventory", {0, 0, 1, 1}, 70).properties = {Int16Property(110, 0)};
  Book book(page);
  varrok::Outline outline;
  outline.proxies["Inventory"] = {"INV.VRK", 200};
  book.engine.Pages().SetProxyTable(&outline.proxies);
  book.host.archives["INV.VRK"] = subArchive;
  book.Advance(17);
  // Each left edge is the first value of the AnimationDef rectangle used: 1 from the sub-page's
  // own ANI 5, 9 from the book page's ANI 6 that the sub-page lacks.
  EXPECT_EQ(book.Named<bk::AnimItem>("sub1").placement.left, 1);
  EXPECT_EQ(book.Named<bk::AnimItem>("sub2").placement.left, 9);
}

}  // namespace
