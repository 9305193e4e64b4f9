#pragma once

#include <string_view>

namespace port {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file the program
// opens later takes a standard stream's number (a lock file on descriptor 1 would catch every
// log line). Called first thing at start-up, before anything opens a file.
void EnsureStdDescriptorsOpen();

// Whether the program's output has somewhere to go that the user sees or chose.
// POSIX rule: standard output counts as a console when it is a terminal, or when the caller
// redirected it to a file or a pipe. When it is closed, /dev/null or a socket (a desktop
// launcher or the session's journal), there is no console and the log file takes the lines.
// Windows rule: the process has a console window (a GUI program has none, so its lines always
// go to the log file).
[[nodiscard]] bool HasConsole();

// Reopens standard output on the file (truncating) and makes standard error a duplicate of
// it, so both streams land in the file in call order. False (streams untouched) on failure.
[[nodiscard]] bool RedirectStdStreams(std::string_view path);

// Both streams unbuffered, so a crash loses no line.
void SetStdStreamsUnbuffered();

}  // namespace port
