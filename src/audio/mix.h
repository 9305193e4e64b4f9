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
};

// Voices by id, mixed in ascending id order.
using VoiceTable = std::map<int32_t, AudioVoice>;

// The gain every voice is played at: the fade times the square of the user's volume.
inline float MixGain(float fade, float volume) {
  return fade * volume * volume;
}

// The mixing step. Adds every unpaused voice into out.size() accumulators from its position
// on (a looping voice wraps without a gap, a non-looping one stops at its end), scales the sums
// by gain, truncating toward zero, and clamps them to 16 bits. Non-looping voices at their end
// (paused ones too) leave the table. `scratch` holds the accumulators between calls so that
// the audio thread does not allocate once it is large enough. Touches no device.
void MixVoices(VoiceTable& voices, float gain, std::span<int16_t> out,
               std::vector<int32_t>& scratch);

}  // namespace port
