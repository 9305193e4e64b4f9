// The mixer's place in the Game: created and configured at start, and the book's sound
// callbacks, which answer from the book clock rather than from the device.
#include <utility>

#include "base/print.h"
#include "book/engine.h"
#include "formats/archive.h"
#include "game/game.h"

namespace port {

void Game::CreateMixer() {
  audio_ = std::make_unique<Audio>(options_.soundsDir);
  audio_->ReadEngineSettings(options_.dataDir);
}

void Game::OpenAudioDevice() {
  // Without a device the mixer stays in place: the book's sounds then run silent, for their
  // full length on the book clock.
  if (services_.audioDevice && audio_->Open()) {
    Print("audio: ready (sounds from %s)\n", options_.soundsDir.c_str());
  }
}

int32_t Game::StartSound(const std::string& path) {
  return sounds_.Start(audio_.get(), path, bookClockMs_);
}

void Game::StopAllSounds() {
  if (audio_) audio_->StopAll();
  sounds_.Clear();
}

void Game::InstallSoundCallbacks(bk::BookHost& host) {
  host.playArchiveSound = [this](varrok::Archive* archive, uint16_t id) -> int32_t {
    if (!archive) return 0;
    return StartSound(ArchiveSoundPath(options_.soundsDir, archive->Path(), id));
  };
  host.playSoundFile = [this](const std::string& path) { return StartSound(path); };
  host.stopSound = [this](int32_t voice) { sounds_.Stop(audio_.get(), voice); };
  host.pauseSound = [this](int32_t voice, bool pause) {
    sounds_.Pause(audio_.get(), voice, pause, bookClockMs_);
  };
  host.isSoundPlaying = [this](int32_t voice) { return sounds_.IsPlaying(voice, bookClockMs_); };
  host.soundPosition = [this](int32_t voice) {
    return SoundRecords::Position(audio_.get(), voice);
  };
}

}  // namespace port
