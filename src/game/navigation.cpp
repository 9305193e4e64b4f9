// Page navigation: page loads, the fades around them, and the book's requests to change page.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/print.h"
#include "book/engine.h"
#include "game/game.h"

namespace port {
namespace {

// One step's 1/60 s already exceeds this, so such a fade-out ends on the first step.
constexpr double kInstantFadeSeconds = 0.000001;
constexpr uint32_t kMovieEndGraceMs = 401;
constexpr uint16_t kPageId = 1000;
// A section's number is its position here plus one, Intro 1 through Demo 7, as LoadPage and
// bookmark requests use it; unknown names get 6, the number of Play.
constexpr const char* kSectionNumbers[] = {varrok::section::kIntro,   varrok::section::kControl,
                                           varrok::section::kCredits, varrok::section::kPreview,
                                           varrok::section::kRead,    varrok::section::kPlay,
                                           varrok::section::kDemo};

int32_t SectionNumber(const std::string& section) {
  for (int32_t i = 0; i < 7; ++i) {
    if (section == kSectionNumbers[i]) return i + 1;
  }
  return 6;
}

// Page and variant from a key "Page%d.%d"; what does not match stays 0.
void ReadPageKey(const std::string& key, int32_t* page, int32_t* variant) {
  int p = 0;
  int v = 0;
  // "Page12.3" gives 12 and 3, "Page5" gives 5 and 0.
  std::sscanf(key.c_str(), "Page%d.%d", &p, &v);
  *page = p;
  *variant = v;
}

}  // namespace

// An unknown section or index, or an archive that fails to open, changes nothing; otherwise sounds
// stop, movies are forgotten and the current page and prompt flag are reset before the engine
// loads the page.
bool Game::EnterPage(const std::string& section, uint32_t index) {
  const auto& sections = book_.GetOutline().pageSections;
  auto it = sections.find(section);
  if (it == sections.end() || index >= it->second.size()) {
    Print("[engine] no page %s #%zu\n", section.c_str(), static_cast<size_t>(index));
    return false;
  }
  const varrok::PageEntry& entry = it->second[index];
  std::string error;
  varrok::Archive* archive = book_.OpenArchive(entry.file, &error);
  if (!archive) {
    Print("[engine] %s: %s\n", entry.file.c_str(), error.c_str());
    return false;
  }
  StopAllSounds();
  if (compositor_) compositor_->ForgetMovies();

  int32_t page = 0;
  int32_t variant = 0;
  ReadPageKey(entry.key, &page, &variant);
  Print("[%s] %s -> %s%s\n", section.c_str(), entry.key.c_str(), archive->Path().c_str(),
        entry.fade ? " (fade)" : "");

  currentSection_ = section;
  currentPage_ = static_cast<int32_t>(index);
  currentFade_ = entry.fade;
  promptShown_ = false;
  sentMouseX_ = -1;
  sentMouseY_ = -1;
  return engine_->LoadPage(archive, kPageId, SectionNumber(section), page, variant);
}

Game::Action Game::OpenAction(const std::string& section, int32_t index, bool fade) {
  // The action captures its arguments and this; when the page fails to load, fadeLevel_ stays as
  // it was.
  return [this, section, index, fade] {
    if (!EnterPage(section, static_cast<uint32_t>(index))) return;
    if (engine_) {
      // Faded pages other than Control settle with the hold flag on, cleared straight after.
      engine_->Flags().SetHold(fade && section != varrok::section::kControl);
      engine_->Settle();
      engine_->Flags().SetHold(false);
    }
    if (fade) {
      fadeLevel_ = 1.0;
      fadeInSeconds_ = pageFadeSeconds_;
    }
  };
}

void Game::GoToPage(const std::string& section, int32_t index) {
  if (index < 0) {
    Print("[engine] goto: no such page in %s\n", section.c_str());
    return;
  }
  bool fade = true;
  if (engine_) {
    // The page-fade flag counts for one navigation: it is read and reset to on each time.
    fade = engine_->Flags().PageFade();
    engine_->Flags().SetPageFade(true);
  }
  Action action = OpenAction(section, index, fade);
  if (!fade) {
    deferredAction_ = std::move(action);
    return;
  }

  bool fadeOut = true;
  if (!currentFade_ && engine_ && (HasForegroundMovie() || MovieJustEnded())) {
    fadeOut = false;  // the movie already ended the picture: go straight on
  }
  StopAllSounds();

  double length;
  // Leaving the Intro fades for pageFadeSeconds_ unless it goes back to the Intro; elsewhere only
  // a playing or just-ended movie on an unfaded page cuts the fade-out short.
  if (currentSection_ == varrok::section::kIntro) {
    length = section == varrok::section::kIntro ? kInstantFadeSeconds : pageFadeSeconds_;
  } else {
    length = fadeOut ? pageFadeSeconds_ : kInstantFadeSeconds;
  }
  // A navigation already fading out keeps its action and length.
  if (!pendingAction_) {
    pendingAction_ = std::move(action);
    fadeOutSeconds_ = length;
    fadeElapsed_ = 0;
  }
  if (pendingAction_) pendingTarget_ = section;
}

bool Game::MovieJustEnded() const {
  // The engine's "no movie has ended yet" value must not read as an end a moment ago; taken
  // as a time, the unsigned difference would be tiny for the first 400 ms of the book.
  uint32_t end = engine_->Flags().LastMovieEnd();
  // An end at 1000 ms reads as just ended up to Now 1400, not from 1401.
  return end != bk::kNoMovieEnd && engine_->Now() - end < kMovieEndGraceMs;
}

// The first entry whose key gives this page and variant, or -1 for an unknown section or no match.
int32_t Game::FindPageIndex(const std::string& section, int32_t page, int32_t variant) const {
  const auto& sections = book_.GetOutline().pageSections;
  auto it = sections.find(section);
  if (it == sections.end()) return -1;
  for (size_t i = 0; i < it->second.size(); ++i) {
    int32_t p = 0;
    int32_t v = 0;
    ReadPageKey(it->second[i].key, &p, &v);
    if (p == page && v == variant) return static_cast<int32_t>(i);
  }
  return -1;
}

void Game::Notify(const bk::NotifyEvent& event) {
  const int32_t p1 = event.values[0];
  const int32_t p2 = event.values[1];
  const int32_t p3 = event.values[2];
  const int32_t p4 = event.values[3];
  switch (event.kind) {
    case bk::notify::kGoToPage: {
      // 0xFFFE steps one page forward and 0xFFFF one back; a step off either end of the section,
      // such as back from index 0, returns to Control.
      if (p1 == 0xFFFE || p1 == 0xFFFF) {
        int32_t target = currentPage_ + (p1 == 0xFFFE ? 1 : -1);
        auto it = book_.GetOutline().pageSections.find(currentSection_);
        if (it != book_.GetOutline().pageSections.end() && target >= 0 &&
            target < static_cast<int32_t>(it->second.size())) {
          GoToPage(currentSection_, target);
        } else {
          GoToPage(varrok::section::kControl, 0);
        }
      } else if (p1 == 0) {
        GoToPage(currentSection_, currentPage_);
      } else {
        // A page number prefers variant 1 over variant 0; with neither, GoToPage gets -1 and drops
        // the request.
        int32_t index = FindPageIndex(currentSection_, p1, 1);
        if (index == -1) index = FindPageIndex(currentSection_, p1, 0);
        GoToPage(currentSection_, index);
      }
      break;
    }
    case bk::notify::kGoToControl:
      GoToPage(varrok::section::kControl, 0);
      break;
    case bk::notify::kQuitRequest:
      Print("[engine] gotoquit ignored\n");
      break;
    case bk::notify::kEndGame:
      running_ = false;
      break;
    case bk::notify::kBookmark: {
      std::string section;
      // Section 0 means the current one and 1 to 7 a numbered section; any other value leaves the
      // name empty.
      if (p2 == 0) {
        section = currentSection_;
      } else if (p2 >= 1 && p2 <= 7) {
        section = kSectionNumbers[p2 - 1];
      }
      int32_t index = FindPageIndex(section, p3, p4);
      // A missing variant 0 falls back to 1 and any other to 0; in Play a still missing page falls
      // to page 1 variant 1, then the first entry.
      if (index == -1) index = FindPageIndex(section, p3, p4 == 0 ? 1 : 0);
      if (index == -1 && section == varrok::section::kPlay) {
        Print("[engine] no bookmark page %d: starting at page 1\n", p3);
        index = FindPageIndex(section, 1, 1);
        if (index == -1) index = 0;
      }
      GoToPage(section, index);
      break;
    }
    default:
      break;  // the text notification and unknown kinds mean nothing to the Game
  }
}

void Game::UpdateStep() {
  // Each busy step adds 17 ms, one step rounded up; a quiet step resets the count.
  busyMs_ = BookIsBusy() ? busyMs_ + 17 : 0;
  if (pendingAction_) {
    // With 3.4 s the level grows by about 0.0049 per step and the action runs after about 204
    // steps, the mixer's gain following 1 minus the level.
    fadeElapsed_ += kStepSeconds;
    fadeLevel_ = std::min(fadeElapsed_ / fadeOutSeconds_, 1.0);
    if (audio_) audio_->SetFade(static_cast<float>(1 - fadeLevel_));
    if (fadeElapsed_ >= fadeOutSeconds_) {
      Action action = std::exchange(pendingAction_, nullptr);
      pendingTarget_.clear();
      // Sounds stop and full gain returns before the action, so the new page starts at full
      // volume.
      if (audio_) {
        audio_->StopAll();
        audio_->SetFade(1);
      }
      fadeLevel_ = 0;
      action();
    }
    return;
  }

  // Fade-in lowers the level by one step over fadeInSeconds_; once that would reach 0 the book
  // steps normally.
  double c = fadeLevel_ - kStepSeconds / fadeInSeconds_;
  if (c > 0) {
    fadeLevel_ = c;
    if (currentSection_ == varrok::section::kControl) {
      engine_->Settle();
      return;
    }
    // Elsewhere the book steps with no time passing under the hold flag, and a foreground movie
    // ends the fade at once.
    engine_->Flags().SetHold(true);
    StepBook(0);
    engine_->Flags().SetHold(false);
    if (HasForegroundMovie()) fadeLevel_ = 0;
  } else {
    fadeLevel_ = 0;
    StepBook(kStepSeconds);
  }
}

}  // namespace port
