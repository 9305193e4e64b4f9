// Saves of the player's data file and of settings.ini, killed with SIGKILL at random moments:
// the file on disk must always read back whole, as the old or the new version, and the next
// save that completes must leave no temporary file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "book/bkx_data_file.h"
#include "book/engine.h"
#include "shell/settings.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDir;

constexpr int kKillsPerFile = 1000;

// A kill ends the process, not the machine: every write that returned is in the page cache
// either way. A memory-backed folder makes the disk flushes free, so a thousand kills take
// seconds, and the kills still spread over every step of a save.
fs::path FastFolder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

struct KillFigures {
  int kills = 0;
  int foundOld = 0;
  int foundNew = 0;
  int leftovers = 0;  // kills that left a temporary file for the next save to clear
};

// `save(true)` writes the new version, `save(false)` the old one; `whole` checks that a text
// parses as the version it is. The file starts as the old version; a forked copy then saves
// new, old, new, ... until it is killed somewhere in the first few saves.
KillFigures KillDuringSaves(const fs::path& file, const std::function<void(bool)>& save,
                            const std::function<void(const std::string&)>& whole) {
  save(false);
  const std::string before = ReadText(file);
  save(true);
  const std::string after = ReadText(file);
  EXPECT_NE(before, after);
  whole(before);
  whole(after);

  // Kills spread over about three saves' time, so they land in every step of a save.
  constexpr int kTimed = 10;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimed; ++i)
    save(i % 2 == 0);
  const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start) /
                       kTimed;
  save(false);
  // The folder as a completed save leaves it.
  const std::vector<std::string> settled = testing_support::EntryNames(file.parent_path());

  std::mt19937 random(29);
  std::uniform_int_distribution<int64_t> delay(0, 3 * oneSave.count());
  KillFigures figures;
  for (int round = 0; round < kKillsPerFile; ++round) {
    SCOPED_TRACE(round);
    const bool killed = testing_support::KillForkedWorkAfter(
        [&save] {
          for (bool next = true;; next = !next)
            save(next);
        },
        std::chrono::microseconds(delay(random)));
    if (!killed) {
      ADD_FAILURE() << "the saving copy ended without the kill";
      break;
    }
    ++figures.kills;
    const std::string now = ReadText(file);
    if (now == before) {
      ++figures.foundOld;
    } else if (now == after) {
      ++figures.foundNew;
    } else {
      ADD_FAILURE() << "the file holds neither version: \"" << now.substr(0, 200) << "\"";
      break;
    }
    whole(now);

    if (testing_support::EntryNames(file.parent_path()) != settled) ++figures.leftovers;
    save(false);
    EXPECT_EQ(testing_support::EntryNames(file.parent_path()), settled)
        << "a save after the kill leaves a temporary file";
    if (testing::Test::HasFailure()) break;
  }
  // Without these the kills missed the saves and the test proved nothing.
  EXPECT_GT(figures.foundOld, 0);
  EXPECT_GT(figures.foundNew, 0);
  EXPECT_GT(figures.leftovers, 0);
  std::printf("%d kills every 0 to %lld us: old %d, new %d, temporary file left %d\n",
              figures.kills, static_cast<long long>(3 * oneSave.count()), figures.foundOld,
              figures.foundNew, figures.leftovers);
  return figures;
}

TEST(SaveKillTest, PlayerDataFileIsAlwaysWhole) {
  TempDir dir("kill data \xC3\xBC", FastFolder());
  bk::BookHost host;
  host.resolveScriptFile = [&dir](const std::string&) {
    return port::Utf8FromPath(dir / "PLAYFILE");
  };
  host.log = [](const std::string& line) { ADD_FAILURE() << line; };
  bk::Engine engine(host);
  bk::BKXDataFile data(engine);
  auto call = [&data](int32_t function, std::vector<bk::Value> args) {
    bk::Value result;
    (void)data.Call(function, args, result);  // what the calls leave in the file is checked
  };
  call(1, {bk::Value::FromText("playfile")});
  call(3, {bk::Value::FromText("Player")});
  const std::string shortName = "Kit";
  const std::string longName(1 << 12, 'p');
  auto save = [&](bool next) {
    call(7, {bk::Value::FromText("name"), bk::Value::FromText(next ? longName : shortName)});
  };
  auto whole = [&](const std::string& text) {
    const std::vector<bk::DataSection> sections = bk::ParseDataFile(text);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "Player");
    ASSERT_EQ(sections[0].entries.size(), 1u);
    EXPECT_EQ(sections[0].entries[0].key, "name");
    const std::string& value = sections[0].entries[0].value;
    EXPECT_TRUE(value == "\"" + shortName + "\"" || value == "\"" + longName + "\"");
  };
  KillDuringSaves(dir / "PLAYFILE", save, whole);
}

TEST(SaveKillTest, SettingsFileIsAlwaysWhole) {
  TempDir dir("kill settings \xC3\xBC", FastFolder());
  const std::string user = port::Utf8FromPath(dir.Path());
  // The display lines are the player's own edits, carried from the old file into every save.
  testing_support::WriteText(dir / "settings.ini",
                             "[Display]\nmode=windowed;\nrenderer=software;\nscaling=2;\n");
  auto save = [&user](bool next) {
    port::SaveSettings(user, next ? port::VolumeSettings{3, true} : port::VolumeSettings{8, false});
  };
  auto whole = [](const std::string& text) {
    const port::IniMap ini = port::ParseIni(text);
    const port::VolumeSettings volume = port::ReadVolume(ini);
    EXPECT_TRUE((volume.level == 3 && volume.muted) || (volume.level == 8 && !volume.muted));
    EXPECT_EQ(port::IniValue(ini, "Display", "mode"), "windowed");
    EXPECT_EQ(port::IniValue(ini, "Display", "renderer"), "software");
    EXPECT_EQ(port::IniValue(ini, "Display", "scaling"), "2");
  };
  KillDuringSaves(dir / "settings.ini", save, whole);
}

}  // namespace
