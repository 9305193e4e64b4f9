/*
 * Forwards the media library's log messages of warning level or worse to one process-wide sink as
 * whole prefixed lines. OnLibraryLog formats each call, gathers pieces per thread until a newline
 * and passes each finished line to Emit. Emit holds the lock that RouteLibraryLog also takes, so
 * the sink is never replaced while a line is being written.
 */
#include "movies/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/print.h"

namespace qtshim {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

LibraryLogSink& Sink() {
  static LibraryLogSink sink;
  return sink;
}

// The library's own name for the object that logs ("cinepak" for a Cinepak decoder).
const char* ObjectName(void* object) {
  if (object == nullptr) return "ffmpeg";
  // A logging object begins with a pointer to its AVClass, whose item_name gives the name.
  const AVClass* type = *static_cast<const AVClass* const*>(object);
  if (type == nullptr || type->item_name == nullptr) return "ffmpeg";
  const char* name = type->item_name(object);
  return name != nullptr && *name != '\0' ? name : "ffmpeg";
}

void Emit(std::string_view line) {
  std::lock_guard<std::mutex> hold(SinkLock());
  if (Sink()) {
    Sink()(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

PORT_PRINTF(3, 0) void OnLibraryLog(void* object, int level, const char* format, va_list args) {
  // Higher level numbers are less severe, so everything above the warning level is dropped.
  if (level > AV_LOG_WARNING) return;
  // The library sometimes writes one line in several calls; each thread keeps its unfinished
  // line until the newline arrives.
  thread_local std::string pending;
  char text[1024];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (pending.empty()) pending = std::string("media: ") + ObjectName(object) + ": ";
  // vsnprintf reports the full length even when it truncates; at most 1023 characters fit in text.
  pending.append(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
  size_t end = 0;
  while ((end = pending.find('\n')) != std::string::npos) {
    Emit(std::string_view(pending).substr(0, end + 1));
    pending.erase(0, end + 1);
    // Text left after a newline starts a new line and gets its own prefix.
    if (!pending.empty()) pending.insert(0, std::string("media: ") + ObjectName(object) + ": ");
  }
}

}  // namespace

void RouteLibraryLog(LibraryLogSink sink) {
  {
    std::lock_guard<std::mutex> hold(SinkLock());
    Sink() = std::move(sink);
  }
  // The callback is installed after the sink, so the first message already finds it.
  av_log_set_callback(OnLibraryLog);
}

}  // namespace qtshim
