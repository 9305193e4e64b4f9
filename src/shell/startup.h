#pragma once

#include <cstdio>
#include <optional>

#include "shell/launch_options.h"

namespace port {

// Answers --help (the usage text) and --version ("TOTTLES " and the four-part version) on
// `out`. Returns the exit code when one of them was asked for, so the program ends before it
// creates a folder or opens a window; nothing otherwise.
[[nodiscard]] std::optional<int> AnswerInfoOptions(const LaunchOptions& options, FILE* out);

// Takes the single-instance lock. When another copy holds it, asks that copy to come to the
// front, says so and returns false: this process must exit with 0. A lock that cannot be made
// at all is reported on standard error and the game starts without it.
[[nodiscard]] bool TakeSingleInstance(bool retry);

}  // namespace port
