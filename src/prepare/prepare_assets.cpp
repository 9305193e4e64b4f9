/*
 * Turns the archives' movies and sounds into files under a "movies" and a "sounds" folder.
 * Archives are collected and sorted, then each is opened as a positional byte source. Its tWAV
 * resources are decoded and written as WAV files. Its movies are located, written as the rewritten
 * moov followed by the copied mdat, listed as manifest entries and queued to the soundtrack worker
 * threads. Counts accumulate across all archives, and the workers are joined before the summary is
 * printed. The manifest is written last, and only when the progress callback never asked to stop.
 */
#include "prepare/prepare_assets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/bytes.h"
#include "base/file_io.h"
#include "base/print.h"
#include "base/text.h"
#include "formats/movie_manifest.h"
#include "formats/write/text_writers.h"
#include "platform/thread.h"
#include "prepare/byte_source.h"
#include "prepare/movie_atoms.h"
#include "prepare/resource_scan.h"
#include "prepare/sound_resource.h"
#include "prepare/soundtrack.h"

namespace fs = std::filesystem;

namespace port {
namespace {

// Collect starts at depth 0 in the data folder and only recurses while depth is below this, so
// files are found in the data folder, its subfolders and their subfolders.
constexpr int kArchiveDepth = 2;  // folders searched below the data folder
constexpr std::string_view kArchiveExtension = ".VRK";
// One buffer of this size is allocated per PrepareMovies call and reused for every movie of the
// archive.
constexpr size_t kCopyBlock = size_t{1}
                              << 20;  // a movie's media data is copied this much at a time

// Totals across every archive; problems counts each sound, movie, unreadable archive or manifest
// that failed.
struct Counts {
  size_t movies = 0;
  size_t soundtracks = 0;
  size_t sounds = 0;
  size_t problems = 0;
};

void Collect(const fs::path& folder, int depth, std::vector<fs::path>& found) {
  std::error_code ec;
  // An error opening or advancing the iterator ends this folder's listing without a report.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    // An entry whose status can't be read is treated as no folder, and it then fails
    // is_regular_file as well.
    if (it->is_directory(statError)) {
      if (depth < kArchiveDepth) Collect(it->path(), depth + 1, found);
      continue;
    }
    // Names are compared upper-cased, so "intro.vrk" matches; the length test leaves out a file
    // named just ".VRK".
    const std::string name = AsciiUpper(Utf8FromPath(it->path().filename()));
    if (name.size() > kArchiveExtension.size() && name.ends_with(kArchiveExtension) &&
        it->is_regular_file(statError)) {
      found.push_back(it->path());
    }
  }
}

bool WriteIn(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes) {
  return WriteFile(PathFromUtf8(JoinPath(folder, name)), bytes);
}

void PrepareSounds(ByteSource& archive, const std::string& stem, const std::string& soundsDir,
                   Counts& counts) {
  // For example, stem "intro" and resource id 12 give "INTRO_12.wav".
  const std::string prefix = AsciiUpper(stem) + "_";
  for (const ScannedResource& resource : ScanResources(archive)) {
    // ScanResources does not check data ranges against the archive, so they are checked here;
    // subtracting instead of adding keeps offset plus size from overflowing.
    if (resource.type != FourCC("tWAV") || resource.offset > archive.Size() ||
        resource.size > archive.Size() - resource.offset) {
      continue;
    }
    std::optional<std::vector<uint8_t>> bytes =
        ReadExactly(archive, resource.offset, resource.size);
    std::optional<PcmSound> sound;
    if (bytes) sound = DecodeSoundResource(*bytes);
    // A short read, a sound that won't decode and a failed write each count as one problem.
    if (sound && WriteIn(soundsDir, prefix + std::to_string(resource.id) + ".wav",
                         EncodeWav(sound->samples, sound->sampleRate, sound->channels))) {
      ++counts.sounds;
    } else {
      ++counts.problems;
    }
  }
}

// The movie file: the rewritten moov, then the archive's mdat copied a block at a time. A file
// that cannot be completed is removed.
bool WriteMovie(const std::string& path, const LocatedMovie& movie, ByteSource& archive,
                std::vector<uint8_t>& block) {
  // Truncating replaces any file left by an earlier run at the same path.
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  bool ok = static_cast<bool>(out);
  if (ok) {
    out.write(reinterpret_cast<const char*>(movie.moov.data()),
              static_cast<std::streamsize>(movie.moov.size()));
  }
  // The last block may be shorter: an mdat of 2.5 MiB with 1 MiB blocks is copied as 1, 1 and 0.5
  // MiB. The first failed read or write ends the loop.
  for (uint64_t done = 0; ok && done < movie.mdatSize;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(block.size(), movie.mdatSize - done));
    ok = archive.ReadAt(movie.mdatOffset + done, std::span(block).first(n)) == n;
    if (ok) out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    ok = ok && static_cast<bool>(out);
    done += n;
  }
  // Closing flushes the stream, so the later test of `out` also catches a failed flush; any
  // failure removes the partial file.
  if (out.is_open()) out.close();
  if (ok && out) return true;
  std::error_code ec;
  fs::remove(PathFromUtf8(path), ec);
  return false;
}

// Soundtracks are decoded on threads of their own, one a processor, while the next movies are
// copied and the next archive is read: the copying waits on the disk, the decoding on the
// processors.
class SoundtrackWorkers {
 public:
  SoundtrackWorkers() {
    // hardware_concurrency may return 0; the clamp still starts one worker, and never more than
    // kMaxWorkers.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    for (unsigned i = 0; i < count; ++i)
      threads_.push_back(std::make_unique<Thread>([this] { Run(); }));
  }
  ~SoundtrackWorkers() { (void)Finish(); }
  SoundtrackWorkers(const SoundtrackWorkers&) = delete;
  SoundtrackWorkers& operator=(const SoundtrackWorkers&) = delete;

  void Add(std::string moviePath, std::string wavPath) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      jobs_.emplace_back(std::move(moviePath), std::move(wavPath));
    }
    // The lock is released before notifying, so the woken worker doesn't block on it at once.
    wake_.notify_one();
  }

  // Waits until every soundtrack added is done; the number written.
  size_t Finish() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Workers return only once the queue is also empty, so every job added before Finish is
      // still decoded.
      closing_ = true;
    }
    wake_.notify_all();
    for (const std::unique_ptr<Thread>& thread : threads_)
      thread->Join();
    return written_;
  }

 private:
  // Each decoder holds about a megabyte of samples and FFmpeg's state: a few stay well inside
  // the preparation's memory.
  static constexpr unsigned kMaxWorkers = 4;

  void Run() {
    for (;;) {
      std::pair<std::string, std::string> job;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        // The predicate makes the wait survive spurious wakeups and skip waiting when work or
        // closing is already pending.
        wake_.wait(hold, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Decoding runs outside the lock, so Add and the other workers are not held up by it.
      const bool written = WriteSoundtrack(job.first, job.second);
      std::lock_guard<std::mutex> hold(mutex_);
      if (written) ++written_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::string>> jobs_;
  bool closing_ = false;
  size_t written_ = 0;
  std::vector<std::unique_ptr<Thread>> threads_;  // last: they run on the members above
};

// False when the archive could not be read to its end (its movies are then not known).
bool PrepareMovies(ByteSource& archive, const std::string& stem, const std::string& moviesDir,
                   std::vector<varrok::MovieManifestEntry>& entries, Counts& counts,
                   SoundtrackWorkers& soundtracks) {
  // The archive is scanned to its end here; a short read gives nothing, and the caller reports the
  // archive.
  std::optional<std::vector<LocatedMovie>> movies = LocateMovies(archive);
  if (!movies) return false;
  std::vector<uint8_t> block(kCopyBlock);
  for (const LocatedMovie& movie : *movies) {
    // The moov offset as eight hex digits keeps names unique within an archive: stem "intro" and
    // offset 0x1A2B0 give "intro_0001a2b0".
    const std::string name = stem + Format("_%08zx", movie.moovOffset);
    const std::string path = JoinPath(moviesDir, name + ".mov");
    if (!WriteMovie(path, movie, archive, block)) {
      ++counts.problems;
      continue;
    }
    ++counts.movies;
    // The rewrite only changed chunk offsets, which Info doesn't read, so the rewritten moov gives
    // the same info as the stored one.
    const MovieInfo info = Info(movie.moov);
    entries.push_back({movie.key, name + ".mp4", info.timeScale, info.duration, info.loop,
                       info.width, info.height});
    // A soundtrack is queued only after its movie file is complete.
    soundtracks.Add(path, JoinPath(moviesDir, name + ".wav"));
  }
  return true;
}

}  // namespace

std::vector<std::string> Archives(std::string_view folder) {
  std::vector<fs::path> found;
  Collect(PathFromUtf8(folder), 0, found);
  // Sorting the pairs compares the upper-cased name first; the path breaks ties between equal
  // names.
  std::vector<std::pair<std::string, std::string>> sorted;  // upper-cased name, path
  for (const fs::path& path : found) {
    sorted.emplace_back(AsciiUpper(Utf8FromPath(path.filename())), Utf8FromPath(path));
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> archives;
  for (auto& [name, path] : sorted)
    archives.push_back(std::move(path));
  return archives;
}

bool PrepareAssets(std::string_view dataDir, std::string_view outDir,
                   const PrepareProgress& progress, FILE* info, FILE* errors) {
  const std::string out(outDir.empty() ? dataDir : outDir);
  const std::string moviesDir = JoinPath(out, "movies");
  const std::string soundsDir = JoinPath(out, "sounds");
  std::error_code ec;
  // Errors are ignored here; a folder that can't be made shows later as failed writes counted as
  // problems.
  fs::create_directories(PathFromUtf8(moviesDir), ec);
  fs::create_directories(PathFromUtf8(soundsDir), ec);

  const std::vector<std::string> archives = Archives(dataDir);
  if (archives.empty()) {
    PrintTo(errors, "prepare: no .VRK archives under %s\n", std::string(dataDir).c_str());
    return false;
  }

  const int total = static_cast<int>(archives.size());
  Counts counts;
  std::vector<varrok::MovieManifestEntry> entries;
  SoundtrackWorkers soundtracks;
  bool stopped = false;
  for (int index = 0; index < total; ++index) {
    const fs::path path = PathFromUtf8(archives[static_cast<size_t>(index)]);
    const std::string stem = Utf8FromPath(path.stem());
    if (progress && !progress(index, total, stem)) {
      stopped = true;
      break;
    }
    // Read by position: a movie's bytes go from the archive to its file a block at a time, so
    // memory stays the same however large the archive is.
    std::optional<FileSource> archive = FileSource::Open(path);
    // Sounds are written before the movie pass, so they stay even when the movie scan then fails
    // for that archive.
    if (archive) PrepareSounds(*archive, stem, soundsDir, counts);
    if (!archive || !PrepareMovies(*archive, stem, moviesDir, entries, counts, soundtracks)) {
      PrintTo(errors, "prepare: can't read %s\n", Utf8FromPath(path).c_str());
      ++counts.problems;
    }
  }
  // Joining comes before the summary so the soundtrack count is final; it also runs after a stop,
  // so queued soundtracks are still written.
  counts.soundtracks = soundtracks.Finish();

  bool manifestWritten = false;
  // A stopped run writes no manifest and makes no final progress call.
  if (!stopped) {
    manifestWritten = WriteTextFile(PathFromUtf8(JoinPath(moviesDir, varrok::kMovieManifestName)),
                                    varrok::WriteMovieManifest(entries));
    // Without its manifest the cache is not prepared: the failure must show in the counts.
    if (!manifestWritten) ++counts.problems;
    if (progress) progress(total, total, "");
  }
  PrintTo(info, "prepare: %zu archives, %zu movies (%zu soundtracks), %zu sounds, %zu problems\n",
          archives.size(), counts.movies, counts.soundtracks, counts.sounds, counts.problems);
  // Success needs the manifest, at least one movie and at least one sound.
  return manifestWritten && counts.movies > 0 && counts.sounds > 0;
}

// Counts and read failures are discarded; an archive that can't be read to its end still gets a
// manifest with no entries.
bool PrepareArchiveMovies(std::span<const uint8_t> archive, std::string_view stem,
                          std::string_view moviesDir) {
  Counts counts;
  std::vector<varrok::MovieManifestEntry> entries;
  MemorySource source(archive);
  SoundtrackWorkers soundtracks;
  (void)PrepareMovies(source, std::string(stem), std::string(moviesDir), entries, counts,
                      soundtracks);
  (void)soundtracks.Finish();
  // The manifest holds only this archive's movies and replaces any manifest already in moviesDir.
  return WriteTextFile(PathFromUtf8(JoinPath(moviesDir, varrok::kMovieManifestName)),
                       varrok::WriteMovieManifest(entries));
}

bool IsPrepared(std::string_view folder) {
  std::error_code ec;
  const fs::path root = PathFromUtf8(folder);
  if (!fs::is_regular_file(root / "movies" / std::string(varrok::kMovieManifestName), ec)) {
    return false;
  }
  fs::directory_iterator sounds(root / "sounds", ec);
  // An iterator that differs from the end iterator means the folder has at least one entry.
  return !ec && sounds != fs::directory_iterator();
}

int PrepareOnConsole(std::string_view dataDir, std::string_view outDir) {
  const bool prepared =
      PrepareAssets(dataDir, outDir, [](int done, int total, std::string_view name) {
        // The name is a string_view with no terminator, so its length is passed through %.*s.
        Print("[%3d/%3d] %.*s\n", done, total, static_cast<int>(name.size()), name.data());
        return true;
      });
  return prepared ? 0 : 1;
}

}  // namespace port
