/*
 * Passes log lines and script-file names to the host's optional callbacks, and hands over queued
 * notifications by swapping them out, which leaves the queue empty.
 */
#include "book/host_channel.h"

#include <utility>

namespace bk {

void HostChannel::Log(std::string_view text) const {
  if (host_.log) host_.log(std::string(text));
}

std::string HostChannel::ResolveScriptFile(const std::string& fileName) const {
  return host_.resolveScriptFile ? host_.resolveScriptFile(fileName) : fileName;
}

std::vector<NotifyEvent> HostChannel::TakeNotifications() {
  std::vector<NotifyEvent> taken;
  taken.swap(queued_);
  return taken;
}

}  // namespace bk
