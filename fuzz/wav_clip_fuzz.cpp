// WAV loading and conversion to the mixer's format over arbitrary bytes, then a mixing step
// over the clip, looping, so every sample the conversion produced is read.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks a rate translation, so odd rates reach the converter too.
  int translated = size > 0 ? data[0] * 250 : 0;
  auto translate = [translated](int rate) { return translated ? translated : rate; };
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  (void)port::WavDuration(rw, translate);
  rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  auto clip = port::LoadWavClip(rw, translate, nullptr);
  if (!clip) return 0;
  if (clip->samples.size() % port::Audio::kChannels != 0) __builtin_trap();
  port::VoiceTable voices{{1, {clip, 0, true, false}}};
  std::vector<int16_t> out(2 * port::Audio::kFrames);
  std::vector<int32_t> scratch;
  port::MixVoices(voices, 1.0f, out, scratch);
  return 0;
}
