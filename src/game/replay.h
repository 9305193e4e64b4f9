#pragma once

#include "shell/launch_options.h"

namespace port {

// Plays a replay script against the book with no window, no audio device and synthetic time:
// each step applies the script's commands as SDL events, runs one UpdateStep and renders one
// frame. Writes the shots and state dumps the script asks for. The process exit code.
int RunReplay(LaunchOptions options);

}  // namespace port
