#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/item.h"
#include "formats/anim_resources.h"
#include "formats/bitmap.h"

namespace bk {

// One SCRP of an animation as the player runs it.
struct AnimTrack {
  std::vector<varrok::AnimOp> operations;
  size_t programCounter = 0;  // index of the next operation
  uint16_t shape = 0;         // 1-based shape number; 0 = none
  Point position;             // where the shape's registration point goes, from the origin
  int32_t hold = 0;           // frame steps left to hold the current frame
};

// An animation (type 64): the ANI  of its resource id with its SPR#, SHP# and SCRP resources,
// played track by track. Frames advance in Update at the frame delay the scripts set; a play's
// pass ends when every track has run out (and the animation's own sound has finished).
class AnimItem : public Item {
 public:
  // What one step of a track reports.
  enum class StepResult {
    Shows,     // a frame is shown; the step is over
    Waits,     // the track waits (for its sound, or for the engine's hold); the frame stays
    Finished,  // the script has run out
  };

  AnimItem(Engine& owner, Page* fromPage, Rect itemRect);

  std::unique_ptr<Item> Clone() const override;

  void SetEnabled(bool on) override;
  [[nodiscard]] bool HitTest(Point p) override;
  void Update() override;
  void Draw(DrawContext& context) override;
  bool Play(bool startMedia, bool option, int32_t param) override;
  void EndPlay(bool passFinished) override;
  // Reads the four resources (the page's archive first, then the open archives from the
  // newest) and takes every shape's bitmap from the engine's cache; "%s: no ANI %u" when the
  // ANI  is missing or short. Event 23 in every case.
  void LoadMedia() override;
  // Rewinds and steps n frames without playing (sounds and broadcasts are skipped); 0xFFFF
  // runs to the end.
  void SeekFrame(int32_t frame) override;
  // Rewinds and steps until the frame delays stepped add up to more than ms.
  void SeekTime(int32_t ms) override;
  void EnterPhase(int16_t phase) override;
  void StopNow() override;
  // Stops the frames and the voice as well as the play.
  void Halt() override;
  [[nodiscard]] bool Haltable() const override { return playing; }
  void SilenceForMovie() override;
  void Activate() override;
  // The placed bitmaps of the shapes shown now; rect when none is shown.
  Rect Bounds() const override;
  int32_t CurrentFrame() const override;
  int32_t CurrentTime() const override;
  void ReleaseMedia() override;

  // One step of a track; `play` is false while seeking (no sounds, no broadcasts).
  StepResult TrackStep(AnimTrack& track, bool play);
  // One frame of the playing animation, when its frame is due; true when the pass has ended.
  [[nodiscard]] bool AnimAdvance();
  // Stops the animation's own sound, if any.
  void StopVoice();

  Rect placement;
  Rect clip;
  // A shape of the SHP#, with its bitmap decoded at load (owned by the engine's cache; null when
  // it cannot be decoded), so drawing a frame never decodes.
  struct Shape {
    uint16_t bitmapId = 0;
    Point registration;
    const varrok::Bitmap* bitmap = nullptr;
  };
  std::vector<Shape> shapes;  // in SHP# order; scripts select them from 1
  std::vector<AnimTrack> tracks;
  uint32_t frameDelay = 1;
  uint32_t lastFrameTime = 0;
  uint32_t frameNumber = 0;
  bool animating = false;
  bool showing = false;
  bool mediaLoaded = false;
  int32_t voice = 0;
  uint32_t voiceStart = 0;
  int16_t voiceId = 0;

 private:
  // The frame's placed bitmap of a track's shape: its bitmap and top-left world corner.
  const varrok::Bitmap* ShapeBitmap(const AnimTrack& track, Point* corner) const;
  void RewindTracks();
  // One frame step of every track while seeking; false (showing off) when none showed.
  [[nodiscard]] bool SeekStep();
  // Advances while animating; a finished pass ends the play's pass (after the update loop
  // when the engine is in it).
  void AdvanceAndFinish();

  uint64_t mediaStarts_ = 0;  // counts Play(true) starts, for Update
};

}  // namespace bk
