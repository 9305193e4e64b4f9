#include "platform/desktop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/process.h"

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
  // The player may take their time; a chooser left open for a day counts as cancelled.
  ProgramOptions options;
  options.wait = std::chrono::hours(24);
  options.captureOutput = true;
  options.maxOutput = kMaxChooserOutput;
  const ProgramRun run = RunProgram(argv, options);
  // 127: the shell's "not found", which posix_spawnp reports the same way on some systems.
  if (!run.started || (run.exited && run.exitCode == 127)) return choice;
  choice.via = std::string(via);
  std::string folder = FirstLine(run.output);
  if (run.exited && run.exitCode == 0 && !folder.empty()) {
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
  std::string text;
  char chunk[4096];
  while (in && static_cast<std::streamsize>(text.size()) < kMaxMountTableBytes) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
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

FolderChoice ChooseFolderOnDesktop(std::string_view title) {
  FolderChoice portal = ChooseFolderThroughPortal(title);
  if (portal.outcome != FolderChoice::Outcome::Unavailable) return portal;
  const std::string titleText(title);
  const std::string zenity[] = {"zenity", "--file-selection", "--directory",
                                "--title=" + titleText};
  FolderChoice choice = AskTool("zenity", zenity);
  if (choice.outcome != FolderChoice::Outcome::Unavailable) return choice;
  const std::string home = GetEnvironment("HOME").value_or("/");
  const std::string kdialog[] = {"kdialog", "--getexistingdirectory", home, "--title", titleText};
  return AskTool("kdialog", kdialog);
}

}  // namespace port
