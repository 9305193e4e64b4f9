#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace port {

class GameWindow;

// The folder under the user folder that screenshots go into.
inline constexpr std::string_view kScreenshotFolder = "screenshots";

// The file name of a screenshot taken at `when` (local time), "tottles-YYYY-MM-DD-HHMMSS.png";
// `taken` counts the earlier shots of that same second, from 0, and adds "-2", "-3", ... .
std::string ScreenshotName(const std::tm& when, int32_t taken);

// Writes the window's canvas as a PNG into the screenshots folder of `userDir`, creating the
// folder, never replacing an existing file, and logs one line: the path written, or why
// nothing was. Returns the path, or empty text when nothing was written.
std::string TakeScreenshot(const GameWindow& window, std::string_view userDir);

}  // namespace port
