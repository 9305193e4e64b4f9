#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/bkx_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Reads arbitrary text as a data file; writing what was read and reading it again must give
// the same sections, or a save followed by a load would change the book's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<bk::DataSection> sections = bk::ParseDataFile(text);
  std::string written = bk::FormatDataFile(sections);
  if (bk::ParseDataFile(written) != sections) __builtin_trap();
  if (bk::FormatDataFile(bk::ParseDataFile(written)) != written) __builtin_trap();
  return 0;
}
