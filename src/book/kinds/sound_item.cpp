/*
 * Plays a sound item as one engine voice per pass. While the engine flags a hold, Play marks the
 * start as pending and Update starts it once the hold lifts. Update ends the pass when the host
 * reports the voice silent. SetActive pauses and resumes the voice, and paused records whether
 * this item did the pausing.
 */
#include "book/kinds/sound_item.h"

#include "book/engine.h"
#include "book/page.h"
#include "formats/page_resources.h"

namespace bk {

SoundItem::SoundItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemSound) {
}

void SoundItem::SetActive(bool on) {
  Item::SetActive(on);
  if (voice == 0) return;
  // Only a voice that is still playing is paused, and only a voice this item paused is resumed.
  if (!active && !paused && engine->Sounds().Playing(voice)) {
    engine->Sounds().Pause(voice, true);
    paused = true;
  } else if (active && paused) {
    engine->Sounds().Pause(voice, false);
    paused = false;
  }
}

void SoundItem::Update() {
  // A pending start is retried every tick until the hold lifts.
  if (startPending && !engine->Flags().Hold()) {
    startPending = false;
    Play(true, true, 0);
  }
  if (SoundOn() && !engine->Sounds().Playing(voice)) {
    voice = 0;
    EndPlay(true);
  }
  Item::Update();
}

bool SoundItem::Play(bool startMedia, bool option, int32_t param) {
  if (!startMedia) return Item::Play(false, option, param);
  StopVoice();
  paused = false;
  startPending = false;
  // The old voice is already stopped, so an unloaded or disabled item ends silent and returns
  // false.
  if (!loaded || !IsEnabled()) return false;
  if (engine->Flags().Hold()) {
    startPending = true;
    return true;
  }
  voice = engine->Sounds().Play(this, resourceId, page ? page->archive : nullptr);
  // A voice of 0 means the sound did not start; the queued finish ends the pass at the next tick.
  if (!SoundOn()) engine->Ends().QueueFinish(*this);
  return true;
}

void SoundItem::StopNow() {
  startPending = false;
  StopVoice();
  paused = false;
  if (playing) {
    loopsLeft = 0;
    EndPlay(true);
  }
}

void SoundItem::ReleaseMedia() {
  StopVoice();
  paused = false;
}

void SoundItem::StopVoice() {
  // The voice is forgotten with the stop, so the next update does not find it silent and end
  // the pass a second time.
  if (voice == 0) return;
  engine->Sounds().Stop(voice);
  voice = 0;
}

std::unique_ptr<Item> SoundItem::Clone() const {
  return std::make_unique<SoundItem>(*engine, page, rect);
}

}  // namespace bk
