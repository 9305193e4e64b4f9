#pragma once

#include <string_view>

namespace port {

// Installs the handler that writes "tottles_crash.txt" (exception line, fault frame, thread
// stack with module names and offsets) when the process crashes, on Windows also the minidump
// "tottles_crash.dmp" (the unhandled-exception filter), then lets the process die as it would
// have. Called first thing at start-up.
void InstallCrashHandler();

// Where crash reports go: the log folder once it is known (it ends with a separator). Until
// then they go next to the executable. Also takes note of the modules loaded since start-up:
// the report names only modules it knew of before the crash.
void SetCrashReportFolder(std::string_view folder);

}  // namespace port
