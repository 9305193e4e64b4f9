#pragma once

#include <cstdint>

#include "book/item.h"

namespace bk {

// A sound (type 65): each pass plays the tWAV of its resource id through the engine's voice
// arbitration. A pass ends when the host says the voice no longer plays, or at the next tick
// when the sound could not start (missing, refused, or no audio at all).
class SoundItem : public Item {
 public:
  SoundItem(Engine& owner, Page* fromPage, Rect itemRect);

  std::unique_ptr<Item> Clone() const override;

  // Pauses the voice while the item is inactive and resumes it when it is active again.
  void SetActive(bool on) override;
  void Update() override;
  // While the engine holds, the start waits for the hold to end (the play counts as started).
  bool Play(bool startMedia, bool option, int32_t param) override;
  void StopNow() override;
  void ReleaseMedia() override;

  // Stops the voice, if any; the item then has no sound on.
  void StopVoice();

  // A voice is playing for the item.
  [[nodiscard]] bool SoundOn() const { return voice != 0; }

  bool paused = false;
  bool startPending = false;
  int32_t voice = 0;
};

}  // namespace bk
