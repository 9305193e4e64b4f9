/*
 * Builds sound and movie resources for the manifest. BuildSound loads a WAV through SDL, keeps
 * unsigned 8-bit samples as they are, converts anything else to 16-bit big-endian, and wraps the
 * samples in the engine's sound chunk layout. BuildMovie splits a QuickTime file into its moov and
 * mdat atoms, lets "tracks" entries patch track headers inside the moov, and adds both parts. The
 * mdat becomes a resource, or loose archive data when it is too large for one. The moov's chunk
 * offsets still point into the source file, so PlaceMovies runs once the archive layout is known
 * and shifts them by the distance each mdat moved.
 */
#include "tools/build_media.h"

#include <SDL_audio.h>
#include <SDL_rwops.h>

#include <algorithm>
#include <cstring>

#include "audio/audio.h"
#include "base/bytes.h"
#include "base/file_io.h"
#include "prepare/movie_atoms.h"

namespace varrok::build {
namespace {

using port::StoreU16BE;
using port::StoreU32BE;

// Sample data a tWAV can hold: the resource limit less its headers.
constexpr size_t kSoundHeaderBytes = 12 + 8 + 20;
constexpr uint32_t kMaxSoundRate = 0xFFFF;  // the Data chunk's rate is 16-bit

// A WAV file's samples, interleaved: unsigned 8-bit as they are, anything else as 16-bit
// big-endian.
struct PcmSound {
  uint32_t rate = 0;
  uint8_t channels = 0;
  uint8_t bits = 16;
  std::vector<uint8_t> data;
};

// On failure it sets *error and returns nothing; error is dereferenced without a check, so it must
// not be null.
std::optional<PcmSound> LoadWav(const std::string& path, std::string* error) {
  std::string why;
  std::optional<port::WavData> wav = port::ReadWav(SDL_RWFromFile(path.c_str(), "rb"), &why);
  if (!wav) {
    *error = path + ": " + why;
    return std::nullopt;
  }
  const SDL_AudioSpec& spec = wav->spec;
  // Only the channel count and rate are checked here; the sample format is handled below.
  if (spec.channels < 1 || spec.channels > 2 || spec.freq < 1 ||
      static_cast<uint32_t>(spec.freq) > kMaxSoundRate) {
    *error = path + ": a sound is mono or stereo at 1 to 65535 Hz";
    return std::nullopt;
  }
  PcmSound sound{static_cast<uint32_t>(spec.freq), spec.channels, 16, {}};
  // Unsigned 8-bit data has no byte order, so it is kept untouched.
  if (spec.format == AUDIO_U8) {
    sound.bits = 8;
    sound.data = std::move(wav->bytes);
    return sound;
  }
  SDL_AudioCVT cvt;
  // Only the sample format changes, to native-endian signed 16-bit; channels and rate stay the
  // same. cvt.needed is therefore false when the file already has that format.
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels,
                        spec.freq) < 0) {
    *error = path + ": " + SDL_GetError();
    return std::nullopt;
  }
  const size_t length = wav->bytes.size();
  // len_mult is how many times larger the buffer must be during conversion. The product is checked
  // before resizing, so an oversized file fails instead of allocating.
  if (static_cast<uint64_t>(length) * std::max(cvt.len_mult, 1) > port::kMaxConversionBytes) {
    *error = path + ": sound too long";
    return std::nullopt;
  }
  std::vector<uint8_t>& work = wav->bytes;
  // SDL converts in place, so the buffer is grown to the source length times len_mult while
  // cvt.len keeps the source length.
  work.resize(length * static_cast<size_t>(std::max(cvt.len_mult, 1)));
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    *error = path + ": " + SDL_GetError();
    return std::nullopt;
  }
  // After a conversion the result length is len_cvt; without one it is the source length.
  const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
  port::ByteWriter bigEndian;
  // Each native 16-bit sample is rewritten big-endian, and an odd final byte is dropped.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    int16_t sample = 0;
    std::memcpy(&sample, work.data() + i, 2);
    bigEndian.U16BE(static_cast<uint16_t>(sample));
  }
  sound.data = bigEndian.Take();
  return sound;
}

// The engine's sound resource: "VRRK", its size, "WAVE", then one "Data" chunk of PCM.
std::vector<uint8_t> EncodeSound(const PcmSound& sound) {
  // The size written at offset 4 is zero for now and is patched at the end with the total length.
  port::ByteWriter w;
  w.Text("VRRK");
  w.U32BE(0);
  w.Text("WAVE");
  w.Text("Data");
  // The chunk length counts the 20 header bytes written next plus the samples: 1000 bytes of
  // samples give 1020.
  w.U32BE(static_cast<uint32_t>(20 + sound.data.size()));
  w.U16BE(static_cast<uint16_t>(sound.rate));
  const size_t frameBytes = size_t{sound.channels} * (sound.bits / 8);
  // The frame count divides by the frame size: stereo 16-bit frames are 4 bytes, so 1000 bytes
  // make 250 frames. LoadWav accepts only one or two channels, so frameBytes is not zero.
  w.U32BE(static_cast<uint32_t>(sound.data.size() / frameBytes));
  w.U8(sound.bits);
  w.U8(sound.channels);
  w.U16BE(0);  // PCM
  w.Zeros(10);
  w.Bytes(sound.data);
  if (sound.data.size() % 2 != 0) w.U8(0);  // chunks are padded to an even length
  std::vector<uint8_t> bytes = w.Take();
  // The length of the whole resource, padding byte included.
  StoreU32BE(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// A top-level atom of a movie file.
struct TopAtom {
  size_t offset = 0;
  size_t size = 0;
};

// The moov and mdat atoms at the top level of a QuickTime file (32-bit sizes only: a file
// that needs 64-bit sizes is far past what a resource holds).
bool FindTopAtoms(std::span<const uint8_t> file, TopAtom& moov, TopAtom& mdat) {
  // Walks the top-level atoms by their sizes and keeps the first moov and the first mdat.
  bool haveMoov = false;
  bool haveMdat = false;
  port::ByteReader r(file);
  while (r.Remaining() >= 8) {
    const size_t at = r.Position();
    const uint32_t size = r.U32BE();
    const uint32_t type = r.U32BE();
    // A size below 8 or one that runs past the end stops the walk and refuses the file. This also
    // keeps Skip inside the file.
    if (size < 8 || size > file.size() - at) return false;
    if (type == port::FourCC("moov") && !haveMoov) {
      moov = {at, size};
      haveMoov = true;
    } else if (type == port::FourCC("mdat") && !haveMdat) {
      mdat = {at, size};
      haveMdat = true;
    }
    r.Skip(size - 8);
  }
  return haveMoov && haveMdat;
}

// Where the track header and the video media header of each trak lie, in file order.
struct TrackHeaders {
  std::optional<port::Atom> tkhd;
  std::optional<port::Atom> vmhd;
};

// Each tkhd or vmhd found is attached to the last trak seen; any that come before the first trak
// are dropped.
std::vector<TrackHeaders> FindTrackHeaders(std::span<const uint8_t> moov) {
  std::vector<TrackHeaders> tracks;
  port::WalkAtoms(moov, [&](const port::Atom& atom) {
    if (atom.type == port::FourCC("trak")) tracks.emplace_back();
    if (tracks.empty()) return;
    if (atom.type == port::FourCC("tkhd")) tracks.back().tkhd = atom;
    if (atom.type == port::FourCC("vmhd")) tracks.back().vmhd = atom;
  });
  return tracks;
}

// Reads one entry of a movie's "tracks" and applies it.
bool PlaceTrack(Entry& e, std::vector<uint8_t>& moov) {
  // Reads the optional "at", "layer" and "transparent" keys into a TrackPlacement and lets
  // PlaceVideoTrack patch moov. Keys left out leave those header fields untouched.
  if (!e.CheckKeys({"track", "at", "layer", "transparent"})) return false;
  std::optional<uint32_t> number = e.Unsigned("track", 0xFFFF, std::nullopt);
  if (!number) return false;
  TrackPlacement placement;
  if (e.Has("at")) {
    std::optional<Point16> at = PointFrom(e.At("at"));
    if (!at) return e.Fail("\"at\" must be [x, y]");
    placement.at = std::pair{at->x, at->y};
  }
  if (e.Has("layer")) {
    std::optional<int32_t> layer = e.Signed("layer", kMinInt16, kMaxInt16, std::nullopt);
    if (!layer) return false;
    placement.layer = static_cast<int16_t>(*layer);
  }
  if (e.Has("transparent")) {
    std::optional<std::string> text = e.Text("transparent", std::nullopt);
    if (!text) return false;
    // Exactly "#" followed by six hex digits: "#00ff80" yields 0x00, 0xFF, 0x80, while "#0f8" is
    // refused.
    std::optional<std::vector<uint8_t>> rgb = text->size() == 7 && (*text)[0] == '#'
                                                  ? HexBytes(std::string_view(*text).substr(1))
                                                  : std::nullopt;
    if (!rgb) return e.Fail("\"transparent\" must be \"#rrggbb\"");
    placement.transparent = std::array<uint8_t, 3>{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  std::string error;
  if (!PlaceVideoTrack(moov, *number, placement, &error)) return e.Fail(error);
  return true;
}

}  // namespace

// Copies the two atoms out of the file and records where mdat began; PlaceMovies later subtracts
// that position.
std::optional<MovieParts> SplitMovieFile(std::span<const uint8_t> file, std::string* error) {
  TopAtom moovAt;
  TopAtom mdatAt;
  if (!FindTopAtoms(file, moovAt, mdatAt)) {
    *error = "is not a QuickTime movie with a moov and an mdat atom";
    return std::nullopt;
  }
  MovieParts parts;
  const auto moov = file.subspan(moovAt.offset, moovAt.size);
  const auto mdat = file.subspan(mdatAt.offset, mdatAt.size);
  parts.moov.assign(moov.begin(), moov.end());
  parts.mdat.assign(mdat.begin(), mdat.end());
  parts.mdatOffset = mdatAt.offset;
  const std::optional<std::vector<port::ChunkTable>> tables = port::ChunkTables(parts.moov);
  size_t offsets = 0;
  if (tables) {
    for (const port::ChunkTable& table : *tables)
      offsets += table.count;
  }
  // A movie with no chunk offsets, or whose tables cannot be read, is refused. That makes the
  // dereference of tables below valid.
  if (offsets == 0) {
    *error = "has no chunk offsets";
    return std::nullopt;
  }
  // Every chunk must lie within the mdat atom, because only that atom is carried into the archive.
  for (const port::ChunkTable& table : *tables) {
    for (size_t i = 0; i < table.count; ++i) {
      const uint64_t at = port::ChunkOffset(parts.moov, table, i);
      if (at < mdatAt.offset || at >= mdatAt.offset + mdatAt.size) {
        *error = "has chunks outside its mdat atom";
        return std::nullopt;
      }
    }
  }
  return parts;
}

// The delta is the new mdat position minus the old one. A negative delta is passed as its unsigned
// two's-complement value. When the tables cannot be read, moov is left unchanged.
void MoveChunkOffsets(std::vector<uint8_t>& moov, int64_t delta) {
  const std::optional<std::vector<port::ChunkTable>> tables = port::ChunkTables(moov);
  if (tables) port::ShiftChunkOffsets(moov, *tables, static_cast<uint64_t>(delta));
}

// Tracks are numbered from 1, in the order of their trak atoms.
bool PlaceVideoTrack(std::vector<uint8_t>& moov, size_t track, const TrackPlacement& placement,
                     std::string* error) {
  const std::vector<TrackHeaders> tracks = FindTrackHeaders(moov);
  if (track < 1 || track > tracks.size() || !tracks[track - 1].tkhd) {
    *error = "the movie has no track " + std::to_string(track);
    return false;
  }
  // Offsets in a version 0 track header, from the atom's start: the layer after the times,
  // the id and the duration; the matrix's translation (16.16 fixed) further on.
  constexpr size_t kLayer = 8 + 32;
  constexpr size_t kMatrixX = 8 + 64;
  constexpr size_t kHeaderSize = 8 + 84;
  const port::Atom& tkhd = *tracks[track - 1].tkhd;
  uint8_t* header = moov.data() + tkhd.offset;
  // header[8] is the version byte after the 8-byte atom header. Only version 0 has the layout of
  // the offsets above, and the size check keeps every write inside the atom.
  if (tkhd.size < kHeaderSize || header[8] != 0) {
    *error = "track " + std::to_string(track) + " has no version 0 track header";
    return false;
  }
  const std::optional<port::Atom>& vmhd = tracks[track - 1].vmhd;
  constexpr size_t kMediaHeaderSize = 8 + 12;
  if (placement.transparent && (!vmhd || vmhd->size < kMediaHeaderSize)) {
    *error = "track " + std::to_string(track) + " is not a video track";
    return false;
  }
  if (placement.at) {
    // The translation is 16.16 fixed point, so the whole number goes into the high 16 bits: x = 5
    // is written as 0x00050000. For x = -1 the cast gives 0xFFFFFFFF and the shift gives
    // 0xFFFF0000, which keeps the sign.
    StoreU32BE(header + kMatrixX, static_cast<uint32_t>(placement.at->first) << 16);
    StoreU32BE(header + kMatrixX + 4, static_cast<uint32_t>(placement.at->second) << 16);
  }
  if (placement.layer) StoreU16BE(header + kLayer, static_cast<uint16_t>(*placement.layer));
  if (placement.transparent) {
    constexpr uint16_t kTransparentMode = 0x24;
    // media skips the vmhd atom header. After the version and flags, the graphics mode sits at
    // offset 4, followed by three 16-bit colour words.
    uint8_t* media = moov.data() + vmhd->offset + 8;
    StoreU16BE(media + 4, kTransparentMode);
    for (size_t c = 0; c < 3; ++c) {
      const uint8_t v = (*placement.transparent)[c];
      // Each 8-bit channel is widened to 16 bits by repeating it: 0x80 becomes 0x8080.
      StoreU16BE(media + 6 + 2 * c, static_cast<uint16_t>(v << 8 | v));
    }
  }
  return true;
}

bool BuildSound(Entry& e, BuildContext&) {
  if (!e.CheckKeys({"id", "name", "flags", "wav"})) return false;
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  std::optional<std::string> path = id ? e.Path("wav") : std::nullopt;
  if (!path) return false;
  std::string error;
  std::optional<PcmSound> sound = LoadWav(*path, &error);
  if (!sound) return e.Fail(error);
  // The samples must leave room for the headers and one byte more, which covers the padding that
  // EncodeSound adds to an odd length.
  if (sound->data.size() > kMaxResourceSize - kSoundHeaderBytes - 1) {
    return e.Fail(*path + " is longer than a sound resource holds (" +
                  std::to_string(kMaxResourceSize - kSoundHeaderBytes - 1) + " bytes of samples)");
  }
  return e.Add(kTagSound, static_cast<uint16_t>(*id), EncodeSound(*sound));
}

// Track placements patch moov before it is added, so the archive holds the patched headers, with
// offsets still pointing into the source file until PlaceMovies runs.
bool BuildMovie(Entry& e, BuildContext& context) {
  if (!e.CheckKeys({"id", "name", "flags", "file", "tracks"})) return false;
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  std::optional<std::string> path = id ? e.Path("file") : std::nullopt;
  if (!path) return false;
  std::optional<std::vector<uint8_t>> file = port::ReadFile(port::PathFromUtf8(*path));
  if (!file) return e.Fail("cannot read " + *path);
  std::string error;
  std::optional<MovieParts> parts = SplitMovieFile(*file, &error);
  if (!parts) return e.Fail(*path + " " + error);
  if (e.Has("tracks")) {
    const json& list = e.At("tracks");
    if (!list.is_array()) return e.Fail("\"tracks\" must be a list");
    for (size_t i = 0; i < list.size(); ++i) {
      Entry track(list[i], e.WhereText() + ".tracks[" + std::to_string(i) + "]", context);
      if (!PlaceTrack(track, parts->moov)) return false;
    }
  }
  const auto movieId = static_cast<uint16_t>(*id);
  if (!e.Add(kTagMovie, movieId, std::move(parts->moov))) return false;
  if (parts->mdat.size() > kMaxResourceSize) {
    // As on the disc: media data larger than a resource lies in the archive outside any
    // resource, where the preparation finds it by its atom header.
    const size_t handle = context.writer.AddLooseData(std::move(parts->mdat));
    context.movies.push_back({movieId, parts->mdatOffset, handle});
    return true;
  }
  // The mdat is added under the movie's id without going through Entry::Add, so the duplicate
  // check is made here and no name or flags are given.
  if (context.writer.Contains(kTagMovieData, movieId)) {
    return e.Fail("a second MDAT " + std::to_string(movieId));
  }
  context.writer.Add(kTagMovieData, movieId, std::move(parts->mdat));
  // Both branches record the movie, so PlaceMovies can fix its offsets once the layout exists.
  context.movies.push_back({movieId, parts->mdatOffset, std::nullopt});
  return true;
}

// Runs after every resource has been added and the writer knows its layout. Example: an mdat at
// 1000 in its source file and at 50000 in the archive shifts every chunk offset by 49000.
bool PlaceMovies(BuildContext& context) {
  // Rewriting offsets keeps every size, so the layout read before the rewrite still holds
  // after it, unless the new bytes start or stop sharing data with another resource: checked.
  for (const BuildContext::PendingMovie& movie : context.movies) {
    auto mdatOffset = [&] {
      return movie.looseData ? context.writer.LooseDataOffset(*movie.looseData)
                             : context.writer.DataOffset(kTagMovieData, movie.id);
    };
    const std::optional<uint32_t> mdatAt = mdatOffset();
    std::optional<std::vector<uint8_t>> moov = context.writer.Data(kTagMovie, movie.id);
    if (!mdatAt || !moov) {
      context.error = "movie " + std::to_string(movie.id) + " cannot be placed";
      return false;
    }
    MoveChunkOffsets(*moov,
                     static_cast<int64_t>(*mdatAt) - static_cast<int64_t>(movie.sourceMdatOffset));
    // The resource is there (Data found it), so the replacement cannot fail.
    (void)context.writer.Replace(kTagMovie, movie.id, std::move(*moov));
    // Compares with the position read before the replacement. A difference means the rewrite
    // changed the layout, so the offsets just written would be wrong.
    if (mdatOffset() != mdatAt) {
      context.error = "movie " + std::to_string(movie.id) + " moved while it was placed";
      return false;
    }
  }
  return true;
}

}  // namespace varrok::build
