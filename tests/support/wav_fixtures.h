#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Format fields of a canonical 44-byte-header PCM WAV.
struct WavFormat {
  uint32_t rate = 22050;
  uint16_t channels = 2;
  uint16_t bits = 16;
};

// The bytes of a canonical PCM WAV with the given 16-bit samples (8-bit formats take the
// high byte of each, offset to unsigned).
std::vector<uint8_t> WavBytes(const WavFormat& format, const std::vector<int16_t>& samples);

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Runs sox with the arguments; true when it succeeded.
bool RunSox(const std::vector<std::string>& args);

}  // namespace testing_support
