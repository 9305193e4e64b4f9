#pragma once

#include <string_view>

namespace port {

// Opens the lock file of that name (created with mode 0600 when `create` is set) when it is a
// regular file of the user's own, never through a link. The descriptor (close-on-exec), or -1.
[[nodiscard]] int OpenOwnLockFile(std::string_view name, bool create);

}  // namespace port
