/*
 * Builds time-stamped PNG file names and writes the game window's canvas into the user's
 * screenshots folder. TakeScreenshot creates the folder and reads the local time once. It then
 * tries ScreenshotName with a growing counter until a name is free, and passes that path to
 * GameWindow::SaveShot. Each failure is logged and gives an empty path.
 */
#include "shell/screenshot.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/print.h"
#include "shell/game_window.h"

namespace port {
namespace {

// More shots within one second than this are not worth keeping apart.
constexpr int32_t kShotsPerSecond = 100;

}  // namespace

std::string ScreenshotName(const std::tm& when, int32_t taken) {
  char stamp[32];
  // strftime returns 0 when the text would not fit in 32 bytes; the stamp is then emptied, so the
  // name carries no time rather than leftover bytes.
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &when) == 0) stamp[0] = '\0';
  std::string name = "tottles-" + std::string(stamp);
  // taken 0 adds nothing; taken 1 gives "-2", so the second shot within a second is numbered 2.
  if (taken > 0) name += "-" + std::to_string(taken + 1);
  return name + ".png";
}

std::string TakeScreenshot(const GameWindow& window, std::string_view userDir) {
  namespace fs = std::filesystem;
  std::string folder = JoinPath(userDir, kScreenshotFolder);
  std::error_code ec;
  fs::create_directories(PathFromUtf8(folder), ec);
  // ec stays clear when the path exists but is not a folder, so not_a_directory is the reason
  // logged in that case.
  if (ec || !fs::is_directory(PathFromUtf8(folder), ec)) {
    Print("screenshot: cannot create %s: %s\n", folder.c_str(),
          (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message().c_str());
    return {};
  }
  // Only the file name reads the wall clock; nothing in the book depends on it.
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // When localtime fails, the zeroed tm from above is what the name is built from.
  if (const std::tm* at = std::localtime(&now)) local = *at;
  std::string path;
  for (int32_t taken = 0; taken < kShotsPerSecond; ++taken) {
    std::string candidate = JoinPath(folder, ScreenshotName(local, taken));
    // symlink_status does not follow links, so a link, even a dangling one, holds its name and is
    // never written through.
    if (!fs::exists(fs::symlink_status(PathFromUtf8(candidate), ec))) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    Print("screenshot: too many shots this second in %s\n", folder.c_str());
    return {};
  }
  if (std::string why; !window.SaveShot(path, &why)) {
    Print("screenshot: cannot write %s: %s\n", path.c_str(), why.c_str());
    return {};
  }
  Print("screenshot: %s\n", path.c_str());
  return path;
}

}  // namespace port
