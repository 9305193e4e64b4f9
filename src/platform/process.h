#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port {

// Full path of the running program (UTF-8), empty when the system cannot tell.
std::string ExecutablePath();

// The program's folder with its trailing separator, empty when unknown.
std::string ExecutableFolder();

// An environment variable, or nothing when it is not set.
std::optional<std::string> GetEnvironment(std::string_view name);

void SleepMilliseconds(uint32_t ms);

// Starts the program again with administrator rights and the given parameter text. Returns
// true when the new process was started. A POSIX game is never elevated: it always returns
// false, and the caller falls back to the per-user folder.
bool RelaunchElevated(std::string_view executable, std::string_view parameters);

}  // namespace port
