// The sample-table reader over arbitrary bytes, with any and with a fixed wanted track.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "movies/quicktime.h"

namespace {

void Check(const std::optional<qtshim::TrackTable>& t, size_t size) {
  if (!t) return;
  if (t->samples.empty() || t->descriptions.empty()) __builtin_trap();
  // The samples are bytes of the file, none shared, and their times never run backwards.
  uint64_t bytes = 0;
  int64_t time = t->startTime;
  for (const qtshim::MovieSample& s : t->samples) {
    if (s.description >= t->descriptions.size()) __builtin_trap();
    if (s.size == 0 || s.offset > size || s.size > size - s.offset) __builtin_trap();
    bytes += s.size;
    if (s.time < time || s.time > t->endTime) __builtin_trap();
    time = s.time;
  }
  if (bytes > size) __builtin_trap();
  for (const qtshim::SampleDescription& d : t->descriptions) {
    if (!d.palette.empty() && d.palette.size() != 256) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(qtshim::ReadTrackTable(std::span(data, size), -1), size);
  Check(qtshim::ReadTrackTable(std::span(data, size), 1), size);
  return 0;
}
