#include "book/kinds/anim_item.h"

#include <algorithm>
#include <optional>

#include "base/bytes.h"
#include "base/print.h"
#include "book/blit.h"
#include "book/engine.h"
#include "book/page.h"
#include "formats/archive.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// A sound the animation started may take this long to be heard; the frames wait for it.
constexpr uint32_t kVoiceStartWaitMs = 300;
// SeekFrame with this count runs the scripts to their end.
constexpr int32_t kSeekToEnd = 0xFFFF;

// The resource from the page archive, else from the open archives, newest first.
std::optional<std::vector<uint8_t>> ReadFrom(const ResourceCache& resources,
                                             varrok::Archive* archive, uint32_t tag,
                                             uint16_t resourceId) {
  const ResourceCache::Found found = resources.Find(archive, tag, resourceId);
  if (!found.archive) return std::nullopt;
  return found.archive->ReadResource(*found.entry);
}

}  // namespace

AnimItem::AnimItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemAnim) {
}

void AnimItem::SetEnabled(bool on) {
  if (!on && loaded && IsEnabled() && animating) {
    // Frozen: the frames stop where they are until the animation is enabled again.
    StopVoice();
    showing = false;
  } else if (on && animating && active && !loaded) {
    lastFrameTime = 0;
  }
  Item::SetEnabled(on);
}

bool AnimItem::HitTest(Point p) {
  if (!Item::HitTest(p)) return false;
  const int32_t wrap = WrapWidth(engine->ViewAndWorld());
  const int64_t shifts[] = {0, wrap, -int64_t{wrap}};
  const size_t tries = wrap > 0 ? 3 : 1;
  for (const AnimTrack& track : tracks) {
    Point corner;
    const varrok::Bitmap* bitmap = ShapeBitmap(track, &corner);
    if (!bitmap) continue;
    for (size_t i = 0; i < tries; ++i) {
      if (OpaquePixel(*bitmap, p.x + shifts[i] - corner.x, int64_t{p.y} - corner.y)) return true;
    }
  }
  return false;
}

void AnimItem::Update() {
  AdvanceAndFinish();
  const uint64_t starts = mediaStarts_;
  Item::Update();
  // A pass that the base rule has just restarted shows its next frame in this tick already.
  if (mediaStarts_ != starts) AdvanceAndFinish();
}

void AnimItem::AdvanceAndFinish() {
  if (!mediaLoaded || !loaded || !IsEnabled() || !animating) return;
  showing = true;
  if (!AnimAdvance()) return;
  animating = false;
  // The end of a pass runs scripts; inside the engine's update loop they wait for its end.
  if (engine->Ends().Updating()) {
    engine->Ends().Defer(*this);
  } else {
    EndPlay(true);
  }
}

void AnimItem::Draw(DrawContext& context) {
  if (!loaded || !visible || !shown) return;
  const int32_t clipWidth = clip.right - clip.left;
  const int32_t clipHeight = clip.bottom - clip.top;
  // A clip as large as the screen is no clip at all.
  const bool clipped =
      clipWidth > 0 && clipHeight > 0 && (clipWidth < kScreenWidth || clipHeight < kScreenHeight);
  const Rect moved{clip.left + offset.x, clip.top + offset.y, clip.right + offset.x,
                   clip.bottom + offset.y};
  const int32_t wrap = WrapWidth(engine->ViewAndWorld());
  for (const AnimTrack& track : tracks) {
    Point corner;
    if (const varrok::Bitmap* bitmap = ShapeBitmap(track, &corner)) {
      Blit(context, *bitmap, corner.x, corner.y, wrap, clipped ? &moved : nullptr);
    }
  }
}

bool AnimItem::Play(bool startMedia, bool option, int32_t param) {
  if (!startMedia) return Item::Play(false, option, param);
  if (!loaded || !IsEnabled()) return animating;
  // Without its ANI  the animation has nothing to show: like an item without media, its pass
  // ends at the next tick instead of never.
  if (!mediaLoaded) return Item::Play(true, option, param);
  if (option) SeekFrame(1);
  lastFrameTime = 0;
  animating = true;
  showing = true;
  ++mediaStarts_;
  return true;
}

void AnimItem::EndPlay(bool passFinished) {
  if (!passFinished) {
    StopVoice();
    showing = false;
  }
  Item::EndPlay(passFinished);
}

void AnimItem::LoadMedia() {
  placement = {};
  clip = {};
  shapes.clear();
  tracks.clear();
  mediaLoaded = false;
  varrok::Archive* archive = page ? page->archive : nullptr;
  std::optional<std::vector<uint8_t>> aniBytes =
      ReadFrom(engine->Resources(), archive, varrok::kTagAnimation, resourceId);
  std::optional<varrok::AniResource> ani =
      aniBytes ? varrok::ReadAni(*aniBytes) : std::optional<varrok::AniResource>();
  if (!ani) {
    engine->Channel().Log(port::Format("%s: no ANI %u", name.c_str(), unsigned{resourceId}));
    Item::LoadMedia();
    return;
  }
  placement = {ani->placement.left, ani->placement.top, ani->placement.right,
               ani->placement.bottom};
  clip = {ani->clip.left, ani->clip.top, ani->clip.right, ani->clip.bottom};
  std::optional<std::vector<uint8_t>> spriteBytes =
      ReadFrom(engine->Resources(), archive, varrok::kTagSprites, ani->SpriteId());
  std::optional<varrok::SpriteList> sprites =
      spriteBytes ? varrok::ReadSpriteList(*spriteBytes) : std::optional<varrok::SpriteList>();
  if (sprites) {
    // Resource ids are 16 bits; the 32-bit fields match by their low half.
    if (std::optional<std::vector<uint8_t>> shapeBytes =
            ReadFrom(engine->Resources(), archive, varrok::kTagShapes,
                     static_cast<uint16_t>(sprites->shapeListId))) {
      for (const varrok::Shape& shape : varrok::ReadShapes(*shapeBytes)) {
        shapes.push_back({shape.bitmapId,
                          {shape.registrationX, shape.registrationY},
                          engine->Resources().BitmapFor(archive, shape.bitmapId)});
      }
    }
    for (uint32_t scriptId : sprites->scriptIds) {
      if (scriptId == 0) continue;
      AnimTrack track;
      if (std::optional<std::vector<uint8_t>> script = ReadFrom(
              engine->Resources(), archive, varrok::kTagScript, static_cast<uint16_t>(scriptId))) {
        track.operations = varrok::ReadAnimScript(*script);
      }
      tracks.push_back(std::move(track));
    }
  }
  mediaLoaded = true;
  Item::LoadMedia();
}

void AnimItem::RewindTracks() {
  StopVoice();
  lastFrameTime = 0;
  frameNumber = 0;
  for (AnimTrack& track : tracks) {
    track.programCounter = 0;
    track.shape = 0;
    track.position = {};
    track.hold = 0;
  }
}

bool AnimItem::SeekStep() {
  bool shows = false;
  for (AnimTrack& track : tracks) {
    if (TrackStep(track, false) == StepResult::Shows) shows = true;
  }
  if (!shows) {
    showing = false;
    return false;
  }
  ++frameNumber;
  return true;
}

void AnimItem::SeekFrame(int32_t frame) {
  RewindTracks();
  for (int32_t step = 0; step < frame && SeekStep(); ++step) {
  }
}

void AnimItem::SeekTime(int32_t ms) {
  RewindTracks();
  for (int64_t stepped = 0; stepped <= ms && SeekStep(); stepped += frameDelay) {
  }
}

void AnimItem::EnterPhase(int16_t phase) {
  if (phase == loadPhase) SeekFrame(1);
  Item::EnterPhase(phase);
}

void AnimItem::StopNow() {
  if (animating) {
    StopVoice();
    showing = false;
    SeekFrame(kSeekToEnd);
  }
  animating = false;
  if (playing) {
    loopsLeft = 0;
    SeekFrame(kSeekToEnd);
    EndPlay(true);
  }
}

void AnimItem::Halt() {
  animating = false;
  StopVoice();
  Item::Halt();
  showing = false;
}

void AnimItem::SilenceForMovie() {
  if (voice != 0) engine->Sounds().Stop(voice);
  voice = 0;
  voiceStart = 0;
}

void AnimItem::Activate() {
  if (!loaded && loadPhase == kPhaseExplicit) SeekFrame(1);
  Item::Activate();
}

Rect AnimItem::Bounds() const {
  std::optional<Rect> bounds;
  for (const AnimTrack& track : tracks) {
    Point corner;
    const varrok::Bitmap* bitmap = ShapeBitmap(track, &corner);
    if (!bitmap) continue;
    const Rect placed{corner.x, corner.y, corner.x + bitmap->width, corner.y + bitmap->height};
    bounds = bounds ? Union(*bounds, placed) : placed;
  }
  return bounds.value_or(rect);
}

int32_t AnimItem::CurrentFrame() const {
  return static_cast<int32_t>(frameNumber);
}

int32_t AnimItem::CurrentTime() const {
  return static_cast<int32_t>(frameNumber * frameDelay);
}

void AnimItem::ReleaseMedia() {
  StopVoice();
  showing = false;
}

AnimItem::StepResult AnimItem::TrackStep(AnimTrack& track, bool play) {
  if (track.hold > 0 && --track.hold != 0) return StepResult::Shows;
  if (track.programCounter >= track.operations.size()) return StepResult::Finished;
  // The operations are indexed anew on every turn: a broadcast runs scripts, which may seek
  // this very animation.
  while (track.programCounter < track.operations.size()) {
    const varrok::AnimOp& op = track.operations[track.programCounter++];
    port::ByteReader r(op.data);
    const auto stopOwn = [this](uint16_t soundId) {
      if (static_cast<uint16_t>(voiceId) == soundId && voice != 0) StopVoice();
    };
    switch (static_cast<varrok::AnimOpcode>(op.opcode)) {
      case varrok::AnimOpcode::Broadcast:
        if (play && r.Has(2)) engine->BroadcastMessage(r.U16BE(), id);
        break;
      case varrok::AnimOpcode::DelaySixtieths:
        if (r.Has(2)) frameDelay = varrok::DelayFromSixtieths(r.U16BE());
        break;
      case varrok::AnimOpcode::Position:
        if (r.Has(4)) {
          const int32_t x = r.S16BE();
          const int32_t y = r.S16BE();
          track.position = {x, y};
        }
        break;
      case varrok::AnimOpcode::Show:
        return StepResult::Shows;
      case varrok::AnimOpcode::SelectShape:
        if (r.Has(2)) {
          const uint16_t number = r.U16BE();
          track.shape = number <= shapes.size() ? number : 0;
        }
        break;
      case varrok::AnimOpcode::WaitFrame:
        if (r.Has(4) && frameNumber < r.U32BE()) {
          --track.programCounter;
          return StepResult::Shows;
        }
        break;
      case varrok::AnimOpcode::StartSound:
        if (!r.Has(2)) break;
        if (!play) {
          stopOwn(r.U16BE());
        } else if (engine->Flags().Hold()) {
          --track.programCounter;
          return StepResult::Waits;
        } else {
          const uint16_t soundId = r.U16BE();
          StopVoice();
          voice = engine->Sounds().Play(nullptr, soundId, page ? page->archive : nullptr);
          voiceId = static_cast<int16_t>(soundId);
          if (voice != 0) voiceStart = engine->Now();
        }
        break;
      case varrok::AnimOpcode::WaitSound:
        if (!r.Has(2)) break;
        if (!play) {
          stopOwn(r.U16BE());
        } else if (static_cast<uint16_t>(voiceId) == r.U16BE() && voice != 0 &&
                   engine->Sounds().Playing(voice)) {
          --track.programCounter;
          return StepResult::Waits;
        }
        break;
      case varrok::AnimOpcode::StopSound:
      case varrok::AnimOpcode::StopSound2:
        if (r.Has(2)) stopOwn(r.U16BE());
        break;
      case varrok::AnimOpcode::DelayRate:
        if (r.Has(2)) {
          if (std::optional<uint32_t> delay = varrok::DelayFromRate(r.U16BE())) frameDelay = *delay;
        }
        break;
      case varrok::AnimOpcode::Hold:
        if (r.Has(4)) {
          track.hold = static_cast<int32_t>(r.U32BE());
          if (track.hold != 0) return StepResult::Shows;
        }
        break;
      default:
        break;
    }
  }
  return StepResult::Shows;
}

bool AnimItem::AnimAdvance() {
  if (!showing) return false;
  const uint32_t now = engine->Now();
  if (voiceStart != 0 && voice != 0) {
    if (engine->Sounds().Position(voice) == 0 && now - voiceStart < kVoiceStartWaitMs) {
      lastFrameTime = now;
      return false;
    }
    voiceStart = 0;
  }
  uint32_t stepTime = now;
  if (lastFrameTime != 0) {
    const uint32_t due = lastFrameTime + frameDelay;
    if (!ClockReached(now, due + 1)) return false;
    // On time (within one more delay): the frame counts from when it was due, so the cadence
    // does not drift with the host's tick; later than that, from now.
    if (!ClockReached(now, due + frameDelay + 1)) stepTime = due;
  }
  // 0 means "no frame yet"; a frame stepped at the wrap counts from 1 ms later.
  lastFrameTime = stepTime != 0 ? stepTime : 1;
  if (voice != 0 && !engine->Sounds().Playing(voice)) voice = 0;
  bool shows = false;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const StepResult result = TrackStep(tracks[i], true);
    // A waiting track holds the whole frame: the tracks after it stay where they are, so a
    // sound and the frames of the other tracks keep in step.
    if (result == StepResult::Waits) return false;
    shows = shows || result == StepResult::Shows;
  }
  if (shows) {
    ++frameNumber;
    return false;
  }
  if (voice != 0) return false;  // the frames are over; the pass ends with the sound
  showing = false;
  return true;
}

void AnimItem::StopVoice() {
  if (voice == 0) return;
  engine->Sounds().Stop(voice);
  voice = 0;
}

const varrok::Bitmap* AnimItem::ShapeBitmap(const AnimTrack& track, Point* corner) const {
  const std::optional<size_t> index = varrok::ShapeIndex(track.shape, shapes.size());
  if (!index) return nullptr;
  const Shape& shape = shapes[*index];
  corner->x = offset.x + placement.left + track.position.x - shape.registration.x;
  corner->y = offset.y + placement.top + track.position.y - shape.registration.y;
  return shape.bitmap;
}

std::unique_ptr<Item> AnimItem::Clone() const {
  return std::make_unique<AnimItem>(*engine, page, rect);
}

}  // namespace bk
