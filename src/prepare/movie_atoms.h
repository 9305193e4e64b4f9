#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "prepare/byte_source.h"

namespace port {

// One QuickTime atom found by WalkAtoms: its type and where it lies (header included) in the
// bytes that were walked.
struct Atom {
  uint32_t type = 0;
  size_t offset = 0;
  size_t size = 0;
};

// Visits the atoms of `bytes` in file order. An atom needs 8 bytes, a 32-bit size above 7 and
// must fit in its range; anything else (64-bit sizes and size 0 included) ends the walk of that
// level. After visiting an atom of type moov, trak, mdia, minf, stbl, edts, dinf or udta the
// walk descends into its payload. Nesting depth costs heap, not stack.
void WalkAtoms(std::span<const uint8_t> bytes, const std::function<void(const Atom&)>& visit);

// A chunk-offset table (stco or co64) of a moov atom: where its entries start, how many there
// are and how wide each is (4 or 8 bytes).
struct ChunkTable {
  size_t entries = 0;
  size_t count = 0;
  size_t width = 0;
};

// The chunk tables of a moov atom (header included) in file order, or nothing when a table's
// entries run past its atom.
[[nodiscard]] std::optional<std::vector<ChunkTable>> ChunkTables(std::span<const uint8_t> moov);

// Entry `i` of `table`.
uint64_t ChunkOffset(std::span<const uint8_t> moov, const ChunkTable& table, size_t i);

// Adds `shift` to every entry of `tables`, modulo the entry's width.
void ShiftChunkOffsets(std::span<uint8_t> moov, const std::vector<ChunkTable>& tables,
                       uint64_t shift);

// What the manifest lists about a movie.
struct MovieInfo {
  uint32_t timeScale = 0;  // mvhd; 0 when absent
  uint32_t duration = 0;   // mvhd, in time-scale units; 0 when absent
  uint32_t width = 0;      // integer part of the last tkhd with a non-zero width
  uint32_t height = 0;
  bool loop = false;  // a LOOP atom is present
  bool operator==(const MovieInfo&) const = default;
};

// Reads MovieInfo from a moov atom (header included).
MovieInfo Info(std::span<const uint8_t> moov);

// A movie found inside an archive's bytes, ready to be written as a stand-alone file: its moov
// atom with the chunk offsets moved to follow it, then the archive's mdat atom.
struct LocatedMovie {
  size_t moovOffset = 0;      // where the moov atom starts in the archive
  uint64_t key = 0;           // FNV-1a 64 of the moov atom as stored in the archive
  std::vector<uint8_t> moov;  // the moov atom, chunk offsets rewritten
  size_t mdatOffset = 0;      // where the mdat atom starts in the archive
  size_t mdatSize = 0;        // its size, header included
};

// Finds the movies of an archive by a byte search for "moov" (each search resuming 4 bytes
// after the previous hit). A movie is kept when its moov atom fits in the archive, it has chunk
// offsets whose tables lie inside their stco/co64 atoms, and an mdat atom that starts below the
// smallest chunk offset and ends after the largest lies in the archive (the first such one).
// The archive is read once from end to end, `blockSize` bytes at a time, then only the moov
// atoms and the sizes of the candidate mdat atoms; the media data stays where it is. Nothing
// when the archive cannot be read to its end.
inline constexpr size_t kMovieScanBlock = size_t{1} << 20;
[[nodiscard]] std::optional<std::vector<LocatedMovie>> LocateMovies(
    ByteSource& archive, size_t blockSize = kMovieScanBlock);
std::vector<LocatedMovie> LocateMovies(std::span<const uint8_t> archive);

}  // namespace port
