#include "audio/mix.h"

#include <gtest/gtest.h>

#include <vector>

namespace port {
namespace {

std::shared_ptr<const AudioClip> ClipOf(std::vector<int16_t> samples) {
  return std::make_shared<AudioClip>(AudioClip{std::move(samples)});
}

// Mixes n values, in pieces when the scratch holds fewer.
std::vector<int16_t> MixOnce(VoiceTable& voices, float gain, size_t n, size_t scratchSize = 64) {
  std::vector<int16_t> out(n, 123);
  std::vector<int32_t> scratch(scratchSize);
  MixVoices(voices, gain, out, scratch);
  return out;
}

// Whether the voice is still sounding: present and not ended.
bool Sounding(const VoiceTable& voices, int32_t id) {
  auto it = voices.find(id);
  return it != voices.end() && !it->second.ended;
}

bool NoneSounding(const VoiceTable& voices) {
  for (const auto& [id, voice] : voices) {
    if (!voice.ended) return false;
  }
  return true;
}

TEST(MixVoices, FullScaleVoicesAddAndClamp) {
  auto loud = ClipOf({30000, -30000, 30000, -30000});
  auto quiet = ClipOf({1000, -1000});
  VoiceTable voices{{1, {loud}}, {2, {loud}}, {3, {quiet}}};
  std::vector<int16_t> out = MixOnce(voices, 1.0f, 4);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 32767, -32768}));
  EXPECT_TRUE(NoneSounding(voices));  // every non-looping voice ran out in this call
}

TEST(MixVoices, GainTruncatesTowardZero) {
  VoiceTable voices{{1, {ClipOf({1000, -1001, 3, -3, 0, 32767})}}};
  std::vector<int16_t> out = MixOnce(voices, MixGain(1.0f, 0.5f), 6);
  EXPECT_FLOAT_EQ(MixGain(1.0f, 0.5f), 0.25f);
  EXPECT_EQ(out, (std::vector<int16_t>{250, -250, 0, 0, 0, 8191}));
  EXPECT_FLOAT_EQ(MixGain(0.5f, 1.0f), 0.5f);
}

TEST(MixVoices, SilentVoicesStillAdvance) {
  VoiceTable voices{{1, {ClipOf({5, 6, 7, 8, 9, 10})}}};
  std::vector<int16_t> out = MixOnce(voices, MixGain(1.0f, 0.0f), 4);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0}));
  ASSERT_EQ(voices.count(1), 1u);
  EXPECT_EQ(voices[1].position, 4u);
}

TEST(MixVoices, LoopWrapsWithoutGap) {
  VoiceTable voices{{1, {ClipOf({1, 2, 3, 4}), 0, true}}};
  std::vector<int16_t> out = MixOnce(voices, 1.0f, 10);
  EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
  ASSERT_EQ(voices.count(1), 1u);
  EXPECT_EQ(voices[1].position, 2u);
  // The next call goes on where this one stopped; a voice exactly at its end wraps too.
  out = MixOnce(voices, 1.0f, 6);
  EXPECT_EQ(out, (std::vector<int16_t>{3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(voices[1].position, 4u);
  out = MixOnce(voices, 1.0f, 1);
  EXPECT_EQ(out, (std::vector<int16_t>{1}));
}

TEST(MixVoices, VoiceEndsInsideTheCall) {
  VoiceTable voices{{1, {ClipOf({7, 7, 7})}}, {2, {ClipOf({1, 1, 1, 1, 1, 1})}}};
  std::vector<int16_t> out = MixOnce(voices, 1.0f, 5);
  EXPECT_EQ(out, (std::vector<int16_t>{8, 8, 8, 1, 1}));
  EXPECT_FALSE(Sounding(voices, 1));
  ASSERT_TRUE(Sounding(voices, 2));
  EXPECT_EQ(voices[2].position, 5u);
  // The ended voice stays in the table, silent, until the main thread removes it.
  EXPECT_EQ(MixOnce(voices, 1.0f, 2), (std::vector<int16_t>{1, 0}));
  RemoveEndedVoices(voices);
  EXPECT_EQ(voices.count(1), 0u);
  EXPECT_EQ(voices.count(2), 0u);
}

TEST(MixVoices, PausedVoices) {
  auto clip = ClipOf({4, 4, 4, 4});
  VoiceTable voices{
      {1, {clip, 1, false, true}},  // paused mid-clip: untouched, kept
      {2, {clip, 4, false, true}},  // paused at its end: removed
      {3, {clip, 4, true, true}},   // paused looping voice at its end: kept
      {4, {clip, 3, false, false}},
  };
  std::vector<int16_t> out = MixOnce(voices, 1.0f, 3);
  EXPECT_EQ(out, (std::vector<int16_t>{4, 0, 0}));
  EXPECT_EQ(voices[1].position, 1u);
  EXPECT_TRUE(Sounding(voices, 1));
  EXPECT_FALSE(Sounding(voices, 2));
  EXPECT_TRUE(Sounding(voices, 3));
  EXPECT_FALSE(Sounding(voices, 4));
}

TEST(MixVoices, EmptyOrMissingClipsLeave) {
  VoiceTable voices{{1, {ClipOf({}), 0, true}}, {2, {nullptr}}, {3, {ClipOf({2}), 5, false}}};
  std::vector<int16_t> out = MixOnce(voices, 1.0f, 2);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0}));
  EXPECT_TRUE(NoneSounding(voices));
}

// The audio thread runs this step, so it must neither allocate nor free: it takes its
// accumulators as a fixed span (output longer than them is mixed in pieces, which must not
// show), and voices that end stay in the table, marked, for the main thread to remove.
TEST(MixVoices, LeavesTheTableAndItsMemoryAlone) {
  auto clip = ClipOf({1, 2, 3, 4, 5});
  VoiceTable whole{{1, {clip}}, {2, {clip, 0, true}}, {3, {clip, 4}}};
  VoiceTable pieces = whole;
  const std::vector<int16_t> expected = MixOnce(whole, 1.0f, 12);
  std::vector<int16_t> out(12);
  std::vector<int32_t> scratch(5);
  const AudioVoice* nodes[] = {&pieces[1], &pieces[2], &pieces[3]};
  MixVoices(pieces, 1.0f, out, scratch);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out, (std::vector<int16_t>{7, 4, 6, 8, 10, 1, 2, 3, 4, 5, 1, 2}));
  ASSERT_EQ(pieces.size(), 3u);
  for (int32_t id = 1; id <= 3; ++id)
    EXPECT_EQ(&pieces[id], nodes[id - 1]) << id;
  EXPECT_FALSE(Sounding(pieces, 1));
  EXPECT_TRUE(Sounding(pieces, 2));
  EXPECT_FALSE(Sounding(pieces, 3));
  EXPECT_EQ(scratch.size(), 5u);
}

}  // namespace
}  // namespace port
