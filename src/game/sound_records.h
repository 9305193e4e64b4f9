#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace port {

class Audio;

// The sound file of an archive's tWAV: soundsDir, "/", the archive's file name without folder
// and extension in capitals, "_", the id in decimal, ".wav" (as the preparation writes them).
std::string ArchiveSoundPath(std::string_view soundsDir, std::string_view archivePath,
                             uint16_t soundId);

// The Game's record of the sounds the book started, answered on the book clock: a sound plays
// for the book until its start time plus its length, also while the device is paused and when
// there is no device at all. Voice numbers above 0 are the mixer's; below 0 stand for sounds
// whose file exists but that the mixer did not start; 0 means no sound. The mixer may be null.
class SoundRecords {
 public:
  // Starts the file and records its end; the voice number, 0 when there is no mixer or the
  // file cannot be opened.
  int32_t Start(Audio* audio, const std::string& path, uint32_t clockMs);
  // Stops the voice and forgets it.
  void Stop(Audio* audio, int32_t voice);
  // Pauses (keeping the time left) or resumes a recorded sound; anything else is ignored.
  void Pause(Audio* audio, int32_t voice, bool pause, uint32_t clockMs);
  [[nodiscard]] bool IsPlaying(int32_t voice, uint32_t clockMs) const;
  // The mixer's position of a voice with an open device; -2.0 otherwise.
  static double Position(Audio* audio, int32_t voice);
  // Forgets every unpaused sound that ended 2 s or more ago.
  void Prune(uint32_t clockMs);
  // Forgets every sound (the voice numbers handed out so far are not reused).
  void Clear();

  const std::map<int32_t, uint32_t>& Ends() const { return soundEnds_; }
  const std::map<int32_t, uint32_t>& Paused() const { return pausedSounds_; }

 private:
  // A finished sound stays known (as not playing) this long, so a late pause or stop finds it.
  static constexpr uint32_t kForgetAfterMs = 2000;

  std::map<int32_t, uint32_t> soundEnds_;     // voice -> book-clock end
  std::map<int32_t, uint32_t> pausedSounds_;  // voice -> milliseconds left
  int32_t nextSilentVoice_ = -1;
};

}  // namespace port
