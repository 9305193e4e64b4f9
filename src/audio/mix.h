#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace port {

// One decoded sound: 16-bit samples interleaved by channel, already in the device's format
// and rate. Shared by the clip cache and every voice playing it.
struct AudioClip {
  std::vector<int16_t> samples;
};

// One sound being played.
struct AudioVoice {
  std::shared_ptr<const AudioClip> clip;
  uint64_t position = 0;  // index into clip->samples; one stereo frame advances it by 2
  bool looping = false;
  bool paused = false;
  // Set by the mixing step when a non-looping voice has run out. The voice has left the sound
  // then; its table entry stays until the main thread removes it, so the audio thread never
  // frees memory.
  bool ended = false;
};

// Voices by id, mixed in ascending id order.
using VoiceTable = std::map<int32_t, AudioVoice>;

// The gain every voice is played at: the fade times the square of the user's volume.
inline float MixGain(float fade, float volume) {
  return fade * volume * volume;
}

// The mixing step. Adds every unpaused voice that has not ended into accumulators from its
// position on (a looping voice wraps without a gap, a non-looping one stops at its end),
// scales the sums by gain, truncating toward zero, and clamps them to 16 bits. Non-looping
// voices at their end (paused ones too) are marked ended; the table itself is not changed.
// `scratch` is the accumulators: any non-zero size, the output being mixed in pieces of that
// many values. Allocates and frees nothing, as it runs on the audio thread. Touches no device.
void MixVoices(VoiceTable& voices, float gain, std::span<int16_t> out, std::span<int32_t> scratch);

// Removes the ended voices (on the main thread, which may free memory).
void RemoveEndedVoices(VoiceTable& voices);

}  // namespace port
