#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dialogs.h"
#include "support/temp_dir.h"

namespace replay_test {

// Dialogs that show nothing: each About box runs onAbout while it is "up".
class RecordingDialogs : public port::Dialogs {
 public:
  std::function<void()> onAbout;
  void About(port::GameWindow*) override {
    if (onAbout) onAbout();
  }
  void StartFailure() override {}
  bool AskChooseAgain(std::string_view) override { return false; }
  void PrepareWithProgress(std::string_view, std::string_view) override {}
};

// A small book written with vrk build and played by TOTTLES in its headless replay mode.
class ReplayBook {
 public:
  ReplayBook();

  // Adds an archive VRK/<NAME>.VRK built from a vrk build manifest (JSON text).
  void Archive(const std::string& name, const std::string& manifest);
  // Adds VRK/<NAME>.VRK built from a manifest file (its paths stay relative to its folder).
  void ArchiveFromFile(const std::string& name, const std::filesystem::path& manifest);
  // Adds VRK/<NAME>.VRK like Archive, with `movie` (a whole QuickTime file) laid in the way the
  // disc keeps its movies: the moov atom is tMOV `id`, the mdat atom another resource, and the
  // chunk offsets point at the media bytes inside the archive. The two entries are added to the
  // manifest's "files".
  void ArchiveWithMovie(const std::string& name, nlohmann::json manifest, uint16_t id,
                        std::span<const uint8_t> movie);
  // Runs the game's own first-start conversion (TOTTLES --prepare) into the book's folder, where
  // Play finds "movies" and "sounds". Fails the test when it fails.
  void Prepare();
  // The outline text, written to PROGRAM/OUTLINE.
  void Outline(const std::string& text);
  // Writes a palettized-free RGB picture of one colour (for bitmaps in manifests).
  std::string Picture(const std::string& name, int width, int height, uint32_t rgb);

  struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::map<std::string, nlohmann::json> dumps;  // by file name given in the script
  };
  // Plays the replay script (lines "STEP COMMAND ..."); "dump NAME" writes NAME.json.
  Run Play(const std::string& script, const std::vector<std::string>& extraArgs = {});

  std::filesystem::path Dir() const { return dir_.Path(); }

  // A command line put before the game's, such as {"timeout", "-s", "KILL", "1"}.
  std::vector<std::string> launcher;

 private:
  testing_support::TempDir dir_;
};

// Control is one page whose sound item "Chime" (tWAV 7 of S.VRK) plays once as the page loads;
// the caller puts the converted sound, "S_7.wav", in the sounds folder it plays with.
void WriteChimeBook(ReplayBook& book);

// The item of a dump with that name.
const nlohmann::json& ItemNamed(const nlohmann::json& dump, const std::string& name);
// The text of a dump's global, or "-" when the book has no such global.
std::string Global(const nlohmann::json& dump, const std::string& name);

}  // namespace replay_test
