#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/movie_playback.h"
#include "book/script_entry.h"

namespace varrok {
class Archive;
}  // namespace varrok

namespace bk {

// The services the host gives the engine, in their fixed order. Any of them may be empty; an
// operation that needs an empty one does nothing and answers its none value.
struct BookHost {
  std::function<varrok::Archive*(const std::string& path)> openArchive;                 // 0
  std::function<std::string(const std::string& fileName)> resolveScriptFile;            // 1
  std::function<int32_t(varrok::Archive* archive, uint16_t soundId)> playArchiveSound;  // 2
  std::function<int32_t(const std::string& path)> playSoundFile;                        // 3
  std::function<void(int32_t sound)> stopSound;                                         // 4
  std::function<void(int32_t sound, bool pause)> pauseSound;                            // 5
  std::function<bool(int32_t sound)> isSoundPlaying;                                    // 6
  std::function<double(int32_t sound)> soundPosition;                                   // 7
  std::function<std::unique_ptr<MoviePlayback>(varrok::Archive* archive, uint16_t movieId)>
      openMovie;                                         // 8
  std::function<void(const NotifyEvent& event)> notify;  // 9
  std::function<void(const std::string& text)> log;      // 10
};

// The engine's way out to its host: the host's services, its log, its script-file names, and
// the notifications that wait for the end of the tick.
class HostChannel {
 public:
  explicit HostChannel(BookHost host) : host_(std::move(host)) {}

  // The host's services, for the parts and kinds that use them directly.
  const BookHost& Services() const { return host_; }
  // Sends a line to the host's log callback (nothing when it has none).
  void Log(std::string_view text) const;
  // The host's file-name service applied to the name, or the name itself without one.
  std::string ResolveScriptFile(const std::string& fileName) const;

  void QueueNotify(NotifyEvent notification) { queued_.push_back(std::move(notification)); }
  // The queued notifications in the order queued; the queue is empty afterwards.
  std::vector<NotifyEvent> TakeNotifications();

 private:
  BookHost host_;
  std::vector<NotifyEvent> queued_;
};

}  // namespace bk
