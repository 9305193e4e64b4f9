#include "movies/quicktime.h"

#include <algorithm>
#include <limits>

#include "base/bytes.h"

namespace qtshim {
namespace {

using port::FourCC;
using port::LoadU16BE;
using port::LoadU32BE;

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
constexpr size_t kTableCount = 4;
constexpr size_t kTableEntries = 8;

// stsd entry layout (offsets from the entry's start).
constexpr size_t kDescMinSize = 16;
constexpr size_t kDescFourCC = 4;
constexpr size_t kDescMinVideo = 86;  // through the colour-table id
constexpr size_t kDescWidth = 32;
constexpr size_t kDescHeight = 34;
constexpr size_t kDescDepth = 82;
constexpr size_t kDescCtabId = 84;
constexpr size_t kDescMinCtab = 94;
constexpr size_t kDescCtabSize = 92;
constexpr size_t kDescCtabEntries = 94;
constexpr size_t kCtabEntrySize = 8;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr size_t kPaletteSize = 256;
// Depths above 32 are the grey variants of the depth 32 below them (40 is 8-bit grey).
constexpr uint16_t kGreyDepthFlag = 32;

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
         LoadU32BE(hdlr.payload.data() + kHdlrSubtype) == FourCC("vide");
}

void ScanTrak(std::span<const uint8_t> trak, TrackSummary& t) {
  for (const Atom& a : WalkAtoms(trak)) {
    if (a.type == FourCC("tkhd") && a.payload.size() >= kTkhdMinPayload) {
      const uint8_t* p = a.payload.data();
      t.trackId = LoadU32BE(p + kTkhdTrackId);
      t.layer = static_cast<int16_t>(LoadU16BE(p + kTkhdLayer));
      // 16.16 fixed point; C++ division truncates toward zero as wanted.
      t.x = static_cast<int32_t>(LoadU32BE(p + kTkhdMatrixTx)) / 65536;
      t.y = static_cast<int32_t>(LoadU32BE(p + kTkhdMatrixTy)) / 65536;
      t.enabled = (p[3] & 1) != 0;
    } else if (a.type == FourCC("mdia")) {
      for (const Atom& m : WalkAtoms(a.payload)) {
        if (m.type == FourCC("hdlr")) {
          t.isVideo = IsVideoHandler(m);
        } else if (m.type == FourCC("minf")) {
          for (const Atom& n : WalkAtoms(m.payload)) {
            if (n.type == FourCC("vmhd") && n.payload.size() >= kHandlerMinPayload) {
              const uint8_t* p = n.payload.data();
              t.transparent = LoadU16BE(p + kVmhdGraphicsMode) == kGraphicsModeTransparent;
              t.keyRed = p[6];
              t.keyGreen = p[8];
              t.keyBlue = p[10];
            } else if (n.type == FourCC("stbl")) {
              const std::vector<Atom> tables = WalkAtoms(n.payload);
              const Atom* stsd = Find(tables, FourCC("stsd"));
              if (stsd != nullptr && stsd->payload.size() >= 8) {
                t.descriptionCount = LoadU32BE(stsd->payload.data() + kTableCount);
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
  if (payload.size() < kTableEntries) return;
  const uint32_t count = LoadU32BE(payload.data() + kTableCount);
  size_t at = kTableEntries;
  for (uint32_t i = 0; i < count && entrySize <= payload.size() - at; ++i, at += entrySize) {
    read(payload.data() + at);
  }
}

std::vector<uint32_t> ReadColourTable(std::span<const uint8_t> entry) {
  std::vector<uint32_t> palette(kPaletteSize, kOpaqueBlack);
  const uint32_t last = LoadU16BE(entry.data() + kDescCtabSize);
  size_t at = kDescCtabEntries;
  for (uint32_t j = 0; j <= last && kCtabEntrySize <= entry.size() - at;
       ++j, at += kCtabEntrySize) {
    // Entries are taken in table order; their own index fields are not trusted.
    const uint8_t* e = entry.data() + at;
    palette[j % kPaletteSize] =
        kOpaqueBlack | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[4]) << 8 | e[6];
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

void ReadDescriptions(std::span<const uint8_t> payload, std::vector<SampleDescription>& out) {
  if (payload.size() < kTableEntries) return;
  const uint32_t count = LoadU32BE(payload.data() + kTableCount);
  size_t at = kTableEntries;
  for (uint32_t i = 0; i < count && payload.size() - at >= kDescMinSize; ++i) {
    const uint32_t size = LoadU32BE(payload.data() + at);
    if (size < kDescMinSize || size > payload.size() - at) break;
    const std::span<const uint8_t> entry = payload.subspan(at, size);
    SampleDescription d;
    d.fourcc = LoadU32BE(entry.data() + kDescFourCC);
    d.codec = CodecFromFourCC(d.fourcc);
    if (entry.size() >= kDescMinVideo) {
      d.width = LoadU16BE(entry.data() + kDescWidth);
      d.height = LoadU16BE(entry.data() + kDescHeight);
      d.depth = LoadU16BE(entry.data() + kDescDepth);
    }
    if (entry.size() >= kDescMinCtab && LoadU16BE(entry.data() + kDescCtabId) == 0 &&
        d.depth % 32 <= 8) {
      d.palette = ReadColourTable(entry);
    } else if (d.depth > kGreyDepthFlag && d.depth - kGreyDepthFlag <= 8) {
      // A grey track without a table of its own uses the standard ramp from white to black;
      // without it such a track would decode as black.
      d.palette = GreyRamp(1u << (d.depth - kGreyDepthFlag));
    }
    out.push_back(std::move(d));
    at += size;
  }
}

void ReadSampleTableAtom(const Atom& a, RawTrack& t) {
  const auto p = a.payload;
  if (a.type == FourCC("stsd")) {
    ReadDescriptions(p, t.descriptions);
  } else if (a.type == FourCC("stts")) {
    ReadCountedTable(p, 8, [&](const uint8_t* e) {
      t.timeToSample.emplace_back(LoadU32BE(e), LoadU32BE(e + 4));
    });
  } else if (a.type == FourCC("stsc")) {
    ReadCountedTable(p, 12, [&](const uint8_t* e) {
      t.sampleToChunk.push_back({LoadU32BE(e), LoadU32BE(e + 4), LoadU32BE(e + 8)});
    });
  } else if (a.type == FourCC("stsz")) {
    if (p.size() < 12) return;
    t.constantSize = LoadU32BE(p.data() + 4);
    t.sampleCount = LoadU32BE(p.data() + 8);
    if (t.constantSize == 0 && t.sampleCount != 0) {
      size_t at = 12;
      for (uint32_t i = 0; i < t.sampleCount && 4 <= p.size() - at; ++i, at += 4) {
        t.sizes.push_back(LoadU32BE(p.data() + at));
      }
    }
  } else if (a.type == FourCC("stco")) {
    ReadCountedTable(p, 4, [&](const uint8_t* e) { t.chunkOffsets.push_back(LoadU32BE(e)); });
  } else if (a.type == FourCC("co64")) {
    ReadCountedTable(p, 8, [&](const uint8_t* e) {
      t.chunkOffsets.push_back(static_cast<uint64_t>(LoadU32BE(e)) << 32 | LoadU32BE(e + 4));
    });
  } else if (a.type == FourCC("stss")) {
    t.hasSyncTable = true;
    ReadCountedTable(p, 4, [&](const uint8_t* e) { t.syncSamples.push_back(LoadU32BE(e)); });
    std::sort(t.syncSamples.begin(), t.syncSamples.end());
  }
}

RawTrack ReadTrak(std::span<const uint8_t> trak) {
  RawTrack t;
  for (const Atom& a : WalkAtoms(trak)) {
    if (a.type == FourCC("tkhd") && a.payload.size() >= kTkhdMinPayload) {
      t.trackId = LoadU32BE(a.payload.data() + kTkhdTrackId);
      t.tkhdWidth = LoadU32BE(a.payload.data() + kTkhdWidth) >> 16;
      t.tkhdHeight = LoadU32BE(a.payload.data() + kTkhdHeight) >> 16;
    } else if (a.type == FourCC("edts")) {
      const std::vector<Atom> edits = WalkAtoms(a.payload);
      const Atom* elst = Find(edits, FourCC("elst"));
      if (elst != nullptr && elst->payload.size() >= 20) {
        const uint8_t* p = elst->payload.data();
        // Only a leading empty edit (media time -1) is honoured: it delays the whole track.
        if (LoadU32BE(p + 4) != 0 && LoadU32BE(p + 12) == 0xFFFFFFFF) t.delay = LoadU32BE(p + 8);
      }
    } else if (a.type == FourCC("mdia")) {
      for (const Atom& m : WalkAtoms(a.payload)) {
        if (m.type == FourCC("mdhd") && m.payload.size() >= kTimeScaleMinPayload) {
          t.mediaTimeScale = std::max<uint32_t>(1, LoadU32BE(m.payload.data() + kHeaderTimeScale));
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

// Turns an accepted trak's tables into samples; nothing when it yields none.
std::optional<TrackTable> BuildTable(RawTrack& raw, uint32_t movieTimeScale, size_t fileSize) {
  TrackTable table;
  table.trackId = raw.trackId;
  uint64_t remaining = raw.sampleCount != 0 ? raw.sampleCount : raw.sizes.size();
  // A constant-size table may claim billions of samples in a few bytes; a real track cannot
  // hold more samples than its file has bytes, so that bounds the list.
  remaining = std::min<uint64_t>(remaining, std::max<size_t>(fileSize, 1));

  // The run that applies to a chunk is the one with the greatest first chunk not above it.
  std::vector<RawTrack::ChunkRun> runs = raw.sampleToChunk;
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& a, const auto& b) { return a.firstChunk < b.firstChunk; });

  std::vector<MovieSample>& samples = table.samples;
  uint64_t sampleIndex = 0;
  for (size_t c = 0; c < raw.chunkOffsets.size() && remaining > 0; ++c) {
    const uint64_t chunk = c + 1;
    auto it = std::upper_bound(runs.begin(), runs.end(), chunk,
                               [](uint64_t v, const auto& r) { return v < r.firstChunk; });
    if (it == runs.begin()) continue;
    const RawTrack::ChunkRun& run = *std::prev(it);
    const uint16_t description = static_cast<uint16_t>(
        run.description == 0 ? 0 : std::min<uint32_t>(run.description - 1, 0xFFFF));
    uint64_t offset = raw.chunkOffsets[c];
    for (uint32_t s = 0; s < run.samplesPerChunk && remaining > 0; ++s, --remaining) {
      MovieSample sample;
      sample.offset = offset;
      sample.size = raw.constantSize != 0            ? raw.constantSize
                    : sampleIndex < raw.sizes.size() ? raw.sizes[sampleIndex]
                                                     : 0;
      sample.description = description < raw.descriptions.size() ? description : 0;
      offset += sample.size;
      samples.push_back(sample);
      ++sampleIndex;
    }
  }
  if (samples.empty()) return std::nullopt;

  const int64_t delayTicks = ToTicks(raw.delay, movieTimeScale);
  uint64_t media = 0;
  size_t k = 0;
  for (const auto& [count, delta] : raw.timeToSample) {
    for (uint32_t i = 0; i < count && k < samples.size(); ++i, ++k) {
      samples[k].time = delayTicks + ToTicks(media, raw.mediaTimeScale);
      media += delta;
    }
    if (k == samples.size()) break;
  }
  // Samples past the end of stts keep the time where the table stopped.
  for (; k < samples.size(); ++k)
    samples[k].time = delayTicks + ToTicks(media, raw.mediaTimeScale);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i].keyframe =
        !raw.hasSyncTable || std::binary_search(raw.syncSamples.begin(), raw.syncSamples.end(),
                                                static_cast<uint32_t>(i + 1));
  }
  samples.front().keyframe = true;

  uint64_t totalMedia = 0;
  for (const auto& [count, delta] : raw.timeToSample) {
    totalMedia += static_cast<uint64_t>(count) * delta;
  }
  table.startTime = delayTicks;
  const int64_t mediaTicks = ToTicks(totalMedia, raw.mediaTimeScale);
  table.endTime = mediaTicks > std::numeric_limits<int64_t>::max() - delayTicks
                      ? std::numeric_limits<int64_t>::max()
                      : delayTicks + mediaTicks;
  table.width = raw.tkhdWidth >= 1 ? raw.tkhdWidth : raw.descriptions.front().width;
  table.height = raw.tkhdHeight >= 1 ? raw.tkhdHeight : raw.descriptions.front().height;
  table.descriptions = std::move(raw.descriptions);
  return table;
}

}  // namespace

std::vector<Atom> WalkAtoms(std::span<const uint8_t> range) {
  std::vector<Atom> atoms;
  size_t at = 0;
  while (range.size() - at >= 8) {
    const uint8_t* p = range.data() + at;
    const size_t left = range.size() - at;
    uint64_t size = LoadU32BE(p);
    const uint32_t type = LoadU32BE(p + 4);
    size_t header = 8;
    if (size == 1) {
      if (left < 16) break;
      size = static_cast<uint64_t>(LoadU32BE(p + 8)) << 32 | LoadU32BE(p + 12);
      header = 16;
      if (size == 0) size = left;
    } else if (size == 0) {
      size = left;
    }
    if (size < header || size > left) break;
    atoms.push_back({type, range.subspan(at + header, static_cast<size_t>(size) - header)});
    at += static_cast<size_t>(size);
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
      movieTimeScale = std::max<uint32_t>(1, LoadU32BE(mvhd->payload.data() + kHeaderTimeScale));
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
