/*
 * Loads WAV files into clips in the mixer's fixed format and drives the Audio mixer on an SDL
 * output device. ReadWavBytes reads the whole stream and clamps the declared RIFF chunk sizes,
 * ReadWav hands those bytes to SDL, and LoadWavClip converts the result with SDL_AudioCVT into
 * interleaved 16-bit samples; WavDuration uses the same reader but only its header and byte count.
 * Audio caches clips by path, starts them as numbered voices, and SDL's callback calls Mix, which
 * passes the voices to MixVoices. Main-thread methods that touch the voices, the fade or the
 * volume hold the device lock through Lock.
 */
#include "audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/bytes.h"
#include "base/file_io.h"
#include "base/print.h"
#include "base/text.h"

namespace port {
namespace {

// Owns the buffer SDL_LoadWAV_RW allocates and frees it with SDL_FreeWAV on every exit from
// ReadWav. Copying is deleted so the buffer is freed once.
struct WavBuffer {
  Uint8* data = nullptr;
  Uint32 length = 0;
  WavBuffer() = default;
  WavBuffer(const WavBuffer&) = delete;
  WavBuffer& operator=(const WavBuffer&) = delete;
  ~WavBuffer() { SDL_FreeWAV(data); }
};

// The whole stream (closed afterwards), with every RIFF chunk size cut to what the bytes hold.
// SDL's reader allocates what a chunk header declares before it reads, so a small file that
// claims gigabytes would otherwise cost gigabytes.
std::optional<std::vector<uint8_t>> ReadWavBytes(SDL_RWops* rw, std::string* error) {
  std::vector<uint8_t> bytes;
  uint8_t block[64 * 1024];
  bool tooLong = false;
  for (;;) {
    // A return of 0 means end of stream or a read error; both end the loop.
    size_t n = SDL_RWread(rw, block, 1, sizeof block);
    if (n == 0) break;
    // Checked before appending, so bytes never grows past kMaxConversionBytes; the stream is still
    // closed below.
    if (bytes.size() + n > kMaxConversionBytes) {
      tooLong = true;
      break;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  SDL_RWclose(rw);
  if (tooLong) {
    if (error) *error = "sound too long";
    return std::nullopt;
  }

  // Writes value as 4 little-endian bytes. Every call passes an offset with at least 4 bytes
  // behind it: offset 4 once the 12-byte header has been read, or at + 4 while 8 bytes remain.
  auto patch = [&bytes](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // SDL also takes a file that starts at the "WAVE" tag, without the RIFF header.
  ByteReader header(bytes);
  size_t at = 0;
  const uint32_t first = header.U32BE();
  const uint64_t riffSize = header.U32LE();
  if (first == FourCC("RIFF") && header.U32BE() == FourCC("WAVE") && header.Ok()) {
    // The RIFF size counts the bytes after the 8-byte header. For example, a 100-byte file that
    // claims a gigabyte is patched to 92.
    if (riffSize > bytes.size() - 8) patch(4, static_cast<uint32_t>(bytes.size() - 8));
    at = 12;
  } else if (first == FourCC("WAVE")) {
    at = 4;
  } else {
    return bytes;
  }
  // Each chunk is a 4-byte id and a 4-byte little-endian size, with its data padded to an even
  // length. For example, at 12 in a 60-byte file, a declared size of 1000 becomes 40, and at moves
  // to 60, which ends the loop.
  while (bytes.size() - at >= 8) {
    ByteReader chunk(std::span<const uint8_t>(bytes).subspan(at + 4, 4));
    const uint64_t declared = chunk.U32LE();
    const uint64_t room = bytes.size() - at - 8;
    if (declared > room) patch(at + 4, static_cast<uint32_t>(room));
    const uint64_t length = std::min(declared, room);
    at += 8 + static_cast<size_t>(length + (length & 1));
    // The pad byte of an odd last chunk can put at one byte past the end. Without this break,
    // size() - at would wrap around.
    if (at > bytes.size()) break;
  }
  return bytes;
}

// SDL's reading of a WAV held in memory.
bool LoadWav(const std::vector<uint8_t>& bytes, SDL_AudioSpec* spec, Uint8** data, Uint32* length) {
  // The byte count fits the int that SDL takes, since ReadWavBytes caps it at kMaxConversionBytes.
  // The 1 makes SDL close rw.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  return rw && SDL_LoadWAV_RW(rw, 1, spec, data, length) != nullptr;
}

// An empty function keeps the file's own rate.
int Translate(const std::function<int(int)>& translate, int rate) {
  return translate ? translate(rate) : rate;
}

// Runs on SDL's audio thread; SDL_LockAudioDevice on the main thread keeps it from running at the
// same time. length is in bytes, so it is halved to get the sample count.
void AudioCallback(void* user, Uint8* stream, int length) {
  auto* audio = static_cast<Audio*>(user);
  // SDL hands out its own aligned buffer, so it can be taken as 16-bit samples.
  audio->Mix(std::span<int16_t>(reinterpret_cast<int16_t*>(stream),
                                static_cast<size_t>(length) / sizeof(int16_t)));
}

}  // namespace

// With no device there is no callback to exclude, so nothing is locked.
class Audio::Lock {
 public:
  explicit Lock(SDL_AudioDeviceID device) : device_(device) {
    if (device_) SDL_LockAudioDevice(device_);
  }
  ~Lock() {
    if (device_) SDL_UnlockAudioDevice(device_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

std::optional<WavData> ReadWav(SDL_RWops* rw, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<WavData> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!rw) return fail(SDL_GetError());
  std::string why;
  std::optional<std::vector<uint8_t>> bytes = ReadWavBytes(rw, &why);
  if (!bytes) return fail(why);
  WavData data;
  WavBuffer wav;
  // The samples are copied out of SDL's buffer so that WavBuffer can free it when the function
  // returns.
  if (!LoadWav(*bytes, &data.spec, &wav.data, &wav.length)) return fail(SDL_GetError());
  data.bytes.assign(wav.data, wav.data + wav.length);
  return data;
}

std::shared_ptr<const AudioClip> LoadWavClip(SDL_RWops* rw,
                                             const std::function<int(int rate)>& translate,
                                             std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // error is passed straight through, so ReadWav's reason reaches the caller unchanged.
  std::optional<WavData> wav = ReadWav(rw, error);
  if (!wav) return nullptr;
  const SDL_AudioSpec& spec = wav->spec;
  const auto length = static_cast<Uint32>(wav->bytes.size());

  int rate = Translate(translate, spec.freq);
  SDL_AudioCVT cvt{};
  // Returns 0 when the format already matches, 1 when a conversion is needed, and a negative value
  // on failure.
  int build = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, rate, Audio::kFormat,
                                Audio::kChannels, Audio::kRate);
  if (build < 0) return fail(SDL_GetError());

  const int frameBytes = Audio::kChannels * static_cast<int>(sizeof(int16_t));
  // The expected size after conversion. The limit is 3600 * 22050 * 4 = 317,520,000 bytes of
  // device audio.
  double outBytes = build ? static_cast<double>(length) * cvt.len_ratio : length;
  if (outBytes > kMaxClipSeconds * Audio::kRate * frameBytes) return fail("sound too long");
  // SDL converts in place and may need len * len_mult bytes along the way, so the buffer must be
  // that large before converting.
  uint64_t bufferBytes =
      static_cast<uint64_t>(length) * static_cast<uint64_t>(std::max(cvt.len_mult, 1));
  if (bufferBytes > kMaxConversionBytes) return fail("sound too long");

  // The WAV's own vector becomes the conversion buffer; resizing keeps the original bytes at its
  // start.
  std::vector<Uint8>& buffer = wav->bytes;
  buffer.resize(static_cast<size_t>(bufferBytes));
  size_t converted = length;
  if (build) {
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) != 0) return fail(SDL_GetError());
    converted = static_cast<size_t>(std::max(cvt.len_cvt, 0));
  }
  // Whole frames only: a stray half frame would swap the channels at every loop.
  size_t frames = converted / static_cast<size_t>(frameBytes);
  auto clip = std::make_shared<AudioClip>();
  clip->samples.resize(frames * Audio::kChannels);
  for (size_t i = 0; i < clip->samples.size(); ++i) {
    // Assembles each sample from its low and high byte, so the AUDIO_S16LSB layout is read the
    // same way on any host byte order.
    clip->samples[i] = static_cast<int16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
  }
  return clip;
}

double WavDuration(SDL_RWops* rw, const std::function<int(int rate)>& translate) {
  std::optional<WavData> wav = ReadWav(rw, nullptr);
  if (!wav) return 0;
  int rate = Translate(translate, wav->spec.freq);
  // Uses the file's own format, not the converted one. For example, 16-bit stereo at 44100 Hz is
  // 176400 bytes per second, so 352800 bytes give 2.0 s; a zero rate or zero channels give 0.
  double bytesPerSample = SDL_AUDIO_BITSIZE(wav->spec.format) / 8;
  double perSecond = bytesPerSample * wav->spec.channels * rate;
  return perSecond > 0 ? static_cast<double>(wav->bytes.size()) / perSecond : 0;
}

Audio::Audio(std::string_view soundsDir, LogSink log)
    : soundsFolder_(std::string(soundsDir) + "/"), log_(std::move(log)) {
  // An empty folder leaves the prefix empty, so translations apply to every file.
  if (soundsDir.empty()) soundsFolder_.clear();
  if (!log_) {
    log_ = [](const std::string& line, bool warning) {
      PrintTo(warning ? stderr : stdout, "%s", line.c_str());
    };
  }
}

Audio::~Audio() {
  // The device is closed before the subsystem quits; the subsystem is quit only when this object
  // started it.
  if (device_) SDL_CloseAudioDevice(device_);
  if (initialisedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::ReadEngineSettings(std::string_view dataDir) {
  std::string program = FindPathNoCase(dataDir, "PROGRAM");
  if (program.empty()) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(PathFromUtf8(program), ec);
  std::filesystem::path found;
  // A directory error ends the scan silently. When several entries match, the last one in
  // iteration order is used.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (AsciiLower(Utf8FromPath(it->path().filename())) == kEngineSettingsName) {
      found = it->path();
    }
  }
  if (found.empty()) return;
  std::optional<std::string> text = ReadTextFile(found);
  if (!text) return;
  // A later translation of the same rate overwrites an earlier one.
  for (const RateTranslation& t : ParseRateTranslations(*text)) {
    translations_[t.from] = t.to;
    log_(Format("player settings: sounds at %d Hz play at %d Hz\n", t.from, t.to), false);
  }
}

bool Audio::Open() {
  // Calling Open again with a device already open does nothing and succeeds.
  if (device_) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log_(Format("audio: %s (continuing without sound)\n", SDL_GetError()), true);
      return false;
    }
    initialisedAudio_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = kFormat;
  want.channels = kChannels;
  want.samples = kFrames;
  want.callback = AudioCallback;
  want.userdata = this;
  // With no allowed changes, SDL converts to the hardware itself, so obtained_ has the requested
  // rate and channel count that Position and Seek divide by.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_, 0);
  if (device_ == 0) {
    log_(Format("audio: %s (continuing without sound)\n", SDL_GetError()), true);
    // Cleared so that Position, Seek and Duration see a zero rate.
    obtained_ = SDL_AudioSpec{};
    return false;
  }
  // A reason set before the device existed (focus lost during start-up) still holds.
  SDL_PauseAudioDevice(device_, pauseReasons_ != 0 ? 1 : 0);
  return true;
}

void Audio::OnDeviceEvent(bool added, uint32_t which, bool capture) {
  if (capture) return;
  if (added) {
    // An added device matters only after the previous device was lost and none could replace it.
    if (!lostDevice_ || device_) return;
    log_("audio: an output device was added; opening the default device\n", false);
  } else {
    // Removal events for other devices are ignored.
    if (device_ == 0 || which != device_) return;
    log_("audio: the output device went away; opening the default device\n", false);
    // Closing stops the callback; the voices stay here and go on on the next device.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  // lostDevice_ stays true while opening fails, so the next added device triggers another attempt.
  lostDevice_ = !Open();
  if (!lostDevice_) log_("audio: playing on the default device\n", false);
}

void Audio::SetFade(float f) {
  Lock lock(device_);
  // f >= 0 is false for NaN, so NaN becomes 0.
  fade_ = f >= 0 ? std::min(f, 1.0f) : 0.0f;  // NaN counts as silence
}

void Audio::SetVolume(float level, bool mute) {
  Lock lock(device_);
  // !(level >= 0) also catches NaN, which becomes 0.
  volume_ = (mute || !(level >= 0)) ? 0.0f : std::min(level, 1.0f);
}

int Audio::TranslatedRate(std::string_view path, int rate) const {
  // For example, with the folder "/data/SOUND/", a file under "/data/MUSIC/" keeps its own rate.
  if (!soundsFolder_.empty() && !path.starts_with(soundsFolder_)) return rate;
  auto it = translations_.find(rate);
  return it == translations_.end() ? rate : it->second;
}

Audio::ClipPtr Audio::GetClip(std::string_view path) {
  // Failed loads are cached as null pointers, so each failure is logged once and never retried.
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  std::string file(path);
  std::string error;
  // The lambda holds path by reference; this is safe because LoadWavClip uses it only during this
  // call.
  ClipPtr clip = LoadWavClip(
      SDL_RWFromFile(file.c_str(), "rb"),
      [this, &path](int rate) { return TranslatedRate(path, rate); }, &error);
  if (!clip) log_(Format("audio: can't load %s: %s\n", file.c_str(), error.c_str()), true);
  clips_.emplace(std::move(file), clip);
  return clip;
}

int32_t Audio::Play(std::string_view path, bool loop) {
  // Returns before the file is loaded, so without a device Play never fills the clip cache.
  if (!device_) return 0;
  ClipPtr clip = GetClip(path);
  if (!clip || clip->samples.empty()) return 0;
  Lock lock(device_);
  // Voices that ended in the callback leave the table here, on the main thread.
  RemoveEndedVoices(voices_);
  // Ids start at 1, so 0 can mean that no voice was started.
  int32_t id = nextVoiceId_++;
  voices_[id] = AudioVoice{std::move(clip), 0, loop, false};
  return id;
}

void Audio::Stop(int32_t id) {
  Lock lock(device_);
  voices_.erase(id);
}

void Audio::StopAll() {
  Lock lock(device_);
  voices_.clear();
}

void Audio::SetPaused(int32_t id, bool paused) {
  Lock lock(device_);
  if (auto it = voices_.find(id); it != voices_.end()) it->second.paused = paused;
}

bool Audio::IsPlaying(int32_t id) {
  Lock lock(device_);
  auto it = voices_.find(id);
  return it != voices_.end() && !it->second.ended;
}

double Audio::Position(int32_t id) {
  Lock lock(device_);
  auto it = voices_.find(id);
  if (it == voices_.end() || it->second.ended || obtained_.freq == 0 || obtained_.channels == 0) {
    return -1.0;
  }
  // position counts interleaved samples. For example, 44100 at 22050 Hz stereo is 1.0 s.
  return static_cast<double>(it->second.position) /
         (static_cast<double>(obtained_.channels) * obtained_.freq);
}

void Audio::Seek(int32_t id, double seconds) {
  Lock lock(device_);
  auto it = voices_.find(id);
  if (it == voices_.end() || it->second.ended) return;
  AudioVoice& voice = it->second;
  const uint64_t size = voice.clip ? voice.clip->samples.size() : 0;
  // For example, 2.5 s at 22050 Hz is 55125 frames, or position 110250 in stereo. A position past
  // the clip is set to the clip's size, and the next mixing step then ends the voice or loops it
  // back.
  double frames = std::trunc(static_cast<double>(obtained_.freq) * std::max(seconds, 0.0));
  // Compared as a double first: a frame count past the clip must not overflow the conversion.
  const double channels = obtained_.channels;
  if (!(frames * channels < static_cast<double>(size))) {
    voice.position = size;
  } else {
    voice.position = static_cast<uint64_t>(frames) * obtained_.channels;
  }
}

double Audio::Duration(std::string_view path) {
  // With a device, the length comes from the converted clip, which is also loaded into the cache.
  if (device_) {
    ClipPtr clip = GetClip(path);
    if (!clip || obtained_.freq == 0 || obtained_.channels == 0) return 0;
    return static_cast<double>(clip->samples.size()) /
           (static_cast<double>(obtained_.channels) * obtained_.freq);
  }
  // Without a device, the WAV header is read on every call and nothing is cached.
  std::string file(path);
  return WavDuration(SDL_RWFromFile(file.c_str(), "rb"),
                     [this, &path](int rate) { return TranslatedRate(path, rate); });
}

void Audio::AddPauseReason(uint32_t bit) {
  pauseReasons_ |= bit;
  // Any single bit pauses the device.
  if (device_) SDL_PauseAudioDevice(device_, 1);
}

void Audio::ClearPauseReason(uint32_t bit) {
  pauseReasons_ &= ~bit;
  // The device plays only when the mask is empty. For example, with the menu and focus bits both
  // set, clearing the menu bit keeps it paused.
  if (device_) SDL_PauseAudioDevice(device_, pauseReasons_ != 0 ? 1 : 0);
}

void Audio::Mix(std::span<int16_t> out) {
  // The gain is recomputed from the current fade and volume on each callback. The accumulators are
  // preallocated, so nothing is allocated on this thread.
  MixVoices(voices_, MixGain(fade_, volume_), out, accumulators_);
}

}  // namespace port
