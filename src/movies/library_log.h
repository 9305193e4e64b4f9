#pragma once

#include <functional>
#include <string_view>

namespace qtshim {

// Receives one finished log line of the media library, newline included.
using LibraryLogSink = std::function<void(std::string_view line)>;

// Routes the media library's own log through one callback for the whole process: each message
// of warning level or worse becomes one line, "media: NAME: MESSAGE\n", where NAME is the codec,
// format or other library object that wrote it (never its address); everything else is
// dropped. Without a sink the lines go to standard error, which is the game's log. Called once
// at start-up, before any decoder exists; the library may log from its own threads.
void RouteLibraryLog(LibraryLogSink sink = {});

}  // namespace qtshim
