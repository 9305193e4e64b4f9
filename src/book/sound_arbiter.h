#pragma once

#include <cstdint>
#include <string>

namespace varrok {
class Archive;
}  // namespace varrok

namespace bk {

struct BookHost;
class Item;
class ResourceCache;

// The book's sounds through the host, and who may start one: the exclusive slot an item's
// play claims and the voice the last arbitrated sound holds. A lower non-zero priority number
// wins; 0 never blocks. Every call is safe without the host service it needs (it then answers
// its none value).
class SoundArbiter {
 public:
  SoundArbiter(const BookHost& host, const ResourceCache& resources)
      : host_(host), resources_(resources) {}

  // Starts the tWAV of the id (found as ResourceCache::Find does) for the item, or without
  // arbitration for a null item. 0 when the tWAV is missing, the host has no sound service or
  // the sound is refused.
  int32_t Play(Item* item, uint16_t soundId, varrok::Archive* archive);
  // A sound file (a movie's prepared soundtrack), without arbitration; 0 when refused.
  int32_t PlayFile(const std::string& path);
  void Stop(int32_t sound);
  [[nodiscard]] bool Playing(int32_t sound);
  void Pause(int32_t sound, bool pause);
  // The host's sound position in seconds; -2 without the service.
  double Position(int32_t sound);

  // The exclusive slot: claimed by the item (only when free) or freed.
  void ClaimExclusive(const Item& item, bool on);
  int16_t ExclusiveId() const { return exclusiveId_; }

 private:
  const BookHost& host_;
  const ResourceCache& resources_;
  int16_t exclusiveId_ = 0;
  int16_t exclusivePriority_ = 0;
  int32_t lastVoice_ = 0;
  int16_t voiceItemId_ = 0;
  int16_t voicePriority_ = 0;
};

}  // namespace bk
