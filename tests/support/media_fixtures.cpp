/*
 * Builds test media by running ffmpeg as a child process: a synthetic sample signal, raw
 * little-endian sample files, QuickTime movies with chosen codecs, and audio decoded back to
 * 16-bit samples. Movie bytes are split into their top-level moov and mdat atoms, and the
 * chunk-offset tables inside moov are located. DiscArchive uses these to pack movies into an
 * archive and rewrite those offsets to where the media data lands. Sound resources are assembled
 * byte by byte in a big-endian chunked layout.
 */
#include "support/media_fixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/bytes.h"
#include "base/file_io.h"
#include "formats/write/archive_writer.h"
#include "platform/process.h"

namespace testing_support {
namespace {

constexpr uint32_t kTagMovie = 0x744D4F56;  // tMOV

// Reads a big-endian 32-bit value at byte offset at, so the caller must ensure four bytes remain.
uint32_t Load32(std::span<const uint8_t> b, size_t at) {
  return port::LoadU32BE(&b[at]);
}

// Writes v most significant byte first into four existing bytes starting at at.
void Store32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Walks atoms between pos and end, each with an 8-byte header of big-endian size and type. It
// descends into the listed containers, and for each stco or co64 table it records where every
// chunk offset lies in moov and whether it is 4 or 8 bytes wide.
void CollectEntries(std::span<const uint8_t> moov, size_t pos, size_t end,
                    std::vector<ChunkEntry>& out) {
  static const uint32_t containers[] = {port::FourCC("moov"), port::FourCC("trak"),
                                        port::FourCC("mdia"), port::FourCC("minf"),
                                        port::FourCC("stbl")};
  // Comparing end - pos cannot wrap, since each step adds at most end - pos to pos.
  while (end - pos >= 8) {
    const size_t size = Load32(moov, pos);
    const uint32_t type = Load32(moov, pos + 4);
    // A size below the header or past the enclosing atom stops this level, keeping what was
    // already collected.
    if (size < 8 || size > end - pos) return;
    if (std::find(std::begin(containers), std::end(containers), type) != std::end(containers)) {
      CollectEntries(moov, pos + 8, pos + size, out);
    } else if (type == port::FourCC("stco") || type == port::FourCC("co64")) {
      const size_t width = type == port::FourCC("stco") ? 4 : 8;
      // The count follows the header and four bytes of version and flags, so the entries start at
      // pos + 16.
      const size_t count = Load32(moov, pos + 12);
      for (size_t i = 0; i < count; ++i)
        out.push_back({pos + 16 + i * width, width});
    }
    pos += size;
  }
}

}  // namespace

// Allows ten minutes before the child is killed, and a child that did not exit normally reports
// -1, so callers treat any nonzero result as failure.
int RunTool(const std::vector<std::string>& argv) {
  port::ProgramOptions options;
  options.wait = std::chrono::minutes(10);
  options.killAtDeadline = true;
  const port::ProgramRun run = port::RunProgram(argv, options);
  return run.exited ? run.exitCode : -1;
}

// Interleaves frames times channels samples from two sine waves per channel, each channel with its
// own frequency and phase. The peak of (0.55 + 0.4) times 32000 is 30400, which stays inside
// int16.
std::vector<int16_t> TestSignal(size_t frames, unsigned channels) {
  std::vector<int16_t> samples;
  samples.reserve(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i);
      const double v = 0.55 * std::sin(t * (0.05 + 0.03 * c)) + 0.4 * std::sin(t * 0.71 + c);
      samples.push_back(static_cast<int16_t>(std::lround(v * 32000.0)));
    }
  }
  // The extremes, to see that they survive each conversion.
  if (samples.size() >= 2) {
    samples[0] = -32768;
    samples[1] = 32767;
  }
  return samples;
}

// Each sample becomes two bytes, low byte first: -2, which is 0xFFFE, gives FE then FF.
std::vector<uint8_t> RawS16(std::span<const int16_t> samples) {
  std::vector<uint8_t> raw;
  raw.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    raw.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    raw.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return raw;
}

// One ffmpeg run makes every movie. Input 0 is the generated test pattern, and each spec with
// audio adds a raw input. Each output maps the video plus, when the spec has audio, the next raw
// input in order. The result lists movie bytes in spec order, or nothing if writing, the tool or
// reading fails.
std::optional<std::vector<std::vector<uint8_t>>> MakeMovies(const std::filesystem::path& workDir,
                                                            std::span<const MovieSpec> specs,
                                                            const VideoSource& video) {
  char source[128];
  std::snprintf(source, sizeof source, "testsrc=size=%s:rate=%d:duration=%g", video.size.c_str(),
                video.rate, video.seconds);
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error",
                                   "-f",     "lavfi",    "-i", source};
  std::vector<std::string> outputs;
  // Raw inputs start at 1, after the test pattern, and only specs with audio advance it, matching
  // the order the inputs were added.
  int input = 1;
  for (size_t i = 0; i < specs.size(); ++i) {
    const MovieSpec& spec = specs[i];
    const std::string stem = (workDir / ("movie" + std::to_string(i))).string();
    outputs.push_back(stem + ".mov");
    // A spec without audio still gets an output name but no raw input.
    if (spec.audioCodec.empty()) continue;
    if (!port::WriteFile(port::PathFromUtf8(stem + ".raw"), spec.raw)) return std::nullopt;
    argv.insert(argv.end(), {"-f", spec.rawFormat, "-ar", std::to_string(spec.rate), "-ac",
                             std::to_string(spec.channels), "-i", stem + ".raw"});
  }
  for (size_t i = 0; i < specs.size(); ++i) {
    const MovieSpec& spec = specs[i];
    argv.insert(argv.end(), {"-map", "0:v", "-c:v", spec.videoCodec});
    if (!spec.audioCodec.empty()) {
      argv.insert(argv.end(), {"-map", std::to_string(input++) + ":a", "-c:a", spec.audioCodec});
    }
    argv.insert(argv.end(), {"-fflags", "+bitexact", "-f", "mov", "-y", outputs[i]});
  }
  if (RunTool(argv) != 0) return std::nullopt;
  std::vector<std::vector<uint8_t>> movies;
  for (const std::string& output : outputs) {
    auto bytes = port::ReadFile(port::PathFromUtf8(output));
    if (!bytes) return std::nullopt;
    movies.push_back(std::move(*bytes));
  }
  return movies;
}

// A missing file yields no samples, and an odd final byte is ignored.
std::vector<int16_t> ReadS16(const std::filesystem::path& path) {
  std::vector<int16_t> samples;
  auto bytes = port::ReadFile(path);
  if (!bytes) return samples;
  for (size_t i = 0; i + 1 < bytes->size(); i += 2)
    samples.push_back(static_cast<int16_t>((*bytes)[i] | (*bytes)[i + 1] << 8));
  return samples;
}

// Maps the audio of input i into a raw s16le file in workDir named after that input. Only a tool
// failure returns nothing, while an unreadable output gives an empty sample list.
std::optional<std::vector<std::vector<int16_t>>> DecodeAudio(
    const std::filesystem::path& workDir, std::span<const std::filesystem::path> files) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
  for (const auto& file : files)
    argv.insert(argv.end(), {"-i", file.string()});
  std::vector<std::filesystem::path> outputs;
  for (size_t i = 0; i < files.size(); ++i) {
    outputs.push_back(workDir / (files[i].filename().string() + ".decoded.raw"));
    argv.insert(argv.end(), {"-map", std::to_string(i) + ":a", "-f", "s16le", "-acodec",
                             "pcm_s16le", "-y", outputs.back().string()});
  }
  if (RunTool(argv) != 0) return std::nullopt;
  std::vector<std::vector<int16_t>> decoded;
  for (const auto& output : outputs)
    decoded.push_back(ReadS16(output));
  return decoded;
}

// Walks the top-level atoms and keeps copies of moov and mdat with their headers, plus mdat's file
// offset, which Build subtracts from each chunk offset. Any malformed size rejects the file, both
// atoms must appear, and a later duplicate replaces an earlier one.
std::optional<MovieAtoms> SplitMovie(std::span<const uint8_t> file) {
  MovieAtoms atoms;
  bool moov = false;
  bool mdat = false;
  size_t pos = 0;
  while (file.size() - pos >= 8) {
    const size_t size = Load32(file, pos);
    if (size < 8 || size > file.size() - pos) return std::nullopt;
    const uint32_t type = Load32(file, pos + 4);
    const auto atom = file.subspan(pos, size);
    if (type == port::FourCC("moov")) {
      atoms.moov.assign(atom.begin(), atom.end());
      moov = true;
    } else if (type == port::FourCC("mdat")) {
      atoms.mdat.assign(atom.begin(), atom.end());
      atoms.mdatOffset = pos;
      mdat = true;
    }
    pos += size;
  }
  if (!moov || !mdat) return std::nullopt;
  return atoms;
}

// Starts at moov's own header, which is in the container list, so each entry's position is
// relative to the start of the moov copy.
std::vector<ChunkEntry> ChunkEntries(std::span<const uint8_t> moov) {
  std::vector<ChunkEntry> entries;
  CollectEntries(moov, 0, moov.size(), entries);
  return entries;
}

// Lays out "VRRK", a size patched at the end, "WAVE", any extra chunks, then a "Data" chunk. The
// default chunk size counts the fields after it, 2 + 4 + 1 + 1 + 2 + 10 = 20, plus the data,
// without the pad byte.
std::vector<uint8_t> SoundResource(const SoundSpec& spec) {
  port::ByteWriter w;
  w.Text("VRRK");
  w.U32BE(0);
  w.Text("WAVE");
  for (const auto& chunk : spec.chunksBefore)
    w.Bytes(chunk);
  w.Text("Data");
  w.U32BE(spec.chunkSize.value_or(static_cast<uint32_t>(20 + spec.data.size())));
  w.U16BE(spec.rate);
  w.U32BE(spec.sampleCount);
  w.U8(spec.bits);
  w.U8(spec.channels);
  w.U16BE(spec.encoding);
  w.Zeros(10);
  w.Bytes(spec.data);
  if (spec.data.size() % 2) w.U8(0);
  std::vector<uint8_t> bytes = w.Take();
  // The total length, pad included, goes into bytes 4 to 7, right after "VRRK".
  Store32(bytes, 4, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

void DiscArchive::AddMovie(uint16_t id, const MovieAtoms& movie, uint32_t mdatType) {
  movies_.push_back({id, movie, mdatType});
}

void DiscArchive::Add(uint32_t type, uint16_t id, std::vector<uint8_t> data) {
  others_.push_back({{type, id}, std::move(data)});
}

// Pass 0 builds the archive only to learn where each mdat lands. Each chunk offset then loses
// mdat's file offset and gains its archive offset, and pass 1 builds with the patched moov copies.
// For example, offset 100 with mdat at 40 in the movie and 5000 in the archive becomes 5060.
std::optional<std::vector<uint8_t>> DiscArchive::Build() const {
  // Sizes do not change when offsets are rewritten, so the second build lays the resources out
  // where the first one did.
  std::vector<std::vector<uint8_t>> moovs;
  for (const Movie& movie : movies_)
    moovs.push_back(movie.atoms.moov);
  for (int pass = 0; pass < 2; ++pass) {
    varrok::ArchiveWriter writer;
    for (const auto& [key, data] : others_)
      writer.Add(key.first, key.second, data);
    for (size_t i = 0; i < movies_.size(); ++i) {
      writer.Add(kTagMovie, movies_[i].id, moovs[i]);
      // Media data too large for a resource lies outside any, as on the disc.
      if (movies_[i].atoms.mdat.size() > varrok::kMaxResourceSize) {
        writer.AddLooseData(movies_[i].atoms.mdat);
      } else {
        writer.Add(movies_[i].mdatType, movies_[i].id, movies_[i].atoms.mdat);
      }
    }
    std::optional<std::vector<uint8_t>> bytes = writer.Build();
    if (!bytes || pass == 1) return bytes;
    for (size_t i = 0; i < movies_.size(); ++i) {
      const auto& mdat = movies_[i].atoms.mdat;
      // The mdat is found by its bytes, so the first matching run in the archive is taken.
      auto at = std::search(bytes->begin(), bytes->end(), mdat.begin(), mdat.end());
      if (at == bytes->end()) return std::nullopt;
      const auto archiveOffset = static_cast<uint32_t>(at - bytes->begin());
      const auto fileOffset = static_cast<uint32_t>(movies_[i].atoms.mdatOffset);
      for (const ChunkEntry& entry : ChunkEntries(moovs[i])) {
        if (entry.width != 4) return std::nullopt;  // ffmpeg writes co64 only past 4 GiB
        Store32(moovs[i], entry.at, Load32(moovs[i], entry.at) - fileOffset + archiveOffset);
      }
    }
  }
  return std::nullopt;
}

}  // namespace testing_support
