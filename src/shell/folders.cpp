/*
 * Settles the folders a launch uses: the data folder, the cache that first-run preparation writes
 * to, the movie and sound folders, and the user folder with its saves. ResolveUserDir picks the
 * data folder itself for a portable install that passes PortableWriteTest, may hand over to an
 * elevated copy when that test fails, and otherwise falls back to the per-user folder.
 * MigrateSaves copies saves from the data folder into whichever user folder was settled.
 * File-system errors are taken as error codes and dropped, never thrown.
 */
#include "shell/folders.h"

#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace port {
namespace {

constexpr std::string_view kWriteTestName = ".tottles_write_test";

// A failed existence check counts as present, so nothing is copied when in doubt;
// copy_options::none also makes copy_file fail rather than overwrite a target that appears in
// between.
void CopyIfAbsent(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(PathFromUtf8(to), ec) || ec) return;
  fs::copy_file(PathFromUtf8(from), PathFromUtf8(to), fs::copy_options::none, ec);
}

}  // namespace

std::string DefaultDataDir(std::string_view basePath) {
  if (basePath.empty()) return ".";
  // Both spellings are checked because the folder may sit on a case-sensitive file system.
  if (StatPath(JoinPath(basePath, "PROGRAM")).exists ||
      StatPath(JoinPath(basePath, "program")).exists) {
    return std::string(basePath);
  }
  return ".";
}

std::string TrimTrailingSeparators(std::string text) {
  // The size check keeps a lone "/" as the root; "/home/u//" becomes "/home/u", "/" stays "/".
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
    text.pop_back();
  return text;
}

std::string CacheFolder(const std::function<std::optional<std::string>(std::string_view)>& getEnv,
                        std::string_view dataDir) {
  auto under = [](std::string_view root) { return JoinPath(JoinPath(root, kAppName), "Cache"); };
  // LOCALAPPDATA is checked first on every platform, so a non-empty value wins over XDG_CACHE_HOME
  // and HOME elsewhere too.
  if (auto local = getEnv("LOCALAPPDATA"); local && !local->empty()) return under(*local);
#ifndef _WIN32
  // Windows has LOCALAPPDATA only: a HOME there (an MSYS shell's) is not the user's cache.
  if (auto xdg = getEnv("XDG_CACHE_HOME"); xdg && !xdg->empty()) return under(*xdg);
  if (auto home = getEnv("HOME"); home && !home->empty()) return under(JoinPath(*home, ".cache"));
#endif
  // Reached when no variable gives a non-empty value: with dataDir "/games/td" the result is
  // "/games/td/Cache".
  return JoinPath(dataDir, "Cache");
}

void ResolveMediaFolders(LaunchOptions& options, std::string_view cacheFolder,
                         const std::function<bool(std::string_view)>& isPrepared,
                         const std::function<void(std::string_view)>& prepare) {
  // A given moviesDir is kept; sounds then default to the data folder at the last line, not to a
  // prepared folder.
  if (options.moviesDir.empty()) {
    std::string out;
    // A data folder that already holds prepared media is used in place, and the cache is neither
    // checked nor written.
    if (isPrepared(options.dataDir)) {
      out = options.dataDir;
    } else {
      out = std::string(cacheFolder);
      // The outcome of prepare is not checked: the movie and sound paths point into the cache
      // whether or not it filled it.
      if (!isPrepared(out)) prepare(out);
    }
    options.moviesDir = JoinPath(out, "movies");
    if (options.soundsDir.empty()) options.soundsDir = JoinPath(out, "sounds");
  }
  if (options.soundsDir.empty()) options.soundsDir = JoinPath(options.dataDir, "sounds");
}

bool IsPortableInstall(const LaunchOptions& options) {
  return options.portable || StatPath(JoinPath(options.dataDir, "portable")).exists ||
         StatPath(JoinPath(options.dataDir, "portable.txt")).exists;
}

bool PortableWriteTest(std::string_view dataDir) {
  // A portable folder may be shared with other users, who can plant links at these names: the
  // platform's checks never write, empty or change anything through one.
  if (!CanCreateFile(JoinPath(dataDir, kWriteTestName))) return false;
  for (std::string_view entry : {"saves", "PROGRAM/PLAYFILE", "PROGRAM/GLOBALS", "settings.ini"}) {
    std::string path = JoinPath(dataDir, entry);
    PathStatus status = StatPath(path);
    // A missing entry is skipped; the first entry that cannot be written fails the whole test.
    if (!status.exists) continue;
    if (status.directory) {
      if (!CanCreateFile(JoinPath(path, kWriteTestName))) return false;
      continue;
    }
    // Whether that worked is CanOpenReadWrite's to judge: a file may be writable without it.
    if (status.readOnly) static_cast<void>(ClearReadOnly(path));
    if (!CanOpenReadWrite(path)) return false;
  }
  return true;
}

// Trace for {a"b, C:\x\}: the result is "a\"b" "C:\x\\" --elevated, the second backslash added
// because the argument ended in one.
std::string BuildRelaunchParameters(std::span<const std::string> args) {
  std::string params;
  for (const std::string& arg : args) {
    params += '"';
    for (char c : arg) {
      if (c == '"') params += '\\';
      params += c;
    }
    // A trailing backslash would escape the closing quote.
    if (!params.empty() && params.back() == '\\') params += '\\';
    params += "\" ";
  }
  params += "--elevated";
  return params;
}

UserDirResult ResolveUserDir(LaunchOptions& options, std::span<const std::string> args,
                             const UserDirServices& services) {
  // A userDir given at launch is kept and only trimmed.
  if (options.userDir.empty()) {
    bool settled = false;
    if (IsPortableInstall(options)) {
      if (PortableWriteTest(options.dataDir)) {
        options.userDir = options.dataDir;
        settled = true;
      } else if (!options.elevated && services.canRelaunchElevated()) {
        // The single-instance lock is let go so the elevated copy can take it, and taken back when
        // the relaunch did not start, after which the per-user folder is used.
        services.releaseInstance();
        if (services.relaunchElevated(BuildRelaunchParameters(args))) {
          return UserDirResult::RelaunchedElevated;
        }
        services.reacquireInstance();
      }
    }
    if (!settled) {
      std::string pref = services.prefPath();
      // Without a per-user folder the data folder is used, even for an install that failed the
      // write test.
      options.userDir = pref.empty() ? options.dataDir : pref;
    }
  }
  options.userDir = TrimTrailingSeparators(options.userDir);
  return UserDirResult::Settled;
}

void MigrateSaves(std::string_view dataDir, std::string_view userDir) {
  std::error_code ec;
  std::string userSaves = JoinPath(userDir, "saves");
  std::string dataSaves = JoinPath(dataDir, "saves");
  // Runs only while the user folder differs from the data folder and has no saves yet, so a second
  // start copies nothing.
  if (userDir != dataDir && !StatPath(userSaves).exists && StatPath(dataSaves).directory) {
    fs::create_directories(PathFromUtf8(userSaves), ec);
    fs::directory_iterator it(PathFromUtf8(dataSaves), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = Utf8FromPath(it->path().filename());
      std::string target =
          name == "settings.ini" ? JoinPath(userDir, "settings.ini") : JoinPath(userSaves, name);
      CopyIfAbsent(Utf8FromPath(it->path()), target);
    }
    CopyIfAbsent(JoinPath(dataDir, "tottles_players.txt"),
                 JoinPath(userDir, "tottles_players.txt"));
  }
  // Made whether or not anything was migrated; an error here is dropped too.
  fs::create_directories(PathFromUtf8(userSaves), ec);
}

}  // namespace port
