#include "shell/log.h"

#include <cstdio>
#include <string>

#include "base/print.h"
#include "platform/console.h"
#include "platform/crash.h"
#include "platform/process.h"

namespace port {
namespace {

std::string g_logFolder;  // empty until OpenLog

}  // namespace

void OpenLog(std::string_view folder) {
  g_logFolder = folder;
  if (g_logFolder.empty() || (g_logFolder.back() != '/' && g_logFolder.back() != '\\')) {
#ifdef _WIN32
    g_logFolder += '\\';
#else
    g_logFolder += '/';
#endif
  }
  SetCrashReportFolder(g_logFolder);
  if (!HasConsole()) {
    const std::string path = LogPath("tottles_log.txt");
    // The lines then go wherever standard error went before; the note goes with them.
    if (!RedirectStdStreams(path)) PrintTo(stderr, "cannot open the log file %s\n", path.c_str());
  }
  SetStdStreamsUnbuffered();
}

std::string LogPath(std::string_view name) {
  std::string path = g_logFolder.empty() ? ExecutableFolder() : g_logFolder;
  path += name;
  return path;
}

}  // namespace port
