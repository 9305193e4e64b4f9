#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qtshim {

// Movie time leaving this library is in ticks of 1/600 second.
inline constexpr int64_t kTicksPerSecond = 600;

// Sample-description depths above this are the grey variants of the depth this much below
// them (40 is 8-bit grey).
inline constexpr uint16_t kGreyDepthFlag = 32;

// One atom of a QuickTime file: its type and the bytes after its header.
struct Atom {
  uint32_t type = 0;
  std::span<const uint8_t> payload;
};

// The atoms of one level, in order. A size of 0 (or an extended size of 0) runs to the end of
// the range. A header that does not fit, or a size below its header or past the end of the
// range, ends the level there; what was read before it is kept.
std::vector<Atom> WalkAtoms(std::span<const uint8_t> range);

// What the composite decoder needs to know about one trak before deciding how to decode it.
struct TrackSummary {
  uint32_t trackId = 0;
  int32_t layer = 0;  // lower layers are drawn in front
  int32_t x = 0;      // matrix translation, whole pixels
  int32_t y = 0;
  bool enabled = true;
  bool isVideo = false;
  bool transparent = false;  // vmhd graphics mode 0x24: the key colour lets lower tracks show
  uint8_t keyRed = 0;
  uint8_t keyGreen = 0;
  uint8_t keyBlue = 0;
  uint32_t descriptionCount = 0;
  bool operator==(const TrackSummary&) const = default;
};

// One summary per trak of every moov, in file order; empty without moov or trak.
std::vector<TrackSummary> ScanTracks(std::span<const uint8_t> file);

enum class Codec { None, Cinepak, QtRle, Rpza, Smc, Mjpeg };

// The codec a sample-description four-character code names (None for any other code).
Codec CodecFromFourCC(uint32_t fourcc);

// One stsd entry.
struct SampleDescription {
  uint32_t fourcc = 0;
  Codec codec = Codec::None;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t depth = 0;
  // 256 entries as 0xAARRGGBB when the entry carries its own colour table, or the grey ramp
  // (white first) for a grey depth (33 to 40) without one; else empty.
  std::vector<uint32_t> palette;
};

struct MovieSample {
  uint64_t offset = 0;  // in the file; the sample's bytes lie wholly inside it
  uint32_t size = 0;
  int64_t time = 0;          // ticks
  uint16_t description = 0;  // index into the description list, always valid
  bool keyframe = false;
};

// The sample table of one video track.
struct TrackTable {
  int64_t trackId = -1;                         // -1 when the trak has no tkhd
  std::vector<MovieSample> samples;             // in decoding order, at least one
  std::vector<SampleDescription> descriptions;  // at least one
  int64_t startTime = 0;                        // ticks
  int64_t endTime = 0;
  uint32_t width = 0;  // output size: tkhd, else the first description
  uint32_t height = 0;
};

// The first usable video track of the first moov that has one; wantedTrackId -1 takes any
// track id. Nothing when there is no such track or it yields no sample. Only samples that have
// bytes, all inside the file, are listed, and together no more bytes than the file has; times
// that would pass the largest tick stop there.
[[nodiscard]] std::optional<TrackTable> ReadTrackTable(std::span<const uint8_t> file,
                                                       int64_t wantedTrackId);

}  // namespace qtshim
