#include "prepare/movie_atoms.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/hash.h"

namespace port {
namespace {

constexpr size_t kAtomHeaderSize = 8;
constexpr uint32_t kContainers[] = {FourCC("moov"), FourCC("trak"), FourCC("mdia"), FourCC("minf"),
                                    FourCC("stbl"), FourCC("edts"), FourCC("dinf"), FourCC("udta")};
// mvhd: time scale at +20 and duration at +24 from the atom start.
constexpr size_t kMvhdSize = 28;
// tkhd: width at +84 and height at +88, 16.16 fixed point.
constexpr size_t kTkhdSize = 92;
// stco/co64: entry count at +12, entries from +16.
constexpr size_t kChunkTableHeader = 16;

bool IsContainer(uint32_t type) {
  return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// Every "moov" and "mdat" of the source in one pass, `blockSize` bytes at a time. Neither tag
// can overlap itself or the other, so every occurrence is a hit, as a search resuming 4 bytes
// after each hit would find.
struct TagHits {
  std::vector<uint64_t> moov;
  std::vector<uint64_t> mdat;
  bool complete = false;  // the pass reached the end of the source
};
TagHits FindMovieTags(ByteSource& source, size_t blockSize) {
  constexpr size_t kKept = 3;  // a tag may straddle two blocks
  TagHits hits;
  blockSize = std::max<size_t>(blockSize, 1);
  std::vector<uint8_t> buffer(kKept + blockSize);
  size_t kept = 0;
  uint64_t next = 0;  // the source offset that follows the kept bytes
  for (;;) {
    const size_t got = source.ReadAt(next, std::span(buffer).subspan(kept, blockSize));
    const size_t filled = kept + got;
    const uint64_t base = next - kept;
    const uint8_t* bytes = buffer.data();
    for (size_t i = 0; filled - i >= 4;) {
      const auto* m = static_cast<const uint8_t*>(std::memchr(bytes + i, 'm', filled - i - 3));
      if (!m) break;
      i = static_cast<size_t>(m - bytes);
      if (std::memcmp(m + 1, "oov", 3) == 0) hits.moov.push_back(base + i);
      if (std::memcmp(m + 1, "dat", 3) == 0) hits.mdat.push_back(base + i);
      ++i;
    }
    next += got;
    if (got < blockSize || next >= source.Size()) {
      hits.complete = next >= source.Size();
      return hits;
    }
    // The last three bytes cannot hold a whole tag: none is found twice.
    kept = std::min(kKept, filled);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
  }
}

}  // namespace

void WalkAtoms(std::span<const uint8_t> bytes, const std::function<void(const Atom&)>& visit) {
  struct Range {
    size_t pos;
    size_t end;
  };
  std::vector<Range> stack{{0, bytes.size()}};
  while (!stack.empty()) {
    Range& range = stack.back();
    if (range.end - range.pos < kAtomHeaderSize) {
      stack.pop_back();
      continue;
    }
    const size_t size = LoadU32BE(&bytes[range.pos]);
    const uint32_t type = LoadU32BE(&bytes[range.pos + 4]);
    if (size < kAtomHeaderSize || size > range.end - range.pos) {
      stack.pop_back();
      continue;
    }
    const Atom atom{type, range.pos, size};
    range.pos += size;
    visit(atom);
    // `range` may dangle once the stack grows; it is not used again.
    if (IsContainer(type)) stack.push_back({atom.offset + kAtomHeaderSize, atom.offset + size});
  }
}

// A table whose entries run past its atom spoils the whole moov: reading on would take the
// bytes of the next atoms for chunk offsets, and rewriting would corrupt them.
std::optional<std::vector<ChunkTable>> ChunkTables(std::span<const uint8_t> moov) {
  std::vector<ChunkTable> tables;
  bool consistent = true;
  WalkAtoms(moov, [&](const Atom& atom) {
    const bool stco = atom.type == FourCC("stco");
    if (!stco && atom.type != FourCC("co64")) return;
    if (atom.size < kChunkTableHeader) {
      consistent = false;
      return;
    }
    ChunkTable table;
    table.width = stco ? 4 : 8;
    table.count = LoadU32BE(&moov[atom.offset + 12]);
    table.entries = atom.offset + kChunkTableHeader;
    if (table.count > (atom.size - kChunkTableHeader) / table.width) {
      consistent = false;
      return;
    }
    tables.push_back(table);
  });
  if (!consistent) return std::nullopt;
  return tables;
}

uint64_t ChunkOffset(std::span<const uint8_t> moov, const ChunkTable& table, size_t i) {
  const uint8_t* p = &moov[table.entries + i * table.width];
  return table.width == 4 ? LoadU32BE(p) : LoadU64BE(p);
}

void ShiftChunkOffsets(std::span<uint8_t> moov, const std::vector<ChunkTable>& tables,
                       uint64_t shift) {
  for (const ChunkTable& table : tables) {
    for (size_t i = 0; i < table.count; ++i) {
      uint8_t* p = &moov[table.entries + i * table.width];
      if (table.width == 4) {
        StoreU32BE(p, LoadU32BE(p) + static_cast<uint32_t>(shift));
      } else {
        StoreU64BE(p, LoadU64BE(p) + shift);
      }
    }
  }
}

MovieInfo Info(std::span<const uint8_t> moov) {
  MovieInfo info;
  WalkAtoms(moov, [&](const Atom& atom) {
    const uint8_t* p = &moov[atom.offset];
    if (atom.type == FourCC("mvhd") && atom.size >= kMvhdSize) {
      info.timeScale = LoadU32BE(p + 20);
      info.duration = LoadU32BE(p + 24);
    } else if (atom.type == FourCC("tkhd") && atom.size >= kTkhdSize && LoadU32BE(p + 84) != 0) {
      info.width = LoadU32BE(p + 84) >> 16;
      info.height = LoadU32BE(p + 88) >> 16;
    } else if (atom.type == FourCC("LOOP")) {
      info.loop = true;
    }
  });
  return info;
}

std::optional<std::vector<LocatedMovie>> LocateMovies(ByteSource& archive, size_t blockSize) {
  const TagHits hits = FindMovieTags(archive, blockSize);
  if (!hits.complete) return std::nullopt;
  std::vector<LocatedMovie> movies;
  // Every movie searches the same bytes for its mdat: each candidate's size is read once.
  std::vector<std::optional<uint32_t>> mdatSizes(hits.mdat.size());
  for (uint64_t hit : hits.moov) {
    if (hit < 4) continue;
    const uint64_t start = hit - 4;
    const std::optional<uint32_t> size = ReadU32BEAt(archive, start);
    if (!size || *size < kAtomHeaderSize || *size > archive.Size() - start) continue;

    LocatedMovie movie;
    movie.moovOffset = static_cast<size_t>(start);
    std::optional<std::vector<uint8_t>> moov = ReadExactly(archive, start, *size);
    if (!moov) continue;
    movie.moov = std::move(*moov);
    std::optional<std::vector<ChunkTable>> tables = ChunkTables(movie.moov);
    if (!tables) continue;
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    size_t offsets = 0;
    for (const ChunkTable& table : *tables) {
      for (size_t i = 0; i < table.count; ++i) {
        const uint64_t offset = ChunkOffset(movie.moov, table, i);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
      }
      offsets += table.count;
    }
    if (offsets == 0) continue;

    bool found = false;
    for (size_t h = 0; h < hits.mdat.size(); ++h) {
      if (hits.mdat[h] < 4) continue;
      const uint64_t mdat = hits.mdat[h] - 4;
      if (mdat >= lowest) break;
      if (!mdatSizes[h]) mdatSizes[h] = ReadU32BEAt(archive, mdat).value_or(0);
      const uint64_t mdatSize = *mdatSizes[h];
      if (mdatSize >= kAtomHeaderSize && mdatSize <= archive.Size() - mdat &&
          mdat + mdatSize > highest) {
        movie.mdatOffset = static_cast<size_t>(mdat);
        movie.mdatSize = static_cast<size_t>(mdatSize);
        found = true;
        break;
      }
    }
    if (!found) continue;

    movie.key = port::Fnv1a64(movie.moov);
    const uint64_t shift = uint64_t{*size} - movie.mdatOffset;  // modulo 2^64, as the sum wants
    ShiftChunkOffsets(movie.moov, *tables, shift);
    movies.push_back(std::move(movie));
  }
  return movies;
}

std::vector<LocatedMovie> LocateMovies(std::span<const uint8_t> archive) {
  MemorySource source(archive);
  return LocateMovies(source, kMovieScanBlock).value_or(std::vector<LocatedMovie>{});
}

}  // namespace port
