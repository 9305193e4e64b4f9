#pragma once

#include <sys/types.h>

namespace port {

// Opens `path` for writing from its start as a file of the user's own in a folder others may
// write to (the log, the crash report). An existing entry is reused (and emptied) only when it
// is a regular file of this user with no other name; anything else there (a link, dangling or
// not, a pipe, another user's file) is removed and a new file created exclusively. A link is
// never followed. Makes only async-signal-safe calls, so a signal handler may use it. The
// descriptor (close-on-exec), or -1.
[[nodiscard]] int OpenOwnFileForWriting(const char* path, mode_t mode);

}  // namespace port
