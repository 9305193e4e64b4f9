#pragma once

#include <string>
#include <string_view>

namespace port {

// Sets the log folder (a separator is appended unless it ends in one), sends crash reports
// there, and when the process has no console redirects standard output and standard error
// into "tottles_log.txt" in it. Both streams become unbuffered in every case.
void OpenLog(std::string_view folder);

// The log folder + name once OpenLog has run, else the executable's folder + name.
std::string LogPath(std::string_view name);

}  // namespace port
