/*
 * Builds QuickTime atoms as big-endian byte vectors for movie tests, and finds or replaces atoms
 * inside a built file. The builders nest: each header or table payload goes through Atom, which
 * puts its size and four-character type in front, and VideoTrak wraps stbl in minf, mdia and trak.
 * FindAtom and FindChild walk sibling headers with ReadHeader and return Found offsets.
 * ReplaceAtom uses those offsets to splice in new bytes and fix the enclosing sizes.
 */
#include "atom_builder.h"

#include <stdexcept>

namespace atoms {

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes U16(uint16_t v) {
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Most significant byte first: U32(0x12345678) gives 12 34 56 78.
Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

static Bytes Tag(std::string_view type) {
  return Bytes(type.begin(), type.end());
}

// The 32-bit size counts the 8-byte header as well, so a 4-byte payload gives a size of 12.
Bytes Atom(std::string_view type, const Bytes& payload) {
  return Cat({U32(static_cast<uint32_t>(payload.size() + 8)), Tag(type), payload});
}

// A size field of 1 means a 64-bit size follows the type, so the header is 16 bytes; zeroSize
// writes 0 there, which ReadHeader reads as running to the end of the enclosing range.
Bytes Atom64(std::string_view type, const Bytes& payload, bool zeroSize) {
  const uint64_t size = zeroSize ? 0 : payload.size() + 16;
  return Cat({U32(1), Tag(type), U32(static_cast<uint32_t>(size >> 32)),
              U32(static_cast<uint32_t>(size)), payload});
}

Bytes Tkhd(const TkhdFields& f) {
  Bytes p(84, 0);
  p[3] = f.enabled ? 0x0F : 0x0E;
  PutU32(p, 12, f.trackId);
  PutU16(p, 32, static_cast<uint16_t>(f.layer));
  // Identity matrix with the translation.
  PutU32(p, 40, 0x00010000);
  PutU32(p, 56, 0x00010000);
  // x and y go into the matrix translation as 16.16 fixed point, so x = 1.5 writes 0x00018000;
  // offset 72 is the last diagonal entry, where 0x40000000 means 1.0.
  PutU32(p, 64, static_cast<uint32_t>(f.x * 65536));
  PutU32(p, 68, static_cast<uint32_t>(f.y * 65536));
  PutU32(p, 72, 0x40000000);
  // Width and height are also 16.16, so 32 becomes 0x00200000.
  PutU32(p, 76, f.width << 16);
  PutU32(p, 80, f.height << 16);
  return Atom("tkhd", p);
}

Bytes Mvhd(uint32_t timeScale) {
  Bytes p(100, 0);
  // The time scale sits after version/flags and the two 32-bit dates, at offset 12.
  PutU32(p, 12, timeScale);
  return Atom("mvhd", p);
}

Bytes Mdhd(uint32_t timeScale) {
  Bytes p(24, 0);
  PutU32(p, 12, timeScale);
  return Atom("mdhd", p);
}

Bytes Hdlr(std::string_view subtype) {
  // After the component type mhlr and the subtype come 13 zero bytes: manufacturer, flags, flags
  // mask and an empty counted name.
  return Atom("hdlr", Cat({U32(0), Tag("mhlr"), Tag(subtype), Bytes(13, 0)}));
}

Bytes Vmhd(uint16_t graphicsMode, uint16_t red, uint16_t green, uint16_t blue) {
  return Atom("vmhd", Cat({U32(1), U16(graphicsMode), U16(red), U16(green), U16(blue)}));
}

Bytes Elst(uint32_t duration, int32_t mediaTime) {
  return Atom("edts", Atom("elst", Cat({U32(0), U32(1), U32(duration),
                                        U32(static_cast<uint32_t>(mediaTime)), U32(0x00010000)})));
}

Bytes VideoEntry(const VideoEntryFields& f) {
  // The 86 bytes hold a video sample description without a colour table; the size at offset 0 is
  // written last, so it includes any table appended below.
  Bytes e(86, 0);
  e[4] = static_cast<uint8_t>(f.fourcc[0]);
  e[5] = static_cast<uint8_t>(f.fourcc[1]);
  e[6] = static_cast<uint8_t>(f.fourcc[2]);
  e[7] = static_cast<uint8_t>(f.fourcc[3]);
  PutU16(e, 14, 1);
  PutU16(e, 32, f.width);
  PutU16(e, 34, f.height);
  PutU32(e, 36, 0x00480000);
  PutU32(e, 40, 0x00480000);
  PutU16(e, 48, 1);
  PutU16(e, 82, f.depth);
  PutU16(e, 84, static_cast<uint16_t>(f.ctabId));
  // A colour table id of 0 puts the table inline. Its stored highest index is the colour count −
  // 1, unless tableSizeValue (≥ 0) replaces it, which can make it disagree with the entries.
  if (f.ctabId == 0) {
    const int sizeValue =
        f.tableSizeValue >= 0 ? f.tableSizeValue : static_cast<int>(f.colours.size()) - 1;
    Bytes table = Cat({U32(0), U16(0x8000), U16(static_cast<uint16_t>(sizeValue))});
    for (size_t i = 0; i < f.colours.size(); ++i) {
      const uint32_t c = f.colours[i];
      // Each 8-bit channel widens to 16 bits by repeating the byte: 0xC0 × 0x101 = 0xC0C0.
      const auto channel = [](uint32_t v) { return static_cast<uint16_t>((v & 0xFF) * 0x101); };
      table = Cat({table, U16(static_cast<uint16_t>(i)), U16(channel(c >> 16)),
                   U16(channel(c >> 8)), U16(channel(c))});
    }
    e.insert(e.end(), table.begin(), table.end());
  }
  PutU32(e, 0, static_cast<uint32_t>(e.size()));
  return e;
}

Bytes Stsd(const std::vector<Bytes>& entries) {
  Bytes p = Cat({U32(0), U32(static_cast<uint32_t>(entries.size()))});
  for (const Bytes& e : entries)
    p.insert(p.end(), e.begin(), e.end());
  return Atom("stsd", p);
}

Bytes Stts(const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  Bytes p = Cat({U32(0), U32(static_cast<uint32_t>(runs.size()))});
  for (const auto& [count, delta] : runs)
    p = Cat({p, U32(count), U32(delta)});
  return Atom("stts", p);
}

// Each run must hold at least three values (at throws otherwise), and only the first three are
// written.
Bytes Stsc(const std::vector<std::vector<uint32_t>>& runs) {
  Bytes p = Cat({U32(0), U32(static_cast<uint32_t>(runs.size()))});
  for (const auto& r : runs)
    p = Cat({p, U32(r.at(0)), U32(r.at(1)), U32(r.at(2))});
  return Atom("stsc", p);
}

// The sizes are written as given after constantSize and count; nothing checks their number against
// count.
Bytes Stsz(uint32_t constantSize, uint32_t count, const std::vector<uint32_t>& sizes) {
  Bytes p = Cat({U32(0), U32(constantSize), U32(count)});
  for (uint32_t s : sizes)
    p = Cat({p, U32(s)});
  return Atom("stsz", p);
}

// Version and flags, an entry count, then the entries.
static Bytes CountedU32Table(std::string_view type, const std::vector<uint32_t>& entries) {
  Bytes p = Cat({U32(0), U32(static_cast<uint32_t>(entries.size()))});
  for (uint32_t e : entries)
    p = Cat({p, U32(e)});
  return Atom(type, p);
}

Bytes Stco(const std::vector<uint32_t>& offsets) {
  return CountedU32Table("stco", offsets);
}

Bytes Co64(const std::vector<uint64_t>& offsets) {
  Bytes p = Cat({U32(0), U32(static_cast<uint32_t>(offsets.size()))});
  for (uint64_t o : offsets)
    p = Cat({p, U32(static_cast<uint32_t>(o >> 32)), U32(static_cast<uint32_t>(o))});
  return Atom("co64", p);
}

Bytes Stss(const std::vector<uint32_t>& numbers) {
  return CountedU32Table("stss", numbers);
}

Bytes VideoTrak(const Bytes& tkhd, const Bytes& stblChildren, uint32_t mediaTimeScale,
                const Bytes& extraTrakChildren, const Bytes& vmhd) {
  // An empty vmhd picks a default header. The atoms go in the order tkhd, extra children, then
  // mdia, which holds mdhd, hdlr and minf.
  const Bytes minf = Atom("minf", Cat({vmhd.empty() ? Vmhd(0x40, 0x8000, 0x8000, 0x8000) : vmhd,
                                       Atom("stbl", stblChildren)}));
  const Bytes mdia = Atom("mdia", Cat({Mdhd(mediaTimeScale), Hdlr("vide"), minf}));
  return Atom("trak", Cat({tkhd, extraTrakChildren, mdia}));
}

static bool ReadHeader(std::span<const uint8_t> f, size_t at, size_t end, Found& out,
                       std::string_view& type) {
  if (end - at < 8) return false;
  uint64_t size = static_cast<uint64_t>(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
  size_t header = 8;
  // Size 1 means a 64-bit size follows the type, making a 16-byte header: an atom at offset 8 has
  // its payload at 24.
  if (size == 1) {
    size = 0;
    for (int i = 0; i < 8; ++i)
      size = size << 8 | f[at + 8 + i];
    header = 16;
  }
  // Size 0 runs to end. A size smaller than its header, or reaching past end, fails, which stops
  // the caller's walk.
  if (size == 0) size = end - at;
  if (size < header || size > end - at) return false;
  type = std::string_view(reinterpret_cast<const char*>(f.data() + at + 4), 4);
  out = {at, at + header, static_cast<size_t>(size)};
  return true;
}

// Each path element is searched among the previous match's children, and index counts only at the
// last level: {"moov","trak"} with index 1 takes the first moov and its second trak.
bool FindAtom(std::span<const uint8_t> file, std::initializer_list<std::string_view> path,
              Found& out, size_t index) {
  size_t begin = 0;
  size_t end = file.size();
  size_t level = 0;
  for (std::string_view want : path) {
    const bool last = ++level == path.size();
    size_t seen = 0;
    bool found = false;
    for (size_t at = begin; at < end;) {
      Found f;
      std::string_view type;
      // An unreadable header ends the search at this level, so the whole path is reported as not
      // found.
      if (!ReadHeader(file, at, end, f, type)) break;
      if (type == want && (!last || seen++ == index)) {
        out = f;
        found = true;
        break;
      }
      at += f.size;
    }
    if (!found) return false;
    begin = out.payload;
    end = out.start + out.size;
  }
  return true;
}

// Searches one level under a known parent and fails as soon as a child header can't be read.
bool FindChild(std::span<const uint8_t> file, const Found& parent, std::string_view want,
               Found& out, size_t index) {
  const size_t end = parent.start + parent.size;
  size_t seen = 0;
  for (size_t at = parent.payload; at < end;) {
    Found f;
    std::string_view type;
    if (!ReadHeader(file, at, end, f, type)) return false;
    if (type == want && seen++ == index) {
      out = f;
      return true;
    }
    at += f.size;
  }
  return false;
}

// chain runs from the outermost atom to the target. Each ancestor's 32-bit size at its start gains
// the size change, so replacing a 20-byte atom with 28 bytes turns a 100-byte parent into 108.
// Found offsets past the target are stale afterwards.
void ReplaceAtom(Bytes& file, const std::vector<Found>& chain, const Bytes& replacement) {
  const Found& target = chain.back();
  const auto delta = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(target.size);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    PutU32(file, chain[i].start,
           static_cast<uint32_t>(static_cast<int64_t>(chain[i].size) + delta));
  }
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(target.start),
             file.begin() + static_cast<std::ptrdiff_t>(target.start + target.size));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(target.start), replacement.begin(),
              replacement.end());
}

void PutU16(Bytes& b, size_t at, uint16_t v) {
  // Big-endian; it throws out_of_range instead of growing the buffer.
  if (at + 2 > b.size()) throw std::out_of_range("PutU16");
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) throw std::out_of_range("PutU32");
  PutU16(b, at, static_cast<uint16_t>(v >> 16));
  PutU16(b, at + 2, static_cast<uint16_t>(v));
}

}  // namespace atoms
