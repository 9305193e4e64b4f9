// The LZ packer against the unpacker: the first byte picks the window, the rest is the data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/bitmap.h"
#include "formats/write/bitmap_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t window = 128u << (data[0] % 9);  // 128 .. 32768
  std::span<const uint8_t> input(data + 1, size - 1);
  std::optional<std::vector<uint8_t>> packed = varrok::PackLz(input, window);
  if (!packed) __builtin_trap();
  std::vector<uint8_t> out;
  if (!varrok::UnpackLz(*packed, window, input.size(), out)) __builtin_trap();
  if (out.size() != input.size() || !std::equal(out.begin(), out.end(), input.begin())) {
    __builtin_trap();
  }
  return 0;
}
