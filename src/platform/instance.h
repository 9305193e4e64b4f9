#pragma once

#include <string>
#include <string_view>

#include "platform/named_lock.h"

namespace port {

// The name every copy of the game and the updater agree on.
inline constexpr std::string_view kInstanceMutexName = "Local\\TottlesAdventureGame_x64_Quillworks";

enum class InstanceLock {
  Owned,        // this process holds the lock for the rest of its life
  Busy,         // another copy of the game holds it
  Unavailable,  // the lock cannot be made (no folder, not ours, ...): nobody is known to run
};

// Takes the single-instance lock (a NamedLock). Without retry it tries once; with retry (a
// relaunched copy waiting for its parent to let go) up to 51 times, 100 ms apart, while the lock is
// Busy. On POSIX the holder answers BringRunningGameToFront requests from then on (see
// TakeRaiseRequest); on Windows the second copy brings the holder's window forward itself.
[[nodiscard]] InstanceLock AcquireSingleInstance(bool retry);

// Lets the lock go before this process ends (used just before a relaunch).
void ReleaseSingleInstance();

// Asks the copy that holds the lock to restore its window and bring it to the front (Windows:
// restores and foregrounds the first visible or minimised SDL window of another process running
// this same program). True when the request reached it.
[[nodiscard]] bool BringRunningGameToFront();

// True once for each time (or burst of times) another copy asked this lock holder to come to
// the front since the last call. The Game polls it from its loop.
[[nodiscard]] bool TakeRaiseRequest();

}  // namespace port
