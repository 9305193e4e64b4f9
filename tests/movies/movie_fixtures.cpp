/*
 * Builds fixture movies with ffmpeg in a shared folder, caching each one under a hash of its
 * ffmpeg arguments so that later runs reuse it. Every new file is written under a per-process
 * temporary name and then renamed into place. ReferenceFrames has ffmpeg decode a movie into raw
 * BGRA and splits that into frames. Other helpers patch header fields of real movies through the
 * atoms functions and compute the expected result of compositing the overlay onto the background.
 */
#include "movie_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "atom_builder.h"
#include "base/hash.h"
#include "formats/movie_manifest.h"
#include "support/process.h"

namespace movie_fixtures {
namespace {

std::string Folder() {
  // Creates the folder on every call, if it is missing, before handing back its path.
  std::filesystem::create_directories(TOT_MOVIE_FIXTURES);
  return TOT_MOVIE_FIXTURES;
}

// A name no other test process uses at the same time.
std::string TempSuffix() {
  // A static value, drawn once per process from std::random_device.
  static const std::string suffix = std::to_string(std::random_device{}());
  return suffix;
}

// The key of ffmpeg's arguments. Fixtures made from other fixtures name them relative to the
// folder, so that every build (the Windows one takes the Linux build's) keys them alike.
std::string Key(const std::vector<std::string>& args) {
  const std::string folder = Folder();
  std::string joined;
  for (const auto& a : args)
    joined += (a.starts_with(folder) ? "<fixtures>" + a.substr(folder.size()) : a) + '\n';
  char hex[17];
  // The FNV-1a 64 hash, printed as 16 lowercase hex digits.
  snprintf(hex, sizeof hex, "%016llx",
           static_cast<unsigned long long>(port::Fnv1a64(
               std::span(reinterpret_cast<const uint8_t*>(joined.data()), joined.size()))));
  return hex;
}

// Runs ffmpeg into a private temporary name and renames it into place, so that two processes
// making the same fixture never see a half-written file.
bool MakeOnce(const std::string& path, std::vector<std::string> argv) {
  // An existing file is reused as it stands, without regenerating or checking it.
  if (std::filesystem::exists(path)) return true;
  // The temporary name keeps the extension: a.mov becomes a.mov.tmp<suffix>.mov.
  const std::string temp =
      path + ".tmp" + TempSuffix() + std::filesystem::path(path).extension().string();
  argv.push_back(temp);
  const auto result = testing_support::RunProcess(argv);
  if (result.exitCode != 0) {
    // A non-fatal failure; the caller then receives an empty result.
    ADD_FAILURE() << "ffmpeg failed: " << result.err;
    return false;
  }
  std::filesystem::rename(temp, path);
  return true;
}

}  // namespace

std::string Movie(const std::string& name, const std::vector<std::string>& args) {
  // The key covers only the arguments, so the name prefix merely makes the files readable.
  const std::string path = Folder() + "/" + name + "_" + Key(args) + ".mov";
  std::vector<std::string> argv = {TOT_FFMPEG, "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output format is given explicitly and ignores the temporary file's name.
  argv.insert(argv.end(), {"-f", "mov"});
  return MakeOnce(path, argv) ? path : std::string();
}

std::string WithDepth(const std::string& movie, uint16_t depth) {
  using namespace atoms;
  const std::string path = movie + ".depth" + std::to_string(depth) + ".mov";
  if (std::filesystem::exists(path)) return path;
  Bytes file = ReadBytes(movie);
  Found moov, trak, mdia, minf, stbl, stsd;
  if (!FindAtom(file, {"moov"}, moov) || !FindChild(file, moov, "trak", trak) ||
      !FindChild(file, trak, "mdia", mdia) || !FindChild(file, mdia, "minf", minf) ||
      !FindChild(file, minf, "stbl", stbl) || !FindChild(file, stbl, "stsd", stsd) ||
      stsd.payload + 8 + 84 > file.size()) {
    ADD_FAILURE() << movie << " has no video sample description";
    return {};
  }
  PutU16(file, stsd.payload + 8 + 82, depth);  // the first entry follows the count
  const std::string temp = path + ".tmp" + TempSuffix();
  WriteBytes(temp, file);
  std::filesystem::rename(temp, path);
  return path;
}

std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& movie, int width, int height) {
  const std::string raw = movie + ".bgra";
  if (!MakeOnce(raw,
                {TOT_FFMPEG, "-nostdin", "-v", "error", "-y", "-i", movie, "-sws_flags",
                 "neighbor+full_chroma_int+accurate_rnd", "-pix_fmt", "bgra", "-f", "rawvideo"})) {
    return {};
  }
  const std::vector<uint8_t> all = ReadBytes(raw);
  // A 64 by 48 frame is 12288 bytes. A partial frame at the end of the file is dropped.
  const size_t frameSize = static_cast<size_t>(width) * height * 4;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frameSize <= all.size(); at += frameSize) {
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                        all.begin() + static_cast<std::ptrdiff_t>(at + frameSize));
  }
  return frames;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TestSource(const char* size, const char* duration) {
  return {"-f", "lavfi", "-i",
          std::string("testsrc=size=") + size + ":rate=10:duration=" + duration};
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string BackgroundMovie() {
  return Movie("bg", With(TestSource("320x240", "0.3"), {"-c:v", "qtrle", "-pix_fmt", "rgb24"}));
}

std::string OverlayMovie() {
  return Movie("ov", {"-f", "lavfi", "-i", "color=c=0x00FF00:size=100x80:rate=10:duration=0.3",
                      "-vf", "drawbox=x=20:y=10:w=30:h=40:color=0xFF0000@1:t=fill", "-c:v", "qtrle",
                      "-pix_fmt", "rgb24"});
}

std::string TwoTrackMovie() {
  // Both video streams are copied without re-encoding, the background first, so the overlay
  // becomes the second track.
  return Movie("two", {"-i", BackgroundMovie(), "-i", OverlayMovie(), "-map", "0:v", "-map", "1:v",
                       "-c", "copy"});
}

// The second track placed at (200, 150) on the given layer, transparent with a key colour two
// steps off its green in red and green.
std::vector<uint8_t> PlaceOverlay(const std::string& movie, int16_t layer) {
  using namespace atoms;
  Bytes file = ReadBytes(movie);
  Found moov, trak, tkhd, mdia, minf, vmhd;
  if (!FindAtom(file, {"moov"}, moov) || !FindChild(file, moov, "trak", trak, 1) ||
      !FindChild(file, trak, "tkhd", tkhd) || !FindChild(file, trak, "mdia", mdia) ||
      !FindChild(file, mdia, "minf", minf) || !FindChild(file, minf, "vmhd", vmhd)) {
    return {};
  }
  // The layer field of the track header is set, along with the position 200 by 150 in 16.16 fixed
  // point.
  PutU16(file, tkhd.payload + 32, static_cast<uint16_t>(layer));
  PutU32(file, tkhd.payload + 64, 200 << 16);
  PutU32(file, tkhd.payload + 68, 150 << 16);
  PutU16(file, vmhd.payload + 4, 0x24);
  // The opcolour's red, green and blue are 0x0200, 0xFD00 and 0; their high bytes, 2, 253 and 0,
  // are the key that ComposedOverlayFrames matches.
  PutU16(file, vmhd.payload + 6, 0x0200);
  PutU16(file, vmhd.payload + 8, 0xFD00);
  PutU16(file, vmhd.payload + 10, 0x0000);
  return file;
}

std::vector<std::vector<uint8_t>> ComposedOverlayFrames(int16_t layer, std::vector<size_t>* keyed) {
  std::vector<std::vector<uint8_t>> frames = ReferenceFrames(BackgroundMovie(), 320, 240);
  const auto overlay = ReferenceFrames(OverlayMovie(), 100, 80);
  if (frames.size() != 3 || overlay.size() != 3) {
    ADD_FAILURE() << "the background or overlay movie did not decode";
    return {};
  }
  for (size_t k = 0; k < frames.size(); ++k) {
    size_t left = 0;
    if (layer < 0) {  // in front: drawn after the background
      for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
          const uint8_t* p = overlay[k].data() + (y * 100 + x) * 4;
          // The bytes are BGRA, so p[2] is red, p[1] is green and p[0] is blue; a pixel within 2
          // of (2, 253, 0) is keyed out. Pure green, (0, 255, 0), is within 2 in each channel and
          // is skipped.
          if (std::abs(p[2] - 2) <= 2 && std::abs(p[1] - 253) <= 2 && p[0] <= 2) {
            ++left;
            continue;
          }
          // Only B, G and R are copied to (200+x, 150+y), so the background's alpha stays.
          std::memcpy(frames[k].data() + ((150 + y) * 320 + 200 + x) * 4, p, 3);
        }
      }
    }
    // For layer 0 or above, the frame is left as the background and a count of 0 is recorded.
    if (keyed) keyed->push_back(left);
  }
  return frames;
}

}  // namespace movie_fixtures
