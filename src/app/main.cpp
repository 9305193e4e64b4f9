// The game program's entry: settles the folders, keeps a single instance, opens the log and
// runs the Game.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/print.h"
#include "game/game.h"
#include "game/replay.h"
#include "movies/library_log.h"
#include "platform/console.h"
#include "platform/crash.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "prepare/prepare_assets.h"
#include "shell/data_folder.h"
#include "shell/dialogs.h"
#include "shell/folders.h"
#include "shell/launch_options.h"
#include "shell/log.h"
#include "shell/startup.h"

namespace {

// Copies an SDL-allocated string and frees it; a null path becomes an empty string.
std::string SdlPath(char* path) {
  std::string text = path ? path : "";
  SDL_free(path);
  return text;
}

// Exits with 1 after the start-failure dialog when the engine does not start; otherwise returns
// Run's exit code.
int RunGame(const port::LaunchOptions& options, std::shared_ptr<port::Dialogs> dialogs) {
  port::GameServices services;
  services.dialogs = dialogs;
  services.raiseRequested = port::TakeRaiseRequest;
  port::Game game(options, std::move(services));
  if (!game.StartEngine()) {
    port::Print("Game initialization failed.\n");
    dialogs->StartFailure();
    return 1;
  }
  return game.Run();
}

}  // namespace

int main(int argc, char** argv) {
  port::EnsureStdDescriptorsOpen();
  port::InstallCrashHandler();
  qtshim::RouteLibraryLog();
  // Tells SDL that main is entered without SDL's own main wrapper.
  SDL_SetMainReady();

  port::LaunchOptions options;
  options.dataDir = port::DefaultDataDir(SdlPath(SDL_GetBasePath()));
  // Drops argv[0] when it is present; argc 0 gives an empty list.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  port::ParseCommandLine(args, options, stderr);
  // Informational options end the program here, before any dialog or instance lock is created.
  if (auto code = port::AnswerInfoOptions(options, stdout)) return *code;

  if (options.prepareOnly) return port::PrepareOnConsole(options.dataDir, options.prepareOutDir);

  bool replay = !options.replayScript.empty();
  std::shared_ptr<port::Dialogs> dialogs = port::MakeSdlDialogs();
  // A replay skips the single-instance check, so it can run next to the game. A second normal
  // instance exits with 0.
  if (!replay && !port::TakeSingleInstance(options.elevated)) return 0;

  // Evaluated only when called, so SDL is asked for its preference folder only when a user folder
  // is actually needed.
  auto prefPath = [] { return SdlPath(SDL_GetPrefPath("", std::string(port::kAppName).c_str())); };
  std::vector<std::string> searchReport;
  // The search report is kept until the log is open, then printed below.
  if (!replay && !options.dataGiven) {
    searchReport = port::SettleDataFolder(
        options, options.userDir.empty() ? prefPath() : options.userDir, *dialogs);
  }

  // The headless replay converts nothing: it shows no window and is given its folders.
  port::ResolveMediaFolders(options, port::CacheFolder(port::GetEnvironment, options.dataDir),
                            port::IsPrepared, [&](std::string_view out) {
                              if (!replay) dialogs->PrepareWithProgress(options.dataDir, out);
                            });

  port::UserDirServices services;
  services.prefPath = prefPath;
  services.canRelaunchElevated = port::CanRelaunchElevated;
  services.relaunchElevated = [](const std::string& parameters) {
    std::string exe = port::ExecutablePath();
    // The relaunch fails when the executable's path is unknown.
    return !exe.empty() && port::RelaunchElevated(exe, parameters);
  };
  services.releaseInstance = port::ReleaseSingleInstance;
  services.reacquireInstance = [] { (void)port::AcquireSingleInstance(true); };
  // When an elevated copy has been started to handle the user folder, this process ends and leaves
  // the rest to it.
  if (port::ResolveUserDir(options, args, services) == port::UserDirResult::RelaunchedElevated) {
    return 0;
  }
  // Runs only after both the data folder and the user folder are final.
  port::MigrateSaves(options.dataDir, options.userDir);

  // A replay writes no log file; the lines below still go through Print.
  if (!replay) port::OpenLog(options.userDir);
  for (const std::string& line : searchReport)
    port::Print("%s\n", line.c_str());
  port::Print("data: %s\nuser folder: %s\n", options.dataDir.c_str(), options.userDir.c_str());

  return replay ? port::RunReplay(options) : RunGame(options, dialogs);
}
