#include "platform/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace port {
namespace {

// A mount table is a few kilobytes; this bounds what a broken /proc could make us hold.
constexpr std::streamsize kMaxMountTableBytes = 4 << 20;
// A folder path from a chooser; anything longer is not a path.
constexpr size_t kMaxChooserOutput = 64 * 1024;

// The path a chooser printed: its one line without the line end.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

FolderChoice AskTool(std::string_view via, std::span<const std::string> argv) {
  FolderChoice choice;
  auto result = RunProgram(argv);
  // 127: the shell's "not found", which posix_spawnp reports the same way on some systems.
  if (!result || result->exitCode == 127 || result->exitCode < 0) return choice;
  choice.via = std::string(via);
  std::string folder = FirstLine(result->out);
  if (result->exitCode == 0 && !folder.empty()) {
    choice.outcome = FolderChoice::Outcome::Chosen;
    choice.folder = folder;
  } else {
    choice.outcome = FolderChoice::Outcome::Cancelled;
  }
  return choice;
}

}  // namespace

std::optional<std::string> ReadMountTable() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxMountTableBytes), '\0');
  in.read(text.data(), kMaxMountTableBytes);
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::vector<std::string> ListSubfolders(std::string_view folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders;
  std::error_code ec;
  fs::directory_iterator it(fs::path(std::string(folder)), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) folders.push_back(it->path().string());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::optional<ProgramOutput> RunProgram(std::span<const std::string> argv) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  std::vector<std::string> copies(argv.begin(), argv.end());
  for (std::string& arg : copies)
    args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  ProgramOutput output;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.out.size() < kMaxChooserOutput) output.out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

FolderChoice ChooseFolderOnDesktop(std::string_view title) {
  FolderChoice portal = ChooseFolderThroughPortal(title);
  if (portal.outcome != FolderChoice::Outcome::Unavailable) return portal;
  const std::string titleText(title);
  const std::string zenity[] = {"zenity", "--file-selection", "--directory",
                                "--title=" + titleText};
  FolderChoice choice = AskTool("zenity", zenity);
  if (choice.outcome != FolderChoice::Outcome::Unavailable) return choice;
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  const std::string kdialog[] = {"kdialog", "--getexistingdirectory", home, "--title", titleText};
  return AskTool("kdialog", kdialog);
}

}  // namespace port
