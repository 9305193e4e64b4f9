/*
 * Plays a movie item by opening a MoviePlayback through the host's openMovie service and playing
 * its soundtrack as an engine voice. Play discards any old player and opens a fresh one. Update
 * watches for the end, waits out any transition delay, ends the pass and later drops the player.
 * SyncMovie keeps the player clock with the voice position. StopNow, ReleaseMedia and Deactivate
 * release the player and the voice, and trackFlags carries track choices across players.
 */
#include "book/kinds/movie_item.h"

#include <string_view>

#include "book/engine.h"
#include "book/page.h"
#include "formats/page_resources.h"

namespace bk {
namespace {

// A "Zoom" movie that ends during a page transition reports its end this much later, so the
// transition's first picture is not cut short.
constexpr uint32_t kZoomEndDelayMs = 1200;
// A finished movie keeps its last picture on screen this long before its player goes.
constexpr uint32_t kDropDelayMs = 400;
// Items at least this large cover the screen: their soundtrack replaces the animations' sounds.
constexpr int32_t kFullScreenWidth = 640;
constexpr int32_t kFullScreenHeight = 400;
// Clock units per second assumed when the movie gives none.
constexpr uint32_t kDefaultTimeScale = 600;

// The prefix match is case-sensitive, so "zoomIn" is not a Zoom movie.
bool IsZoom(const std::string& name) {
  return name.starts_with("Zoom");
}

}  // namespace

MovieItem::MovieItem(Engine& owner, Page* fromPage, Rect itemRect)
    : Item(owner, fromPage, itemRect, varrok::kItemMovie) {
}

void MovieItem::OpenMovie() {
  // Without a page there is no archive to open from. A host without the service leaves any
  // existing player as it is.
  if (page == nullptr || !engine->Channel().Services().openMovie) return;
  std::unique_ptr<MoviePlayback> opened =
      engine->Channel().Services().openMovie(page->archive, resourceId);
  if (!opened) return;
  // Track choices stored by SetMovieTrack before the movie opened are applied to each new player.
  for (const auto& [track, on] : trackFlags)
    opened->SetTrackEnabled(track, on);
  player = std::move(opened);
}

void MovieItem::StopVoice() {
  if (voice == 0) return;
  engine->Sounds().Stop(voice);
  voice = 0;
}

void MovieItem::Activate() {
  const bool wasLoaded = loaded;
  Item::Activate();
  // The movie opens only on the activation that first loads the item, and only if no player exists
  // yet.
  if (!wasLoaded && loaded && !player && (IsZoom(name) || timingMode == kTimingActivated)) {
    OpenMovie();
  }
}

bool MovieItem::Play(bool startMedia, bool option, int32_t param) {
  if (!startMedia) return Item::Play(false, option, param);
  endDeadline = 0;
  // An unloaded or disabled movie takes the base play path, unless its load phase is explicit.
  if (!((loaded && IsEnabled()) || loadPhase == kPhaseExplicit)) {
    return Item::Play(true, option, param);
  }
  // Each play drops the old player and voice first, so a replay never continues the previous
  // player.
  player.reset();
  StopVoice();
  OpenMovie();
  if (player) {
    // A fresh player has not finished: without this a movie played again would never end.
    finished = false;
    // A player whose clock already reports the end is rewound to 0.
    if (player->Clock() >= player->Duration()) player->SetClock(0);
    player->SetPlaying(true);
    if (!player->SoundtrackPath().empty())
      voice = engine->Sounds().PlayFile(player->SoundtrackPath());
  }
  // For example, a 640x400 rect asks every live item to SilenceForMovie, while a 320x400 rect
  // silences none.
  if (Width() >= kFullScreenWidth && Height() >= kFullScreenHeight) {
    for (Item* item : engine->Registry().Items()) {
      if (!item->dead) item->SilenceForMovie();
    }
  }
  if (!player) {
    engine->Channel().Log(name + ": movie " + std::to_string(resourceId) +
                          " not available, skipped");
  }
  // The return value is true even without a player. Update then ends the pass at the next tick
  // while playing is set.
  return true;
}

void MovieItem::Update() {
  const uint32_t now = engine->Now();
  // The player is dropped only if the movie is still finished, so a replay in the meantime keeps
  // its new player.
  if (dropAt != 0 && now >= dropAt) {
    dropAt = 0;
    if (finished) player.reset();
  }
  if (playing) {
    if (!player) {
      EndPlay(true);
    } else if (!finished && (player->Clock() >= player->Duration() || !player->Playing())) {
      if (endDeadline == 0) {
        bool transition = false;
        if (IsZoom(name) && engine->Variables().VariableExists("xvTransition")) {
          const std::string text = ToText(engine->Variables().Variable("xvTransition"));
          // The match is case-sensitive. For example, "wipeto" delays the end, while "", "NONE" or
          // "WIPE" do not.
          transition = !text.empty() && text != "NONE" && text.find("to") != std::string::npos;
        }
        // The deadline is set once, at first detection, and later ticks only wait for it to pass.
        endDeadline = transition ? now + kZoomEndDelayMs : now;
      }
      if (now >= endDeadline) {
        endDeadline = 0;
        StopVoice();
        player->SetPlaying(false);
        finished = true;
        // A Zoom movie keeps its player, and so its last picture, after finishing. Other movies
        // drop theirs 400 ms later through dropAt.
        if (!IsZoom(name)) dropAt = now + kDropDelayMs;
        engine->Flags().RecordMovieEnd(engine->Now());
        EndPlay(true);
      }
    }
  }
  Item::Update();
}

void MovieItem::StopNow() {
  StopVoice();
  player.reset();
  finished = false;
  if (playing) {
    loopsLeft = 0;
    EndPlay(true);
  }
}

void MovieItem::Deactivate() {
  // A movie that is still playing keeps its player and voice when deactivated.
  if (!playing) {
    player.reset();
    StopVoice();
  }
  Item::Deactivate();
}

void MovieItem::ReleaseMedia() {
  StopVoice();
  player.reset();
  finished = false;
}

void MovieItem::SyncMovie(uint32_t elapsedMs) {
  if (!player) return;
  // A time scale of 0 means 600 units per second, so a clock of 1200 is 2 seconds.
  const double scale = player->TimeScale() != 0 ? player->TimeScale() : kDefaultTimeScale;
  const double position = voice != 0 ? engine->Sounds().Position(voice) : -2;
  const MovieSyncStep step = SyncMovieToSound(elapsedMs, voice, position, player->Playing(),
                                              player->Clock() / scale, waitCounter);
  // waitCounter carries from call to call. SyncMovieToSound takes the old value and returns the
  // new one.
  waitCounter = step.waitCounterMs;
  if (step.setClock) player->SetClock(step.clockSeconds * scale);
  player->Advance(step.advanceSeconds);
}

bool MovieItem::MovieOnScreen(bool flag) const {
  if (!player) return false;
  // With flag set, a finished movie still counts as on screen while it is loaded.
  return flag ? (!finished || loaded) : !finished;
}

void MovieItem::SetMovieTrack(int32_t track, bool on) {
  // The choice is stored even without a player, so the next OpenMovie applies it.
  trackFlags[track] = on;
  if (player) player->SetTrackEnabled(track, on);
}

std::unique_ptr<Item> MovieItem::Clone() const {
  // The clone starts with no player, voice, timers or track choices.
  return std::make_unique<MovieItem>(*engine, page, rect);
}

bool MovieItem::PlaysMovie() const {
  return IsPlaying();
}

}  // namespace bk
