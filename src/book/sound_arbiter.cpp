/*
 * Routes the book's sound calls to the host's callbacks and decides whether an item may start a
 * sound. Play weighs two pieces of state: the exclusive slot that ClaimExclusive fills and frees,
 * and the voice of the last arbitrated sound, which is forgotten once the host no longer reports
 * it playing. The other calls only forward to the host.
 */
#include "book/sound_arbiter.h"

#include "book/engine.h"
#include "book/item.h"
#include "book/resource_cache.h"
#include "formats/archive.h"

namespace bk {

int32_t SoundArbiter::Play(Item* item, uint16_t soundId, varrok::Archive* archive) {
  varrok::Archive* source = resources_.Find(archive, varrok::kTagSound, soundId).archive;
  if (!source || !host_.playArchiveSound) return 0;
  if (!item) return host_.playArchiveSound(source, soundId);
  // A finished voice, or a host that cannot say whether it plays, no longer blocks anyone.
  if (lastVoice_ != 0 && !(host_.isSoundPlaying && host_.isSoundPlaying(lastVoice_))) {
    lastVoice_ = 0;
  }
  const bool previousPlays = lastVoice_ != 0;
  // An overriding item skips both checks while a voice plays and leaves the voice's owner
  // unchanged.
  if (!(item->soundOverrides && previousPlays)) {
    if (exclusiveId_ != 0 && static_cast<uint16_t>(exclusiveId_) != item->id &&
        static_cast<uint16_t>(exclusivePriority_ - 1) < item->exclusivePriority) {
      return 0;
    }
    if (!item->soundOverrides && previousPlays && static_cast<uint16_t>(voiceItemId_) != item->id &&
        static_cast<uint16_t>(voicePriority_ - 1) < item->exclusivePriority) {
      return 0;
    }
    voiceItemId_ = static_cast<int16_t>(item->id);
    voicePriority_ = item->exclusivePriority;
  }
  const int32_t sound = host_.playArchiveSound(source, soundId);
  // Overriding sounds are never remembered as the voice, so they never block later items.
  if (!item->soundOverrides) lastVoice_ = sound;
  return sound;
}

int32_t SoundArbiter::PlayFile(const std::string& path) {
  return host_.playSoundFile ? host_.playSoundFile(path) : 0;
}

void SoundArbiter::Stop(int32_t sound) {
  if (host_.stopSound) host_.stopSound(sound);
}

bool SoundArbiter::Playing(int32_t sound) {
  return host_.isSoundPlaying && host_.isSoundPlaying(sound);
}

void SoundArbiter::Pause(int32_t sound, bool pause) {
  if (host_.pauseSound) host_.pauseSound(sound, pause);
}

double SoundArbiter::Position(int32_t sound) {
  return host_.soundPosition ? host_.soundPosition(sound) : -2;
}

void SoundArbiter::ClaimExclusive(const Item& item, bool on) {
  if (!on) {
    exclusiveId_ = 0;
    exclusivePriority_ = 0;
  } else if (exclusiveId_ == 0) {
    exclusiveId_ = static_cast<int16_t>(item.id);
    exclusivePriority_ = item.exclusivePriority;
  }
}

}  // namespace bk
