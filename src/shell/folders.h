#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/launch_options.h"

namespace port {

inline constexpr std::string_view kAppName = "Tottles Duvevuzuz Game";

// The data folder to use when no --data is given: the program's base folder when it holds a
// "PROGRAM" (or "program") entry, else ".".
std::string DefaultDataDir(std::string_view basePath);

// Removes trailing "/" and "\" while the text is longer than one character.
std::string TrimTrailingSeparators(std::string text);

// Where first-run preparation writes: $LOCALAPPDATA/<app>/Cache when that is set and not empty,
// else (not on Windows) the XDG cache folder ($XDG_CACHE_HOME or ~/.cache)/<app>/Cache, else
// dataDir/Cache.
std::string CacheFolder(const std::function<std::optional<std::string>(std::string_view)>& getEnv,
                        std::string_view dataDir);

// Settles moviesDir and soundsDir when --movies was not given. `isPrepared` tells whether a
// folder holds prepared movies and sounds; `prepare` converts into a folder (it may do nothing).
void ResolveMediaFolders(LaunchOptions& options, std::string_view cacheFolder,
                         const std::function<bool(std::string_view)>& isPrepared,
                         const std::function<void(std::string_view)>& prepare);

// A portable install keeps its user files next to the data: --portable, or a "portable" or
// "portable.txt" entry in the data folder.
[[nodiscard]] bool IsPortableInstall(const LaunchOptions& options);

// Whether the user files of a portable install can be written in place. Clears the read-only
// attribute of the files it checks, so that a later save can replace them.
[[nodiscard]] bool PortableWriteTest(std::string_view dataDir);

// The parameter text for an elevated copy: every argument quoted, inner quotes escaped, then
// "--elevated".
std::string BuildRelaunchParameters(std::span<const std::string> args);

struct UserDirServices {
  std::function<std::string()> prefPath;  // per-user folder; empty when unavailable
  // Whether this system can start an elevated copy at all. Without one the single-instance
  // lock is never let go, so no second copy can slip in.
  std::function<bool()> canRelaunchElevated;
  std::function<bool(const std::string& parameters)> relaunchElevated;
  std::function<void()> releaseInstance;
  std::function<void()> reacquireInstance;
};

enum class UserDirResult { Settled, RelaunchedElevated };

// Settles userDir. RelaunchedElevated means an elevated copy took over and this process must
// exit with 0.
UserDirResult ResolveUserDir(LaunchOptions& options, std::span<const std::string> args,
                             const UserDirServices& services);

// Copies the saves of an older install (kept in the data folder) into the user folder, without
// overwriting anything, and makes sure userDir/saves exists. Every error is ignored.
void MigrateSaves(std::string_view dataDir, std::string_view userDir);

}  // namespace port
