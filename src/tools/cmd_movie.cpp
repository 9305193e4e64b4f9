/*
 * Writes the frames of one movie of an archive as numbered RGB PNGs. The movie file comes either
 * from an already prepared output folder (--prepared DIR) or from a private temporary folder. The
 * archive's movies are extracted into that folder, and it is deleted on return. Either way the
 * movie manifest there is read to find the movie for the id. Every distinct video sample time is
 * then decoded and saved as one frame.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/print.h"
#include "formats/book_data.h"
#include "formats/movie_manifest.h"
#include "movies/quicktime.h"
#include "movies/video_decoder.h"
#include "platform/files.h"
#include "prepare/prepare_assets.h"
#include "tools/commands.h"
#include "tools/image_io.h"
#include "tools/tool_util.h"

namespace {

constexpr const char* kUsage = "usage: vrk movie ARCHIVE ID OUTDIR [--prepared DIR]\n";

// Every time at which some video track shows a new sample, in order.
std::vector<int64_t> SampleTimes(std::span<const uint8_t> file) {
  // A set, so a time shared by several tracks gives one frame and the result comes out sorted. For
  // example, samples at 0 and 100 in two tracks yield just 0 and 100.
  std::set<int64_t> times;
  std::set<int64_t> ids;
  for (const qtshim::TrackSummary& t : qtshim::ScanTracks(file)) {
    if (t.isVideo) ids.insert(t.trackId);
  }
  // A trak without a track header is only found as "any track".
  ids.insert(-1);
  for (int64_t id : ids) {
    if (const auto table = qtshim::ReadTrackTable(file, id)) {
      for (const qtshim::MovieSample& s : table->samples)
        times.insert(s.time);
    }
  }
  return {times.begin(), times.end()};
}

// The movies folder of a prepared output: DIR itself when it holds the manifest, else
// DIR/movies.
std::string MoviesFolder(const std::string& dir) {
  // DIR/movies is chosen only when DIR lacks the manifest and DIR/movies has it. In every other
  // case, including both or neither having it, DIR itself is returned.
  const std::string inside = port::JoinPath(dir, "movies");
  std::error_code ec;
  if (!std::filesystem::exists(port::PathFromUtf8(port::JoinPath(dir, varrok::kMovieManifestName)),
                               ec) &&
      std::filesystem::exists(
          port::PathFromUtf8(port::JoinPath(inside, varrok::kMovieManifestName)), ec)) {
    return inside;
  }
  return dir;
}

int WriteFrames(const std::string& moviePath, const std::string& outDir) {
  const std::optional<std::vector<uint8_t>> file = port::ReadFile(port::PathFromUtf8(moviePath));
  qtshim::CompositeDecoder decoder;
  // Both the raw bytes (for the sample times) and a decoder opened on the path are needed; either
  // failing is reported as the movie not decoding.
  if (!file || !decoder.Open(moviePath)) {
    port::PrintTo(stderr, "%s: movie does not decode\n", moviePath.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(port::PathFromUtf8(outDir), ec);
  size_t written = 0;
  std::vector<uint8_t> rgb;
  for (int64_t t : SampleTimes(*file)) {
    const std::optional<qtshim::VideoImage> image = decoder.FrameAt(t);
    // A time the decoder gives no image for is skipped without using up a frame number, so the
    // names stay consecutive.
    if (!image) continue;
    rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
    for (uint32_t y = 0; y < image->height; ++y) {
      const uint8_t* src = image->pixels + static_cast<size_t>(y) * image->pitch;
      uint8_t* dst = rgb.data() + static_cast<size_t>(y) * image->width * 3;
      for (uint32_t x = 0; x < image->width; ++x) {
        // Bytes 2, 1 and 0 of each 4-byte source pixel become R, G and B, and the fourth byte is
        // dropped. Source rows are pitch bytes apart, while the output rows are packed at width*3.
        dst[x * 3] = src[x * 4 + 2];
        dst[x * 3 + 1] = src[x * 4 + 1];
        dst[x * 3 + 2] = src[x * 4];
      }
    }
    char name[32];
    // Six digits counted from 0, e.g. frame_000000.png, so the names sort in time order.
    std::snprintf(name, sizeof name, "frame_%06zu.png", written);
    std::string error;
    if (!varrok::SavePngRgb(port::JoinPath(outDir, name), image->width, image->height, rgb,
                            &error)) {
      port::PrintTo(stderr, "%s\n", error.c_str());
      return 1;
    }
    ++written;
  }
  port::PrintTo(stdout, "%zu frames\n", written);
  return 0;
}

// Removes a folder with everything in it when the command ends, however it ends.
class FolderRemover {
 public:
  explicit FolderRemover(std::string path) : path_(std::move(path)) {}
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;
  // Errors are ignored, since a destructor cannot report them and the command's result already
  // stands.
  ~FolderRemover() {
    std::error_code ec;
    std::filesystem::remove_all(port::PathFromUtf8(path_), ec);
  }

 private:
  std::string path_;
};

int WritePreparedFrames(const varrok::Archive& archive, uint16_t id, const std::string& moviesDir,
                        const std::string& outDir) {
  const std::optional<std::string> text =
      port::ReadTextFile(port::PathFromUtf8(port::JoinPath(moviesDir, varrok::kMovieManifestName)));
  // An unreadable manifest is parsed as empty text rather than stopping here; the lookup then
  // decides what to report.
  const varrok::MovieManifest manifest = varrok::ParseMovieManifest(text.value_or(""));
  std::string error;
  const std::optional<varrok::MovieSource> source =
      varrok::FindPreparedMovie(archive, id, manifest, moviesDir, &error);
  if (!source) {
    port::PrintTo(stderr, "%s\n", error.c_str());
    return 1;
  }
  return WriteFrames(source->moviePath, outDir);
}

}  // namespace

int CmdMovie(std::span<char*> args) {
  std::vector<std::string> positional;
  std::string prepared;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // --prepared takes either the next argument or an =value. A trailing --prepared with no value
    // becomes a positional and so breaks the count of three.
    if (a == "--prepared" && i + 1 < args.size()) {
      prepared = args[++i];
    } else if (a.starts_with("--prepared=")) {
      prepared = a.substr(11);
    } else {
      positional.emplace_back(a);
    }
  }
  const std::optional<uint16_t> id =
      positional.size() == 3 ? varrok::ParseResourceId(positional[1]) : std::nullopt;
  if (!id) {
    port::PrintTo(stderr, "%s", kUsage);
    return 2;
  }
  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(positional[0]);
  if (!archive) return 1;
  if (!prepared.empty()) {
    return WritePreparedFrames(*archive, *id, MoviesFolder(prepared), positional[2]);
  }
  // The same files the preparation would write, in a folder of our own that goes afterwards.
  const std::optional<std::string> temp = port::MakePrivateTempFolder("vrk-movie");
  if (!temp) {
    port::PrintTo(stderr, "vrk movie: can't create a temporary folder\n");
    return 1;
  }
  // Created only once the folder exists, so the folder is removed on every return below.
  const FolderRemover remover(*temp);
  const std::filesystem::path archivePath = port::PathFromUtf8(positional[0]);
  const std::optional<std::vector<uint8_t>> bytes = port::ReadFile(archivePath);
  if (!bytes ||
      !port::PrepareArchiveMovies(*bytes, port::Utf8FromPath(archivePath.stem()), *temp)) {
    port::PrintTo(stderr, "vrk movie: can't extract the movies of %s\n", positional[0].c_str());
    return 1;
  }
  return WritePreparedFrames(*archive, *id, *temp, positional[2]);
}
