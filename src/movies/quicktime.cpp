#include "movies/quicktime.h"

#include <algorithm>
#include <limits>

#include "base/bytes.h"

namespace qtshim {
namespace {

using port::ByteReader;
using port::FourCC;

// Field offsets inside atom payloads (version-0 layouts).
constexpr size_t kTkhdMinPayload = 84;  // through the height field
constexpr size_t kTkhdTrackId = 12;
constexpr size_t kTkhdLayer = 32;
constexpr size_t kTkhdMatrixTx = 64;
constexpr size_t kTkhdMatrixTy = 68;
constexpr size_t kTkhdWidth = 76;
constexpr size_t kTkhdHeight = 80;
constexpr size_t kHandlerMinPayload = 12;
constexpr size_t kHdlrSubtype = 8;
constexpr size_t kVmhdGraphicsMode = 4;
constexpr uint16_t kGraphicsModeTransparent = 0x0024;
constexpr size_t kTimeScaleMinPayload = 20;  // mvhd and mdhd
constexpr size_t kHeaderTimeScale = 12;
constexpr size_t kElstMinPayload = 20;  // through the first entry
constexpr size_t kTableCount = 4;
constexpr size_t kTableEntries = 8;
constexpr size_t kStszMinPayload = 12;
constexpr uint32_t kEmptyEdit = 0xFFFFFFFF;  // media time -1

// stsd entry layout (offsets from the entry's start).
constexpr size_t kDescMinSize = 16;
constexpr size_t kDescFourCC = 4;
constexpr size_t kDescMinVideo = 86;  // through the colour-table id
constexpr size_t kDescWidth = 32;
constexpr size_t kDescDepth = 82;
constexpr size_t kDescMinCtab = 94;
constexpr size_t kDescCtabSize = 92;
constexpr size_t kCtabEntrySize = 8;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr size_t kPaletteSize = 256;

// A reader placed at `at` inside bytes; reads past the end give 0 and fail.
ByteReader ReaderAt(std::span<const uint8_t> bytes, size_t at) {
  ByteReader r(bytes);
  r.Skip(at);
  return r;
}

uint32_t U32At(std::span<const uint8_t> bytes, size_t at) {
  return ReaderAt(bytes, at).U32BE();
}

uint16_t U16At(std::span<const uint8_t> bytes, size_t at) {
  return ReaderAt(bytes, at).U16BE();
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  return a != 0 && b > std::numeric_limits<uint64_t>::max() / a
             ? std::numeric_limits<uint64_t>::max()
             : a * b;
}

// Both are never negative: a crafted file's times stop at the largest value instead of
// wrapping into the past.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  return b > std::numeric_limits<int64_t>::max() - a ? std::numeric_limits<int64_t>::max() : a + b;
}

int64_t ToTicks(uint64_t units, uint32_t scale) {
  // Split so that units * 600 cannot overflow for any 64-bit value; saturate the rest.
  const uint64_t whole = units / scale;
  const uint64_t part = (units % scale) * kTicksPerSecond / scale;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  if (whole > (kMax - part) / kTicksPerSecond) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(whole * kTicksPerSecond + part);
}

const Atom* Find(const std::vector<Atom>& atoms, uint32_t type) {
  for (const Atom& a : atoms) {
    if (a.type == type) return &a;
  }
  return nullptr;
}

bool IsVideoHandler(const Atom& hdlr) {
  return hdlr.payload.size() >= kHandlerMinPayload &&
         U32At(hdlr.payload, kHdlrSubtype) == FourCC("vide");
}

void ScanTrak(std::span<const uint8_t> trak, TrackSummary& t) {
  for (const Atom& a : WalkAtoms(trak)) {
    if (a.type == FourCC("tkhd") && a.payload.size() >= kTkhdMinPayload) {
      t.trackId = U32At(a.payload, kTkhdTrackId);
      t.layer = static_cast<int16_t>(U16At(a.payload, kTkhdLayer));
      // 16.16 fixed point; C++ division truncates toward zero as wanted.
      t.x = static_cast<int32_t>(U32At(a.payload, kTkhdMatrixTx)) / 65536;
      t.y = static_cast<int32_t>(U32At(a.payload, kTkhdMatrixTy)) / 65536;
      t.enabled = (U32At(a.payload, 0) & 1) != 0;  // bit 0 of the flags after the version
    } else if (a.type == FourCC("mdia")) {
      for (const Atom& m : WalkAtoms(a.payload)) {
        if (m.type == FourCC("hdlr")) {
          t.isVideo = IsVideoHandler(m);
        } else if (m.type == FourCC("minf")) {
          for (const Atom& n : WalkAtoms(m.payload)) {
            if (n.type == FourCC("vmhd") && n.payload.size() >= kHandlerMinPayload) {
              ByteReader r = ReaderAt(n.payload, kVmhdGraphicsMode);
              t.transparent = r.U16BE() == kGraphicsModeTransparent;
              // The op colour's three 16-bit components; their high bytes are the key.
              t.keyRed = static_cast<uint8_t>(r.U16BE() >> 8);
              t.keyGreen = static_cast<uint8_t>(r.U16BE() >> 8);
              t.keyBlue = static_cast<uint8_t>(r.U16BE() >> 8);
            } else if (n.type == FourCC("stbl")) {
              const std::vector<Atom> tables = WalkAtoms(n.payload);
              const Atom* stsd = Find(tables, FourCC("stsd"));
              if (stsd != nullptr && stsd->payload.size() >= kTableEntries) {
                t.descriptionCount = U32At(stsd->payload, kTableCount);
              }
            }
          }
        }
      }
    }
  }
}

// The raw tables of one trak, as read; turned into samples once the trak is accepted.
struct RawTrack {
  int64_t trackId = -1;
  uint32_t tkhdWidth = 0;
  uint32_t tkhdHeight = 0;
  bool isVideo = false;
  uint64_t delay = 0;  // movie time-scale units
  uint32_t mediaTimeScale = 600;
  std::vector<SampleDescription> descriptions;
  std::vector<std::pair<uint32_t, uint32_t>> timeToSample;  // count, delta
  struct ChunkRun {
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
    uint32_t description;
  };
  std::vector<ChunkRun> sampleToChunk;
  uint32_t constantSize = 0;
  uint32_t sampleCount = 0;
  std::vector<uint32_t> sizes;
  std::vector<uint64_t> chunkOffsets;
  bool hasSyncTable = false;
  std::vector<uint32_t> syncSamples;
};

// Entries of a counted table, each read only while it lies wholly inside the atom. The count
// bounds the loop but never an allocation: the atom's length does.
template <typename ReadEntry>
void ReadCountedTable(std::span<const uint8_t> payload, size_t entrySize, ReadEntry read) {
  ByteReader r = ReaderAt(payload, kTableCount);
  const uint32_t count = r.U32BE();
  for (uint32_t i = 0; i < count && r.Has(entrySize); ++i) {
    ByteReader entry(r.Bytes(entrySize));
    read(entry);
  }
}

std::vector<uint32_t> ReadColourTable(std::span<const uint8_t> entry) {
  std::vector<uint32_t> palette(kPaletteSize, kOpaqueBlack);
  ByteReader r = ReaderAt(entry, kDescCtabSize);
  const uint32_t last = r.U16BE();
  for (uint32_t j = 0; j <= last && r.Has(kCtabEntrySize); ++j) {
    // Entries are taken in table order; their own index fields are not trusted.
    r.Skip(2);
    const uint32_t red = r.U16BE() >> 8;
    const uint32_t green = r.U16BE() >> 8;
    const uint32_t blue = r.U16BE() >> 8;
    palette[j % kPaletteSize] = kOpaqueBlack | red << 16 | green << 8 | blue;
  }
  return palette;
}

std::vector<uint32_t> GreyRamp(uint32_t count) {
  std::vector<uint32_t> palette(kPaletteSize, kOpaqueBlack);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t level = 255 - j * 255 / (count - 1);
    palette[j] = kOpaqueBlack | level << 16 | level << 8 | level;
  }
  return palette;
}

SampleDescription ReadDescription(std::span<const uint8_t> entry) {
  SampleDescription d;
  d.fourcc = U32At(entry, kDescFourCC);
  d.codec = CodecFromFourCC(d.fourcc);
  if (entry.size() >= kDescMinVideo) {
    ByteReader size = ReaderAt(entry, kDescWidth);
    d.width = size.U16BE();
    d.height = size.U16BE();
    ByteReader depth = ReaderAt(entry, kDescDepth);
    d.depth = depth.U16BE();
    const uint16_t colourTableId = depth.U16BE();
    if (entry.size() >= kDescMinCtab && colourTableId == 0 && d.depth % 32 <= 8) {
      d.palette = ReadColourTable(entry);
    } else if (d.depth > kGreyDepthFlag && d.depth - kGreyDepthFlag <= 8) {
      // A grey track without a table of its own uses the standard ramp from white to black;
      // without it such a track would decode as black.
      d.palette = GreyRamp(1u << (d.depth - kGreyDepthFlag));
    }
  }
  return d;
}

void ReadDescriptions(std::span<const uint8_t> payload, std::vector<SampleDescription>& out) {
  ByteReader r = ReaderAt(payload, kTableCount);
  const uint32_t count = r.U32BE();
  for (uint32_t i = 0; i < count && r.Has(kDescMinSize); ++i) {
    const uint32_t size = U32At(r.Rest(), 0);
    if (size < kDescMinSize || !r.Has(size)) break;
    out.push_back(ReadDescription(r.Bytes(size)));
  }
}

void ReadSampleTableAtom(const Atom& a, RawTrack& t) {
  const auto p = a.payload;
  if (a.type == FourCC("stsd")) {
    ReadDescriptions(p, t.descriptions);
  } else if (a.type == FourCC("stts")) {
    ReadCountedTable(p, 8, [&](ByteReader& e) {
      const uint32_t count = e.U32BE();
      t.timeToSample.emplace_back(count, e.U32BE());
    });
  } else if (a.type == FourCC("stsc")) {
    ReadCountedTable(p, 12, [&](ByteReader& e) {
      const uint32_t first = e.U32BE();
      const uint32_t samples = e.U32BE();
      t.sampleToChunk.push_back({first, samples, e.U32BE()});
    });
  } else if (a.type == FourCC("stsz")) {
    if (p.size() < kStszMinPayload) return;
    ByteReader r = ReaderAt(p, 4);
    t.constantSize = r.U32BE();
    t.sampleCount = r.U32BE();
    if (t.constantSize == 0 && t.sampleCount != 0) {
      for (uint32_t i = 0; i < t.sampleCount && r.Has(4); ++i)
        t.sizes.push_back(r.U32BE());
    }
  } else if (a.type == FourCC("stco")) {
    ReadCountedTable(p, 4, [&](ByteReader& e) { t.chunkOffsets.push_back(e.U32BE()); });
  } else if (a.type == FourCC("co64")) {
    ReadCountedTable(p, 8, [&](ByteReader& e) {
      const uint64_t high = e.U32BE();
      t.chunkOffsets.push_back(high << 32 | e.U32BE());
    });
  } else if (a.type == FourCC("stss")) {
    t.hasSyncTable = true;
    ReadCountedTable(p, 4, [&](ByteReader& e) { t.syncSamples.push_back(e.U32BE()); });
    std::sort(t.syncSamples.begin(), t.syncSamples.end());
  }
}

RawTrack ReadTrak(std::span<const uint8_t> trak) {
  RawTrack t;
  for (const Atom& a : WalkAtoms(trak)) {
    if (a.type == FourCC("tkhd") && a.payload.size() >= kTkhdMinPayload) {
      t.trackId = U32At(a.payload, kTkhdTrackId);
      t.tkhdWidth = U32At(a.payload, kTkhdWidth) >> 16;
      t.tkhdHeight = U32At(a.payload, kTkhdHeight) >> 16;
    } else if (a.type == FourCC("edts")) {
      const std::vector<Atom> edits = WalkAtoms(a.payload);
      const Atom* elst = Find(edits, FourCC("elst"));
      if (elst != nullptr && elst->payload.size() >= kElstMinPayload) {
        ByteReader r = ReaderAt(elst->payload, kTableCount);
        const uint32_t count = r.U32BE();
        const uint32_t duration = r.U32BE();
        // Only a leading empty edit (media time -1) is honoured: it delays the whole track.
        if (count != 0 && r.U32BE() == kEmptyEdit) t.delay = duration;
      }
    } else if (a.type == FourCC("mdia")) {
      for (const Atom& m : WalkAtoms(a.payload)) {
        if (m.type == FourCC("mdhd") && m.payload.size() >= kTimeScaleMinPayload) {
          t.mediaTimeScale = std::max<uint32_t>(1, U32At(m.payload, kHeaderTimeScale));
        } else if (m.type == FourCC("hdlr")) {
          t.isVideo = IsVideoHandler(m);
        } else if (m.type == FourCC("minf")) {
          for (const Atom& n : WalkAtoms(m.payload)) {
            if (n.type != FourCC("stbl")) continue;
            for (const Atom& s : WalkAtoms(n.payload))
              ReadSampleTableAtom(s, t);
          }
        }
      }
    }
  }
  return t;
}

// The media time of each sample number from the stts runs. Numbers are asked in increasing
// order and may jump, so a chunk of samples that is not kept costs nothing per sample.
class SampleClock {
 public:
  explicit SampleClock(const std::vector<std::pair<uint32_t, uint32_t>>& runs) : runs_(runs) {}

  // Samples past the end of the table keep the time where it stopped.
  uint64_t MediaTime(uint64_t number) {
    for (; run_ < runs_.size(); ++run_) {
      const auto [count, delta] = runs_[run_];
      if (number - first_ < count) return SaturatingAdd(media_, (number - first_) * delta);
      media_ = SaturatingAdd(media_, SaturatingMultiply(count, delta));
      first_ += count;
    }
    return media_;
  }

 private:
  const std::vector<std::pair<uint32_t, uint32_t>>& runs_;
  size_t run_ = 0;
  uint64_t first_ = 0;  // number of the first sample of run_
  uint64_t media_ = 0;  // media time at first_
};

// Turns an accepted trak's tables into samples; nothing when it yields none. The tables may
// claim any number of samples in a few bytes, so only samples the file really holds are kept:
// each has bytes, all of them inside the file, and together they take no more bytes than the
// file has (one track's samples never share bytes). Samples left out are still counted, so
// the times and sync flags of the rest stay those of their own numbers.
std::optional<TrackTable> BuildTable(RawTrack& raw, uint32_t movieTimeScale, size_t fileSize) {
  TrackTable table;
  table.trackId = raw.trackId;
  const uint64_t claimed = raw.sampleCount != 0 ? raw.sampleCount : raw.sizes.size();
  const int64_t delayTicks = ToTicks(raw.delay, movieTimeScale);
  SampleClock clock(raw.timeToSample);

  // The run that applies to a chunk is the one with the greatest first chunk not above it.
  std::vector<RawTrack::ChunkRun> runs = raw.sampleToChunk;
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& a, const auto& b) { return a.firstChunk < b.firstChunk; });

  std::vector<MovieSample>& samples = table.samples;
  uint64_t number = 0;  // of the chunk's first sample, from 0
  uint64_t unheld = fileSize;
  for (size_t c = 0; c < raw.chunkOffsets.size() && number < claimed && unheld > 0; ++c) {
    const uint64_t chunk = c + 1;
    auto it = std::upper_bound(runs.begin(), runs.end(), chunk,
                               [](uint64_t v, const auto& r) { return v < r.firstChunk; });
    if (it == runs.begin()) continue;
    const RawTrack::ChunkRun& run = *std::prev(it);
    const uint16_t description = static_cast<uint16_t>(
        run.description == 0 ? 0 : std::min<uint32_t>(run.description - 1, 0xFFFF));
    const uint64_t inChunk = std::min<uint64_t>(run.samplesPerChunk, claimed - number);
    uint64_t offset = raw.chunkOffsets[c];
    for (uint64_t s = 0; s < inChunk; ++s) {
      const uint64_t k = number + s;
      // Without a constant size, samples past the size table have no bytes: none is kept.
      if (raw.constantSize == 0 && k >= raw.sizes.size()) break;
      const uint32_t size = raw.constantSize != 0 ? raw.constantSize : raw.sizes[k];
      if (size == 0) continue;
      // Offsets only grow within a chunk: once one sample runs past the end, all do.
      if (offset > fileSize || size > fileSize - offset || size > unheld) break;
      MovieSample sample;
      sample.offset = offset;
      sample.size = size;
      sample.time = SaturatingAdd(delayTicks, ToTicks(clock.MediaTime(k), raw.mediaTimeScale));
      sample.description = description < raw.descriptions.size() ? description : 0;
      sample.keyframe =
          !raw.hasSyncTable || (k < std::numeric_limits<uint32_t>::max() &&
                                std::binary_search(raw.syncSamples.begin(), raw.syncSamples.end(),
                                                   static_cast<uint32_t>(k + 1)));
      samples.push_back(sample);
      offset += size;
      unheld -= size;
    }
    number += inChunk;
  }
  if (samples.empty()) return std::nullopt;
  samples.front().keyframe = true;

  table.startTime = delayTicks;
  table.endTime = SaturatingAdd(
      delayTicks,
      ToTicks(clock.MediaTime(std::numeric_limits<uint64_t>::max()), raw.mediaTimeScale));
  table.width = raw.tkhdWidth >= 1 ? raw.tkhdWidth : raw.descriptions.front().width;
  table.height = raw.tkhdHeight >= 1 ? raw.tkhdHeight : raw.descriptions.front().height;
  table.descriptions = std::move(raw.descriptions);
  return table;
}

}  // namespace

std::vector<Atom> WalkAtoms(std::span<const uint8_t> range) {
  std::vector<Atom> atoms;
  ByteReader r(range);
  while (r.Has(8)) {
    const size_t left = r.Remaining();
    uint64_t size = r.U32BE();
    const uint32_t type = r.U32BE();
    size_t header = 8;
    if (size == 1) {
      if (!r.Has(8)) break;
      const uint64_t high = r.U32BE();
      size = high << 32 | r.U32BE();
      header = 16;
      if (size == 0) size = left;
    } else if (size == 0) {
      size = left;
    }
    if (size < header || size > left) break;
    atoms.push_back({type, r.Bytes(static_cast<size_t>(size) - header)});
  }
  return atoms;
}

std::vector<TrackSummary> ScanTracks(std::span<const uint8_t> file) {
  std::vector<TrackSummary> tracks;
  for (const Atom& top : WalkAtoms(file)) {
    if (top.type != FourCC("moov")) continue;
    for (const Atom& a : WalkAtoms(top.payload)) {
      if (a.type != FourCC("trak")) continue;
      ScanTrak(a.payload, tracks.emplace_back());
    }
  }
  return tracks;
}

Codec CodecFromFourCC(uint32_t fourcc) {
  switch (fourcc) {
    case FourCC("cvid"):
      return Codec::Cinepak;
    case FourCC("rle "):
      return Codec::QtRle;
    case FourCC("rpza"):
      return Codec::Rpza;
    case FourCC("smc "):
      return Codec::Smc;
    case FourCC("jpeg"):
      return Codec::Mjpeg;
    default:
      return Codec::None;
  }
}

std::optional<TrackTable> ReadTrackTable(std::span<const uint8_t> file, int64_t wantedTrackId) {
  for (const Atom& top : WalkAtoms(file)) {
    if (top.type != FourCC("moov")) continue;
    const std::vector<Atom> children = WalkAtoms(top.payload);
    uint32_t movieTimeScale = 600;
    if (const Atom* mvhd = Find(children, FourCC("mvhd"));
        mvhd != nullptr && mvhd->payload.size() >= kTimeScaleMinPayload) {
      movieTimeScale = std::max<uint32_t>(1, U32At(mvhd->payload, kHeaderTimeScale));
    }
    for (const Atom& a : children) {
      if (a.type != FourCC("trak")) continue;
      RawTrack raw = ReadTrak(a.payload);
      if (!raw.isVideo || (wantedTrackId != -1 && raw.trackId != wantedTrackId) ||
          raw.descriptions.empty() || raw.chunkOffsets.empty() || raw.sampleToChunk.empty()) {
        continue;
      }
      if (auto table = BuildTable(raw, movieTimeScale, file.size())) return table;
    }
  }
  return std::nullopt;
}

}  // namespace qtshim
