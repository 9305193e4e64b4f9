#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "book/item.h"
#include "book/movie_playback.h"

namespace bk {

// A movie (type 67): plays the prepared movie of its tMOV id through the host's movie service,
// with its soundtrack as a voice, and reports the end once the picture has run out (for "Zoom"
// movies during a page transition, 1200 ms later). The engine keeps its clock with the
// soundtrack; the renderer draws its pictures.
class MovieItem : public Item {
 public:
  MovieItem(Engine& owner, Page* fromPage, Rect itemRect);

  std::unique_ptr<Item> Clone() const override;

  void Update() override;
  bool Play(bool startMedia, bool option, int32_t param) override;
  void StopNow() override;
  void Activate() override;
  void Deactivate() override;
  void ReleaseMedia() override;
  void SyncMovie(uint32_t elapsedMs) override;
  [[nodiscard]] bool MovieOnScreen(bool flag) const override;
  void SetMovieTrack(int32_t track, bool on) override;
  [[nodiscard]] bool PlaysMovie() const override;

  // Opens the movie through the host (only on a page); keeps the old player when it fails.
  void OpenMovie();
  void StopVoice();
  MoviePlayback* Player() const { return player.get(); }

  int32_t waitCounter = 0;
  std::map<int32_t, bool> trackFlags;
  std::unique_ptr<MoviePlayback> player;
  int32_t voice = 0;
  uint32_t endDeadline = 0;
  bool finished = false;
  uint32_t dropAt = 0;
};

}  // namespace bk
