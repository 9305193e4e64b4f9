#pragma once

#include <string>
#include <string_view>

namespace port {

// The name every copy of the game and the updater agree on.
inline constexpr std::string_view kInstanceMutexName = "Local\\TottlesAdventureGame_x64_Quillworks";

// Takes the single-instance lock for the rest of the process's life. Without retry it tries
// once; with retry (a relaunched copy waiting for its parent to let go) up to 51 times, 100 ms
// apart. False when another process holds it or it cannot be created.
bool AcquireSingleInstance(bool retry);

// Lets the lock go before this process ends (used just before a relaunch).
void ReleaseSingleInstance();

// POSIX: the lock file that stands for a named mutex: the user's runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder) and the name with unsafe characters replaced.
std::string InstanceLockPath(std::string_view mutexName);

}  // namespace port
