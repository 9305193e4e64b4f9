#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace port {

// Decoded sound: 16-bit samples, channels interleaved.
struct PcmSound {
  std::vector<int16_t> samples;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
};

// A "tWAV" sound resource: "VRRK" at 0, "WAVE" at 8, then big-endian chunks (tag, size,
// payload padded to an even length) of which "Data" carries the format and the samples.
// Decodes 8- and 16-bit PCM and IMA ADPCM and cuts the result to the resource's sample count.
// Nothing when the header, the "Data" chunk or a supported encoding is missing.
[[nodiscard]] std::optional<PcmSound> DecodeSoundResource(std::span<const uint8_t> resource);

// The sound resources' IMA ADPCM: two codes per byte, high nibble first, standard step and
// index tables, every channel starting at predictor 0 and step index 0; consecutive codes
// alternate between the channels (one or two channel states).
std::vector<int16_t> DecodeImaAdpcm(std::span<const uint8_t> data, unsigned channels);

// The 44 bytes that start the canonical PCM WAV file of 16-bit samples holding `dataSize` bytes
// of samples.
std::vector<uint8_t> WavHeader(uint32_t dataSize, uint32_t sampleRate, uint16_t channels);

// The canonical 44-byte-header PCM WAV file of 16-bit samples.
std::vector<uint8_t> EncodeWav(std::span<const int16_t> samples, uint32_t sampleRate,
                               uint16_t channels);

}  // namespace port
