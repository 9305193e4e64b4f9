#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mix.h"
#include "audio/rate_translations.h"

struct SDL_RWops;

namespace port {

// The game's sound output: a software mixer on one SDL audio device. WAV files are loaded once
// into clips in the device's format and played as numbered voices; the device's callback mixes
// them with one gain made of a fade factor and the user's volume.
//
// Threads: every operation belongs to the main thread. The device's callback runs on SDL's
// audio thread; operations that touch the voices, the fade or the volume hold the device lock.
// The callback allocates and frees nothing: a voice that runs out is only marked ended, and the
// main thread removes it from the table later (the clip cache keeps its samples anyway).
class Audio {
 public:
  using Clip = AudioClip;
  using ClipPtr = std::shared_ptr<const Clip>;

  // The device format every clip is converted to: 22050 Hz, 16-bit signed little-endian,
  // stereo, callbacks of 1024 frames; SDL converts to the hardware itself.
  static constexpr int kRate = 22050;
  static constexpr SDL_AudioFormat kFormat = AUDIO_S16LSB;
  static constexpr int kChannels = 2;
  static constexpr int kFrames = 1024;

  // Reasons for pausing the whole device (bits of the pause mask).
  static constexpr uint32_t kMenuPause = 1;   // a menu, move/size loop or message box is open
  static constexpr uint32_t kFocusPause = 2;  // the window lost the focus or was minimised

  // Where the log lines go: informational ones with warning false, failures with true.
  using LogSink = std::function<void(const std::string& line, bool warning)>;

  // A mixer without a device. soundsDir is the prepared sound folder; rate translations apply
  // only to files under it (an empty soundsDir means to every file). An empty log sink writes
  // information to standard output and failures to standard error.
  explicit Audio(std::string_view soundsDir, LogSink log = {});
  // Closes the device first, so the callback has stopped before anything is released.
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Reads the rate translations of "varrok.w32" in the data folder's PROGRAM folder (any letter
  // case; the last match listed wins), logging each accepted one. A missing file leaves the
  // table as it is.
  void ReadEngineSettings(std::string_view dataDir);
  const RateTable& RateTranslations() const { return translations_; }

  // Opens the default output device and starts it unless a pause reason is set. False, with
  // "audio: %s (continuing without sound)" logged, when SDL has no device to give; the object
  // then stays deviceless.
  [[nodiscard]] bool Open();
  [[nodiscard]] bool HasDevice() const { return device_ != 0; }
  // SDL's id of the open device, 0 without one.
  SDL_AudioDeviceID Device() const { return device_; }

  // Follows the player's output: when the device in use goes away (headphones unplugged, a USB
  // device removed), it is closed and the default device opened in its place; every voice goes
  // on from where it was. When no device can be opened the mixer is silent until an output
  // device is added. Takes SDL's audio device events (`which` as SDL gives it: the open
  // device's id for a removal, a device index for an addition); capture devices are ignored.
  // Logs what happened.
  void OnDeviceEvent(bool added, uint32_t which, bool capture);

  // fade = f clamped to [0, 1].
  void SetFade(float f);
  // volume = 0 when muted or level < 0, else level clamped to at most 1.
  void SetVolume(float level, bool mute);
  float Fade() const { return fade_; }
  float Volume() const { return volume_; }

  // Starts the file's clip as a new voice; its id (ids count up from 1 and are never reused),
  // or 0 when there is no device or the file gives no samples.
  int32_t Play(std::string_view path, bool loop);
  void Stop(int32_t id);
  void StopAll();
  void SetPaused(int32_t id, bool paused);
  // True while the voice exists (a non-looping voice leaves in the callback it ends in).
  [[nodiscard]] bool IsPlaying(int32_t id);
  // Seconds played so far, or -1.0 when the voice does not exist.
  double Position(int32_t id);
  // Moves the voice to the given second (negative as 0), at most to its clip's end.
  void Seek(int32_t id, double seconds);
  // The file's length in seconds, 0 when it cannot be read. With a device from the cached clip;
  // without one from the WAV itself, so timing works silently too.
  double Duration(std::string_view path);

  // The file's clip, loaded and converted on first request and cached for good (an empty
  // pointer when loading failed; the failure is logged once and not retried).
  ClipPtr GetClip(std::string_view path);

  // Sets a pause bit; an open device pauses.
  void AddPauseReason(uint32_t bit);
  // Clears a pause bit; an open device plays again when no other bit is left.
  void ClearPauseReason(uint32_t bit);
  uint32_t PauseReasons() const { return pauseReasons_; }

  // The mixing step the device's callback runs: fills out (interleaved stereo samples) from
  // the voices. The caller must hold the device lock or have the device paused (or have none).
  void Mix(std::span<int16_t> out);

 private:
  // The device lock, taken only when a device is open.
  class Lock;

  // The file's own rate, replaced by its translation for files in the sound folder.
  int TranslatedRate(std::string_view path, int rate) const;

  std::string soundsFolder_;
  LogSink log_;
  SDL_AudioDeviceID device_ = 0;
  bool initialisedAudio_ = false;
  bool lostDevice_ = false;  // the device went away and no other could be opened yet
  SDL_AudioSpec obtained_{};
  VoiceTable voices_;
  int32_t nextVoiceId_ = 1;
  float fade_ = 1;
  float volume_ = 1;
  uint32_t pauseReasons_ = 0;
  RateTable translations_;
  std::map<std::string, ClipPtr, std::less<>> clips_;
  // The mixing step's accumulators, sized once here: the audio thread allocates nothing.
  std::vector<int32_t> accumulators_ = std::vector<int32_t>(kFrames * kChannels);
};

// Limits on one clip. Anything longer than an hour of device audio is no sound the book plays;
// SDL counts its conversion buffer in int, so a larger one cannot be converted at all.
inline constexpr double kMaxClipSeconds = 3600;
inline constexpr uint64_t kMaxConversionBytes = 0x7FFFFFFF;

// A WAV file as SDL reads it: its sample format and its sample bytes.
struct WavData {
  SDL_AudioSpec spec{};
  std::vector<uint8_t> bytes;
};

// The one reader of WAV files: reads the whole stream (closing it) with every RIFF chunk size
// cut to what the stream holds before SDL reads it, so no allocation exceeds what the data can
// fill. Nothing, with SDL's error text or the limit that was hit, when it cannot be read.
[[nodiscard]] std::optional<WavData> ReadWav(SDL_RWops* rw, std::string* error);

// Reads a whole WAV from rw (closing it) and converts it to the mixer's device format. The rate
// in the file's header is passed through translate first (nullptr: kept). Chunk sizes that
// claim more than the stream holds are cut to it before SDL reads them, so no allocation
// exceeds what the data can fill. Nothing, with SDL's error text or the limit that was hit,
// when the file cannot be read or converted.
std::shared_ptr<const AudioClip> LoadWavClip(SDL_RWops* rw,
                                             const std::function<int(int rate)>& translate,
                                             std::string* error);

// The WAV's length in seconds from its header and data size, the rate passed through
// translate; 0 when it cannot be read. Closes rw.
double WavDuration(SDL_RWops* rw, const std::function<int(int rate)>& translate);

}  // namespace port
