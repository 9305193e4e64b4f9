#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Writes QuickTime atoms for tests, and edits real files in place.
namespace atoms {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Atom(std::string_view type, const Bytes& payload);
// An atom with a 64-bit size field; extendedSize 0 writes a size of 0 (to the end of the parent).
Bytes Atom64(std::string_view type, const Bytes& payload, bool zeroSize = false);
Bytes U16(uint16_t v);
Bytes U32(uint32_t v);

struct TkhdFields {
  uint32_t trackId = 1;
  int16_t layer = 0;
  int32_t x = 0;  // whole pixels
  int32_t y = 0;
  bool enabled = true;
  uint32_t width = 0;
  uint32_t height = 0;
};
Bytes Tkhd(const TkhdFields& f);
Bytes Mvhd(uint32_t timeScale);
Bytes Mdhd(uint32_t timeScale);
Bytes Hdlr(std::string_view subtype);
Bytes Vmhd(uint16_t graphicsMode, uint16_t red, uint16_t green, uint16_t blue);
Bytes Elst(uint32_t duration, int32_t mediaTime);

// An stsd video entry; colours (red, green, blue bytes) become a colour table when given with
// ctabId 0. tableSizeValue is the table's size field (normally colours - 1).
struct VideoEntryFields {
  std::string_view fourcc = "cvid";
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t depth = 24;
  int16_t ctabId = -1;
  std::vector<uint32_t> colours;  // 0xRRGGBB
  int tableSizeValue = -1;        // -1: colours.size() - 1
};
Bytes VideoEntry(const VideoEntryFields& f);
Bytes Stsd(const std::vector<Bytes>& entries);
Bytes Stts(const std::vector<std::pair<uint32_t, uint32_t>>& runs);
Bytes Stsc(const std::vector<std::vector<uint32_t>>& runs);  // first chunk, samples, description
Bytes Stsz(uint32_t constantSize, uint32_t count, const std::vector<uint32_t>& sizes = {});
Bytes Stco(const std::vector<uint32_t>& offsets);
Bytes Co64(const std::vector<uint64_t>& offsets);
Bytes Stss(const std::vector<uint32_t>& numbers);

// A video trak with the given sample-table children and optional extra trak children.
Bytes VideoTrak(const Bytes& tkhd, const Bytes& stblChildren, uint32_t mediaTimeScale = 600,
                const Bytes& extraTrakChildren = {}, const Bytes& vmhd = {});

// In-place editing of a real movie's bytes. Each returns false when the atom is not found.
struct Found {
  size_t start = 0;    // of the atom header
  size_t payload = 0;  // of the payload
  size_t size = 0;     // whole atom
};
// The path is a list of atom types; index picks among same-typed atoms at the last level
// (e.g. {"moov","trak"} with index 1 is the second trak).
bool FindAtom(std::span<const uint8_t> file, std::initializer_list<std::string_view> path,
              Found& out, size_t index = 0);
// The index-th child of the given type under parent (found by FindAtom or FindChild).
bool FindChild(std::span<const uint8_t> file, const Found& parent, std::string_view type,
               Found& out, size_t index = 0);
// Replaces the last atom of chain (outermost first, as found) by replacement and corrects the
// 32-bit sizes of its ancestors. Media data before the moov keeps its offsets.
void ReplaceAtom(Bytes& file, const std::vector<Found>& chain, const Bytes& replacement);
void PutU16(Bytes& b, size_t at, uint16_t v);
void PutU32(Bytes& b, size_t at, uint32_t v);

}  // namespace atoms
