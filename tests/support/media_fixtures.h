#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Genuine movies and sounds for the preparation's tests and benchmark: QuickTime files written
// by Debian's ffmpeg, laid into archives the way the disc keeps them (no GoogleTest here).
namespace testing_support {

// Runs a program found on PATH with its standard streams on /dev/null. Its exit code, or -1.
int RunTool(const std::vector<std::string>& argv);

// A deterministic 16-bit signal (a few mixed tones), channels interleaved.
std::vector<int16_t> TestSignal(size_t frames, unsigned channels);

// The samples as raw little-endian bytes (ffmpeg's "s16le" input).
std::vector<uint8_t> RawS16(std::span<const int16_t> samples);

// QuickTime movies made by one run of ffmpeg (it costs most of a second just to start): each a
// test-pattern video (by default tiny and 0.4 s long) in `videoCodec`, and, unless `audioCodec` is
// empty, `raw` audio of `rawFormat` ("s16le", "f32le") encoded in it. Nothing when ffmpeg fails.
struct MovieSpec {
  std::string videoCodec = "qtrle";
  std::string audioCodec;
  std::string rawFormat = "s16le";
  std::vector<uint8_t> raw;
  uint32_t rate = 8000;
  unsigned channels = 1;
};
struct VideoSource {
  std::string size = "32x24";
  double seconds = 0.4;
  int rate = 5;
};
std::optional<std::vector<std::vector<uint8_t>>> MakeMovies(const std::filesystem::path& workDir,
                                                            std::span<const MovieSpec> specs,
                                                            const VideoSource& video = {});

// ffmpeg's own decode of each file's audio as 16-bit samples (one run of ffmpeg): the outside
// reference. Nothing when ffmpeg fails.
std::optional<std::vector<std::vector<int16_t>>> DecodeAudio(
    const std::filesystem::path& workDir, std::span<const std::filesystem::path> files);

// Reads 16-bit little-endian samples.
std::vector<int16_t> ReadS16(const std::filesystem::path& path);

// The top-level moov and mdat atoms of a movie file.
struct MovieAtoms {
  std::vector<uint8_t> moov;
  std::vector<uint8_t> mdat;
  size_t mdatOffset = 0;  // in the movie file
};
std::optional<MovieAtoms> SplitMovie(std::span<const uint8_t> file);

// Offsets of the chunk-offset entries (stco 4 bytes, co64 8 bytes) inside a moov atom.
struct ChunkEntry {
  size_t at = 0;
  size_t width = 0;
};
std::vector<ChunkEntry> ChunkEntries(std::span<const uint8_t> moov);

// A sound resource: "VRRK", "WAVE", optional chunks before "Data", then "Data" with the given
// format fields and sample bytes. `chunkSize` overrides the Data chunk's size field.
struct SoundSpec {
  uint16_t rate = 8000;
  uint32_t sampleCount = 0;
  uint8_t bits = 16;
  uint8_t channels = 1;
  uint16_t encoding = 0;
  std::vector<uint8_t> data;
  std::vector<std::vector<uint8_t>> chunksBefore;  // whole chunks, header included
  std::optional<uint32_t> chunkSize;
};
std::vector<uint8_t> SoundResource(const SoundSpec& spec);

// An archive as the disc has them: each movie's moov atom is a tMOV resource and its mdat atom
// another resource (or, when larger than a resource holds, bytes after the resources' data),
// and the chunk offsets point at the mdat's bytes inside the archive.
class DiscArchive {
 public:
  void AddMovie(uint16_t id, const MovieAtoms& movie, uint32_t mdatType = 0x4D444154 /*MDAT*/);
  void Add(uint32_t type, uint16_t id, std::vector<uint8_t> data);
  // The archive's bytes; nothing when the writer refuses or a movie cannot be placed.
  std::optional<std::vector<uint8_t>> Build() const;

 private:
  struct Movie {
    uint16_t id;
    MovieAtoms atoms;
    uint32_t mdatType;
  };
  std::vector<Movie> movies_;
  std::vector<std::pair<std::pair<uint32_t, uint16_t>, std::vector<uint8_t>>> others_;
};

}  // namespace testing_support
