/*
 * Tracks sounds on the book clock with two maps keyed by voice: the time each sound ends and, for
 * paused sounds, the milliseconds left. Start fills the first map, Pause moves time between them,
 * IsPlaying and Prune read them, and Stop and Clear empty them. When the mixer returns voice 0, a
 * counter running down from -1 gives the sound its own negative voice.
 */
#include "game/sound_records.h"

#include <fstream>
#include <limits>

#include "audio/audio.h"
#include "base/file_io.h"
#include "base/text.h"

namespace port {

// soundsDir "snd", archive "data\Intro.arc" and id 7 give "snd/INTRO_7.wav"; both slash kinds
// count as folder separators.
std::string ArchiveSoundPath(std::string_view soundsDir, std::string_view archivePath,
                             uint16_t soundId) {
  std::string_view name = archivePath;
  if (size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(soundsDir) + "/" + AsciiUpper(name) + "_" + std::to_string(soundId) + ".wav";
}

int32_t SoundRecords::Start(Audio* audio, const std::string& path, uint32_t clockMs) {
  std::ifstream probe;
  // The stream is opened only to check that the file can be read.
  if (!audio || !OpenForReading(PathFromUtf8(path), probe)) return 0;
  const double seconds = audio->Duration(path);
  int32_t voice = audio->Play(path, false);
  if (voice == 0) voice = nextSilentVoice_--;
  // A length beyond the clock's range (a damaged header) saturates instead of wrapping.
  const double lengthMs = 1000.0 * seconds;
  // With clockMs at the maximum minus 500 and a length of 1000, the length becomes 500 and the end
  // the maximum. A length that is not positive, or NaN, becomes 0.
  const double room = static_cast<double>(std::numeric_limits<uint32_t>::max() - clockMs);
  const uint32_t length = lengthMs >= room ? static_cast<uint32_t>(room)
                                           : static_cast<uint32_t>(lengthMs > 0 ? lengthMs : 0.0);
  soundEnds_[voice] = clockMs + length;
  return voice;
}

void SoundRecords::Stop(Audio* audio, int32_t voice) {
  if (audio) audio->Stop(voice);
  soundEnds_.erase(voice);
  pausedSounds_.erase(voice);
}

void SoundRecords::Pause(Audio* audio, int32_t voice, bool pause, uint32_t clockMs) {
  auto end = soundEnds_.find(voice);
  if (end == soundEnds_.end()) return;
  if (pause) {
    if (pausedSounds_.count(voice)) return;
    // A sound already past its end keeps 0 ms left.
    pausedSounds_[voice] = end->second > clockMs ? end->second - clockMs : 0;
  } else {
    auto paused = pausedSounds_.find(voice);
    if (paused == pausedSounds_.end()) return;
    // Resuming sets a new end from the current clock, so the paused time does not count.
    end->second = clockMs + paused->second;
    pausedSounds_.erase(paused);
  }
  // Only positive voices belong to the mixer.
  if (audio && voice > 0) audio->SetPaused(voice, pause);
}

bool SoundRecords::IsPlaying(int32_t voice, uint32_t clockMs) const {
  auto end = soundEnds_.find(voice);
  if (end == soundEnds_.end()) return false;
  return pausedSounds_.count(voice) != 0 || clockMs < end->second;
}

double SoundRecords::Position(Audio* audio, int32_t voice) {
  if (voice > 0 && audio && audio->HasDevice()) return audio->Position(voice);
  return -2.0;
}

void SoundRecords::Prune(uint32_t clockMs) {
  for (auto it = soundEnds_.begin(); it != soundEnds_.end();) {
    // Widened to 64 bits so an end near the top of the clock cannot wrap when 2000 is added.
    bool done = !pausedSounds_.count(it->first) &&
                uint64_t{it->second} + kForgetAfterMs <= uint64_t{clockMs};
    it = done ? soundEnds_.erase(it) : std::next(it);
  }
}

void SoundRecords::Clear() {
  soundEnds_.clear();
  pausedSounds_.clear();
}

}  // namespace port
