#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace port {

// Full path of the running program (UTF-8), empty when the system cannot tell.
[[nodiscard]] std::string ExecutablePath();

// The program's folder with its trailing separator, empty when unknown.
[[nodiscard]] std::string ExecutableFolder();

// An environment variable, or nothing when it is not set.
[[nodiscard]] std::optional<std::string> GetEnvironment(std::string_view name);

void SleepMilliseconds(uint32_t ms);

// Whether RelaunchElevated can work on this system. POSIX: never.
[[nodiscard]] bool CanRelaunchElevated();

// Starts the program again with administrator rights and the given parameter text. Returns
// true when the new process was started. A POSIX game is never elevated: it always returns
// false, and the caller falls back to the per-user folder.
[[nodiscard]] bool RelaunchElevated(std::string_view executable, std::string_view parameters);

struct ProgramOptions {
  std::string workingFolder;          // empty: the caller's
  std::chrono::milliseconds wait{0};  // how long to wait for the program to end
  bool killAtDeadline = false;        // a program still running then is killed
  bool captureOutput = false;         // else standard output goes to the null device
  size_t maxOutput = 0;               // captured bytes kept; the rest is read and dropped
};

// What became of a program RunProgram started.
struct ProgramRun {
  bool started = false;
  bool exited = false;        // it ended normally within the wait
  int exitCode = -1;          // when it exited
  bool stillRunning = false;  // the wait ran out (and it was not killed)
  std::string output;         // standard output, when captured
};

// Runs argv[0] with its arguments, never through a shell: a bare name is looked up on PATH,
// a path is taken as it stands. Standard input and standard error are the null device. Waits up
// to options.wait for it to end. A program left running is waited for in the background, so it
// leaves nothing behind when it ends.
[[nodiscard]] ProgramRun RunProgram(std::span<const std::string> argv,
                                    const ProgramOptions& options);

// Starts a program as RunProgram does and returns at once, without waiting for it at all (the
// desktop's opener, which may take its time). True when it was started.
[[nodiscard]] bool StartProgram(std::span<const std::string> argv);

}  // namespace port
