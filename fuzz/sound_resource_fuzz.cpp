// The sound-resource decoder, and the archive scanner that finds sound resources, over
// arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "prepare/resource_scan.h"
#include "prepare/sound_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto sound = port::DecodeSoundResource(bytes)) {
    // PCM gives at most one sample per byte, IMA ADPCM two.
    if (sound->samples.size() > size * 2 || sound->channels == 0) __builtin_trap();
    const auto wav = port::EncodeWav(sound->samples, sound->sampleRate, sound->channels);
    if (wav.size() != 44 + sound->samples.size() * 2) __builtin_trap();
  }
  for (const port::ScannedResource& resource : port::ScanResources(bytes)) {
    if (resource.size > 0xFFFFFF) __builtin_trap();
  }
  return 0;
}
