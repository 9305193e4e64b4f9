/*
 * Turns a sound resource into 16-bit interleaved PCM, and writes such samples out as a WAV file.
 * DecodeSoundResource checks the resource header and walks the big-endian chunks to "Data". It
 * reads that chunk's format fields and sends the sample bytes down an 8-bit, a 16-bit or an IMA
 * ADPCM path; the ADPCM path runs through DecodeImaAdpcm and one ImaState per channel. It then
 * trims the result to the declared sample count. EncodeWav builds the 44-byte header with
 * WavHeader and appends the samples little-endian; WavHeader is also called on its own where the
 * data size is known only at the end.
 */
#include "prepare/sound_resource.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace port {
namespace {

constexpr size_t kResourceHeaderSize = 12;  // "VRRK", a size, "WAVE"
constexpr size_t kChunkHeaderSize = 8;      // tag and size
// The "Data" chunk: tag, size, rate (+8), sample count (+10), bits (+14), channels (+15),
// encoding (+16), and the samples from +28; its size counts 20 bytes before the samples.
constexpr size_t kDataHeaderSize = 28;
// The bytes from the rate field (+8) to the samples (+28), which the chunk size counts. A size of
// 1020 therefore leaves 1000 sample bytes.
constexpr uint32_t kDataPayloadHeader = 20;
constexpr uint16_t kEncodingPcm = 0;
constexpr uint16_t kEncodingImaAdpcm = 1;
constexpr size_t kWavHeaderSize = 44;

constexpr std::array<int16_t, 89> kImaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int8_t, 16> kImaIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                   -1, -1, -1, -1, 2, 4, 6, 8};

// One channel's decoder state. `predictor` is the last sample produced, and `stepIndex` stays
// within 0..88, so the lookup in kImaStepTable stays in bounds.
struct ImaState {
  int32_t predictor = 0;
  int32_t stepIndex = 0;

  int16_t Decode(uint8_t code) {
    const int32_t step = kImaStepTable[static_cast<size_t>(stepIndex)];
    // The difference is step/8, plus step, step/2 and step/4 for code bits 4, 2 and 1; bit 8 gives
    // the sign. Example: step 7 and code 5 give 0 + 7 + 1 = 8, so the predictor rises by 8 and the
    // index moves by kImaIndexTable[5] = 4.
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    // Clamping keeps the predictor within int16 range, so the cast on return cannot wrap.
    predictor = std::clamp(code & 8 ? predictor - diff : predictor + diff, -32768, 32767);
    stepIndex = std::clamp(stepIndex + kImaIndexTable[code], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

}  // namespace

std::vector<int16_t> DecodeImaAdpcm(std::span<const uint8_t> data, unsigned channels) {
  std::array<ImaState, 2> states;
  // Each byte yields two samples, so the output size is fixed up front. With one channel, both
  // nibbles go through states[0].
  std::vector<int16_t> samples(data.size() * 2);
  int16_t* out = samples.data();
  // A byte holds two codes, so with two channels its high nibble is always the first channel's.
  ImaState& second = channels >= 2 ? states[1] : states[0];
  for (uint8_t byte : data) {
    *out++ = states[0].Decode(static_cast<uint8_t>(byte >> 4));
    *out++ = second.Decode(static_cast<uint8_t>(byte & 0x0F));
  }
  return samples;
}

std::optional<PcmSound> DecodeSoundResource(std::span<const uint8_t> resource) {
  if (resource.size() < kResourceHeaderSize || LoadU32BE(&resource[0]) != FourCC("VRRK") ||
      LoadU32BE(&resource[8]) != FourCC("WAVE")) {
    return std::nullopt;
  }
  // Sizes are added in 64 bits so a lying chunk size cannot wrap the walk back.
  uint64_t pos = kResourceHeaderSize;
  // Stops at "Data" or when a chunk header no longer fits. Odd payloads carry one pad byte, so a
  // chunk of size 5 advances the walk by 8 + 5 + 1 = 14.
  while (pos + kChunkHeaderSize <= resource.size() && LoadU32BE(&resource[pos]) != FourCC("Data")) {
    const uint64_t size = LoadU32BE(&resource[pos + 4]);
    pos += kChunkHeaderSize + size + (size & 1);
  }
  // The whole 28-byte "Data" header must be present before any field is read.
  if (pos + kDataHeaderSize > resource.size()) return std::nullopt;

  ByteReader data(resource.subspan(static_cast<size_t>(pos)));
  data.Skip(4);
  const uint32_t chunkSize = data.U32BE();
  PcmSound sound;
  sound.sampleRate = data.U16BE();
  const uint32_t sampleCount = data.U32BE();
  const uint8_t bits = data.U8();
  const uint8_t channels = data.U8();
  const uint16_t encoding = data.U16BE();
  // A channel count of 0 is read as mono, so the ADPCM split and the trim below always have a
  // nonzero count.
  sound.channels = channels == 0 ? 1 : channels;
  // Brings the reader past the rest of the header to the samples at +28.
  data.Skip(kDataHeaderSize - data.Position());
  // A declared size below 20 gives no sample bytes rather than wrapping around.
  const uint32_t byteCount = chunkSize >= kDataPayloadHeader ? chunkSize - kDataPayloadHeader : 0;
  const std::span<const uint8_t> bytes = data.BytesUpTo(byteCount);

  if (encoding == kEncodingPcm && bits == 8) {
    sound.samples.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
      sound.samples[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
  } else if (encoding == kEncodingPcm && bits == 16) {
    // An odd trailing byte is dropped.
    sound.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < sound.samples.size(); ++i)
      sound.samples[i] = static_cast<int16_t>(LoadU16BE(&bytes[2 * i]));
  } else if (encoding == kEncodingImaAdpcm) {
    sound.samples = DecodeImaAdpcm(bytes, sound.channels);
  } else {
    return std::nullopt;
  }

  // The product is taken in 64 bits. The result is only ever shortened, never padded. For example,
  // stereo with a count of 100 keeps at most 200 samples, which drops an extra ADPCM nibble.
  const uint64_t wanted = uint64_t{sound.channels} * sampleCount;
  if (sampleCount != 0 && wanted < sound.samples.size()) {
    sound.samples.resize(static_cast<size_t>(wanted));
  }
  return sound;
}

std::vector<uint8_t> WavHeader(uint32_t dataSize, uint32_t sampleRate, uint16_t channels) {
  ByteWriter wav;
  wav.Text("RIFF");
  // The RIFF size counts everything after its first 8 bytes: the 36 remaining header bytes plus
  // the data.
  wav.U32LE(dataSize + 36);
  wav.Text("WAVE");
  wav.Text("fmt ");
  wav.U32LE(16);
  wav.U16LE(1);  // PCM
  wav.U16LE(channels);
  wav.U32LE(sampleRate);
  // Byte rate is rate × channels × 2; for example, 22050 Hz stereo gives 88200.
  wav.U32LE(sampleRate * channels * 2);
  // Block alignment is the size of one frame of samples: 2 bytes per channel.
  wav.U16LE(static_cast<uint16_t>(channels * 2));
  wav.U16LE(16);
  wav.Text("data");
  wav.U32LE(dataSize);
  return wav.Take();
}

std::vector<uint8_t> EncodeWav(std::span<const int16_t> samples, uint32_t sampleRate,
                               uint16_t channels) {
  std::vector<uint8_t> bytes =
      WavHeader(static_cast<uint32_t>(samples.size() * 2), sampleRate, channels);
  // Grows the buffer past the 44 header bytes to hold 2 bytes per sample.
  bytes.resize(kWavHeaderSize + samples.size() * 2);
  uint8_t* out = bytes.data() + kWavHeaderSize;
  for (int16_t s : samples) {
    // Written low byte first, so the file is little-endian whatever the host order.
    const auto u = static_cast<uint16_t>(s);
    *out++ = static_cast<uint8_t>(u & 0xFF);
    *out++ = static_cast<uint8_t>(u >> 8);
  }
  return bytes;
}

}  // namespace port
