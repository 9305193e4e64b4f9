/*
 * Builds test books in a temporary folder and runs the game on them. Outline and Archive write the
 * outline and the archives. ArchiveWithMovie also patches a movie's chunk offsets, and Prepare
 * runs the game's preparation step. Play rewrites a replay script so that its dump and shot files
 * land in the book folder, runs the game and parses the dumps. ItemNamed and Global read values
 * out of those dumps.
 */
#include "replay_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "base/bytes.h"
#include "base/file_io.h"
#include "support/media_fixtures.h"
#include "support/process.h"
#include "support/wav_fixtures.h"
#include "tools/image_io.h"

namespace replay_test {

// Archive writes into VRK, and Outline writes into PROGRAM.
ReplayBook::ReplayBook() : dir_("replay book") {
  std::filesystem::create_directories(dir_ / "VRK");
  std::filesystem::create_directories(dir_ / "PROGRAM");
}

// The manifest JSON stays next to the book, so files it names are resolved there.
void ReplayBook::Archive(const std::string& name, const std::string& manifest) {
  std::filesystem::path json = dir_ / (name + ".json");
  testing_support::WriteText(json, manifest);
  auto result = testing_support::RunProcess(
      {VRK_EXE, "build", json.string(), (dir_ / "VRK" / (name + ".VRK")).string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
}

void ReplayBook::ArchiveFromFile(const std::string& name, const std::filesystem::path& manifest) {
  auto result = testing_support::RunProcess(
      {VRK_EXE, "build", manifest.string(), (dir_ / "VRK" / (name + ".VRK")).string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
}

// The movie is stored as two files, stem.moov and stem.mdat, under the same resource id; for INTRO
// with id 5 the stem is INTRO_movie5.
void ReplayBook::ArchiveWithMovie(const std::string& name, nlohmann::json manifest, uint16_t id,
                                  std::span<const uint8_t> movie) {
  const auto atoms = testing_support::SplitMovie(movie);
  ASSERT_TRUE(atoms) << "not a QuickTime file";
  const std::string stem = name + "_movie" + std::to_string(id);
  testing_support::WriteBytes(dir_ / (stem + ".moov"), atoms->moov);
  testing_support::WriteBytes(dir_ / (stem + ".mdat"), atoms->mdat);
  manifest["files"].push_back({{"type", "tMOV"}, {"id", id}, {"file", stem + ".moov"}});
  manifest["files"].push_back({{"type", "MDAT"}, {"id", id}, {"file", stem + ".mdat"}});
  Archive(name, manifest.dump());

  // The archive keeps both atoms byte for byte: find them and move the offsets from the movie
  // file's mdat to the archive's, in place (the sizes stay the same).
  const auto path = dir_ / "VRK" / (name + ".VRK");
  auto bytes = port::ReadFile(path);
  ASSERT_TRUE(bytes);
  const auto moovAt =
      std::search(bytes->begin(), bytes->end(), atoms->moov.begin(), atoms->moov.end());
  const auto mdatAt =
      std::search(bytes->begin(), bytes->end(), atoms->mdat.begin(), atoms->mdat.end());
  ASSERT_TRUE(moovAt != bytes->end() && mdatAt != bytes->end());
  const auto moov = static_cast<size_t>(moovAt - bytes->begin());
  const auto mdat = static_cast<uint32_t>(mdatAt - bytes->begin());
  for (const testing_support::ChunkEntry& entry : testing_support::ChunkEntries(atoms->moov)) {
    // Only 32-bit offsets are patched, in place, so the archive keeps its size.
    ASSERT_EQ(entry.width, 4u) << "ffmpeg writes 64-bit offsets only past 4 GiB";
    uint8_t* at = bytes->data() + moov + entry.at;
    // This rebases each offset from the movie's mdat to the archive's. For example, offset 1000
    // with the movie's mdat at 900 and the archive's at 5000 becomes 5100.
    const uint32_t offset = port::LoadU32BE(at) - static_cast<uint32_t>(atoms->mdatOffset) + mdat;
    // The new offset is written big-endian, most significant byte first.
    for (int i = 0; i < 4; ++i)
      at[i] = static_cast<uint8_t>(offset >> (24 - 8 * i));
  }
  ASSERT_TRUE(port::WriteFile(path, *bytes));
}

// Runs the game's preparation mode on the book, which the movie tests then read from the movies
// folder.
void ReplayBook::Prepare() {
  auto result = testing_support::RunProcess({TOTTLES_EXE, "--data", dir_.Str(), "--prepare"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

void ReplayBook::Outline(const std::string& text) {
  testing_support::WriteText(dir_ / "PROGRAM" / "OUTLINE", text);
}

// Fills the image with one colour, 3 bytes per pixel with the high byte first; 0x305070 gives
// 0x30, 0x50, 0x70. The full path is returned.
std::string ReplayBook::Picture(const std::string& name, int width, int height, uint32_t rgb) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    pixels.push_back(static_cast<uint8_t>(rgb >> 16));
    pixels.push_back(static_cast<uint8_t>(rgb >> 8));
    pixels.push_back(static_cast<uint8_t>(rgb));
  }
  std::string path = (dir_ / name).string();
  EXPECT_TRUE(varrok::SavePngRgb(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 pixels));
  return path;
}

// extraArgs go after the fixed arguments, and launcher goes before the executable.
ReplayBook::Run ReplayBook::Play(const std::string& script,
                                 const std::vector<std::string>& extraArgs) {
  // Dumps and shots named without a folder land in the book's folder.
  std::string resolved;
  std::vector<std::string> dumpNames;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    for (const char* command : {" dump ", " shot "}) {
      size_t at = line.find(command);
      if (at == std::string::npos) continue;
      // Both command words with their spaces are 6 characters long, so at + 6 is where the file
      // name starts. For example, "3 dump d3" becomes "3 dump" followed by the book folder joined
      // with d3.
      std::string file = line.substr(at + 6);
      // The name is kept unresolved, so run.dumps is keyed by the name the script used.
      if (std::string(command) == " dump ") dumpNames.push_back(file);
      line = line.substr(0, at + 6) + (dir_ / file).string();
    }
    resolved += line + "\n";
  }
  testing_support::WriteText(dir_ / "replay.txt", resolved);

  // The movies, sounds and user folders all live inside the book, so separate runs never share
  // them.
  std::vector<std::string> argv = {TOTTLES_EXE,
                                   "--data",
                                   dir_.Str(),
                                   "--movies",
                                   (dir_ / "movies").string(),
                                   "--sounds",
                                   (dir_ / "sounds").string(),
                                   "--userdir",
                                   (dir_ / "user").string(),
                                   "--replay",
                                   (dir_ / "replay.txt").string()};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  argv.insert(argv.begin(), launcher.begin(), launcher.end());
  testing_support::ProcessOptions options;
  // With no display variables set, the game is not pointed at a real display.
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  auto result = testing_support::RunProcess(argv, options);
  Run run{result.exitCode, result.out, result.err, {}};
  for (const std::string& name : dumpNames) {
    // A dump file that was never written is skipped, so looking it up later with at() throws;
    // malformed JSON throws from parse.
    auto text = port::ReadTextFile(dir_ / name);
    if (text) run.dumps[name] = nlohmann::json::parse(*text);
  }
  return run;
}

// A single sound item plays resource 7 once. The file content is never checked.
void WriteChimeBook(ReplayBook& book) {
  testing_support::WriteText(book.Dir() / "snd.bin", "any tWAV: only its id counts");
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/S.VRK\"\n");
  book.Archive("S", R"json({"files": [{"type": "tWAV", "id": 7, "file": "snd.bin"}],
    "pages": [{"id": 1000, "items": [
      {"kind": "sound", "name": "Chime", "id": 2, "resource": 7, "rect": [0, 0, 1, 1],
       "timing": {"mode": 1, "loops": 1}}]}]})json");
}

// Returns the first item with that name, and throws when none has it.
const nlohmann::json& ItemNamed(const nlohmann::json& dump, const std::string& name) {
  for (const nlohmann::json& item : dump.at("items")) {
    if (item.at("name") == name) return item;
  }
  throw std::runtime_error("no item " + name + " in the dump");
}

std::string Global(const nlohmann::json& dump, const std::string& name) {
  const nlohmann::json& globals = dump.at("globals");
  // Gives "-" for a global never set, otherwise its text value. The tests compare against "-" to
  // mean not yet assigned.
  return globals.contains(name) ? globals[name]["text"].get<std::string>() : std::string("-");
}

}  // namespace replay_test
