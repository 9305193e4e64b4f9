/*
 * Tests the data-folder search: how ParseMountInfo splits mount-table text into mount points and
 * filesystem types, how MissingBookPart names what a folder lacks, and the order in which
 * FindDataFolder tries its places. The InstalledGame fixture reaches FindDataFolder only through
 * DataSearchServices lambdas that read the fixture's fields. Each test therefore sets mountTable,
 * media, answers or chooseAgain before the call, then reads titles and refusals afterwards. Every
 * place tried adds a line to the result's report, and Report joins these lines so tests can check
 * both the folder found and why the other places failed.
 */
#include "shell/data_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::TempDir;
using testing_support::WriteText;

// Each case gives raw mount-table text and the (mount point, type) pairs expected in order, and an
// empty list means every line is rejected. The type is the field after the lone "-". The mount
// point is the fifth field, with the octal escapes \040, \011 and \134 turned back into blank, tab
// and backslash. An escape with fewer than three digits, or one that would give NUL, is kept as
// written.
TEST(DataSearch, MountTableLines) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> mounts;  // mount point, type
  };
  // In "separator among the first fields" the "-" stands where a leading field belongs, so it does
  // not count as the separator. In the last case a run of two blanks still splits just one field,
  // which gives the mount point "/".
  const Case cases[] = {
      {"plain",
       "36 35 98:0 / /mnt/disc ro,relatime shared:1 - iso9660 /dev/sr0 ro\n",
       {{"/mnt/disc", "iso9660"}}},
      {"no optional fields", "36 35 98:0 / /mnt/a rw - udf /dev/sr0 rw", {{"/mnt/a", "udf"}}},
      {"escaped blank, tab and backslash",
       "1 2 3:4 / /media/me/TOTTLES\\040DISC\\011x\\134y ro - iso9660 /dev/loop0 ro\n",
       {{"/media/me/TOTTLES DISC\tx\\y", "iso9660"}}},
      {"escape cut short stays as written", "1 2 3:4 / /m\\04 ro - udf s o\n", {{"/m\\04", "udf"}}},
      {"escape of NUL stays as written", "1 2 3:4 / /m\\000 ro - udf s o\n", {{"/m\\000", "udf"}}},
      {"no separator", "36 35 98:0 / /mnt/disc ro,relatime iso9660 /dev/sr0 ro\n", {}},
      {"separator without type", "36 35 98:0 / /mnt/disc ro x -\n", {}},
      {"separator among the first fields", "1 2 - / /mnt ro x y z\n", {}},
      {"too few fields", "36 35\n\n \n", {}},
      {"two lines, CR-free, blanks doubled",
       "1 2 3:4 / /  ro - ext4 /dev/sda1 rw\n5 6 7:8 / /cd ro - iso9660 /dev/sr0 ro",
       {{"/", "ext4"}, {"/cd", "iso9660"}}},
  };
  for (const Case& c : cases) {
    std::vector<MountEntry> mounts = ParseMountInfo(c.text);
    // Asserting the count first stops the loop below from indexing past the end of c.mounts when
    // fewer pairs were expected.
    ASSERT_EQ(mounts.size(), c.mounts.size()) << c.name;
    for (size_t i = 0; i < mounts.size(); ++i) {
      EXPECT_EQ(mounts[i].mountPoint, c.mounts[i].first) << c.name;
      EXPECT_EQ(mounts[i].fsType, c.mounts[i].second) << c.name;
    }
  }
}

// An empty string means the folder is usable, and anything else is the reason it is not. "good"
// has lower-case "program" and "Outline" yet passes, so these names are matched regardless of
// case. A file named PROGRAM, or a folder named OUTLINE, counts as missing.
TEST(DataSearch, WhatAFolderLacks) {
  TempDir root;
  WriteText(root / "good" / "program" / "Outline", "x");
  std::filesystem::create_directories(root / "empty");
  std::filesystem::create_directories(root / "noOutline" / "PROGRAM");
  std::filesystem::create_directories(root / "outlineIsAFolder" / "PROGRAM" / "OUTLINE");
  WriteText(root / "programIsAFile" / "PROGRAM", "x");
  EXPECT_EQ(MissingBookPart((root / "good").string()), "");
  EXPECT_EQ(MissingBookPart((root / "empty").string()), "no PROGRAM folder");
  EXPECT_EQ(MissingBookPart((root / "programIsAFile").string()), "no PROGRAM folder");
  EXPECT_EQ(MissingBookPart((root / "noOutline").string()),
            "no OUTLINE file in its PROGRAM folder");
  EXPECT_EQ(MissingBookPart((root / "outlineIsAFolder").string()),
            "no OUTLINE file in its PROGRAM folder");
  EXPECT_EQ(MissingBookPart((root / "absent").string()), "no such folder");
}

// An installed game: its own folder and the folder it was started from hold no data.
class InstalledGame : public testing::Test {
 protected:
  // install/bin stands for the program folder and home for the current folder, and neither holds
  // PROGRAM, so every search goes past them unless a test adds data there. The lambdas capture
  // this, so a field changed after construction is seen by the next FindDataFolder call.
  InstalledGame() {
    std::filesystem::create_directories(install / "bin");
    std::filesystem::create_directories(home.Path());
    services.programFolder = (install / "bin").string() + "/";
    services.currentFolder = home.Str();
    services.mountTable = [this] { return mountTable; };
    // A folder with no entry in media lists nothing, which the report shows as "nothing there".
    services.listFolders = [this](std::string_view folder) {
      auto it = media.find(std::string(folder));
      return it == media.end() ? std::vector<std::string>{} : it->second;
    };
    services.user = "player";
    // Each title is recorded, and the answers are handed out front first. Once they run out, every
    // call answers Cancelled.
    services.chooseFolder = [this](std::string_view title) {
      titles.emplace_back(title);
      if (answers.empty()) return ChooserAnswer{ChooserAnswer::Outcome::Cancelled, {}};
      ChooserAnswer answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    // The refusal message shown after a chosen folder fails is kept for checking. The return value
    // is chooseAgain, and a true answer lets the chooser be asked again, as
    // FindsAFolderChosenByThePlayer needs for its second answer.
    services.askChooseAgain = [this](std::string_view message) {
      refusals.emplace_back(message);
      return chooseAgain;
    };
  }

  std::string Book(const std::string& name) {
    // name/PROGRAM/OUTLINE is the smallest folder that MissingBookPart accepts.
    WriteText(discs / name / "PROGRAM" / "OUTLINE", "x");
    return (discs / name).string();
  }

  // A path as the mount table writes it.
  static std::string Escaped(std::string path) {
    // Only blanks are escaped, so "/tmp/a/TOTTLES DISC" becomes "/tmp/a/TOTTLES\040DISC". The next
    // find starts at the backslash just written, which is not a blank, so the loop moves on and
    // does not loop forever.
    for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at))
      path.replace(at, 1, "\\040");
    return path;
  }

  // The report lines are joined with newlines, both for failure messages and for matching the
  // report's exact text.
  std::string Report(const DataSearchResult& result) const {
    std::string text;
    for (const std::string& line : result.report)
      text += line + "\n";
    return text;
  }

  TempDir install;
  TempDir home;
  TempDir discs;
  // The default holds only an ext4 root, which the search does not treat as a disc, since
  // EveryPlaceThatFailedIsReported has no line for it. Resetting it to nullopt stands for a system
  // with no mount table.
  std::optional<std::string> mountTable = std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
  std::map<std::string, std::vector<std::string>> media;
  std::vector<ChooserAnswer> answers;
  std::vector<std::string> titles;
  std::vector<std::string> refusals;
  bool chooseAgain = true;
  DataSearchServices services;
};

// /mnt/other is an iso9660 entry whose folder does not exist, so it is reported and skipped. The
// disc's path is escaped because it contains a blank. A disc that serves is remembered, and the
// chooser is never reached.
TEST_F(InstalledGame, FindsTheDiscInTheMountTable) {
  std::string disc = Book("TOTTLES DISC");
  mountTable = *mountTable + "40 22 7:0 / /mnt/other ro - iso9660 /dev/loop1 ro\n" +
               "41 22 7:1 / " + Escaped(disc) + " ro,relatime - iso9660 /dev/loop0 ro\n";
  DataSearchResult result = FindDataFolder(services);
  ASSERT_TRUE(result.folder) << Report(result);
  EXPECT_EQ(*result.folder, disc);
  EXPECT_TRUE(result.remember);
  EXPECT_TRUE(titles.empty()) << "the chooser is not asked when a disc serves";
  EXPECT_NE(Report(result).find("/mnt/other: no such folder"), std::string::npos) << Report(result);
}

// The first chosen folder has PROGRAM but no OUTLINE, so it is refused with a message naming the
// folder and the missing part. Because chooseAgain stays true, the second answer is taken.
TEST_F(InstalledGame, FindsAFolderChosenByThePlayer) {
  std::filesystem::create_directories(discs / "wrong" / "PROGRAM");
  answers = {{ChooserAnswer::Outcome::Chosen, (discs / "wrong").string()},
             {ChooserAnswer::Outcome::Chosen, Book("copy")}};
  DataSearchResult result = FindDataFolder(services);
  ASSERT_TRUE(result.folder) << Report(result);
  EXPECT_EQ(*result.folder, (discs / "copy").string());
  EXPECT_TRUE(result.remember);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], kChooserTitle);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find((discs / "wrong").string()), std::string::npos) << refusals[0];
  EXPECT_NE(refusals[0].find("no OUTLINE file"), std::string::npos) << refusals[0];
}

// Each step removes the place that won before, which shows the order: remembered, then mounted
// disc, then removable media, then chooser. Then data is added to the current folder and the
// program folder, and each of these beats everything found earlier.
TEST_F(InstalledGame, PlacesAreTakenInOrder) {
  std::string remembered = Book("remembered");
  std::string mounted = Book("mounted");
  std::string removable = Book("removable");
  std::string chosen = Book("chosen");
  mountTable = *mountTable + "41 22 7:1 / " + Escaped(mounted) + " ro - udf /dev/sr0 ro\n";
  // Removable media are looked for in folders built from services.user, which in this fixture is
  // "player".
  media["/run/media/player"] = {removable};
  answers = {{ChooserAnswer::Outcome::Chosen, chosen}};
  services.rememberedFolder = remembered;

  DataSearchResult result = FindDataFolder(services);
  EXPECT_EQ(result.folder.value_or(""), remembered);
  EXPECT_FALSE(result.remember) << "already remembered";
  // A remembered folder that is gone sends the search on to the mount table.
  services.rememberedFolder = (discs / "gone").string();
  EXPECT_EQ(FindDataFolder(services).folder.value_or(""), mounted);
  mountTable.reset();
  EXPECT_EQ(FindDataFolder(services).folder.value_or(""), removable);
  media.clear();
  EXPECT_EQ(FindDataFolder(services).folder.value_or(""), chosen);

  // In the current folder, "Program" and "outline" in mixed case are also accepted.
  WriteText(home / "Program" / "outline", "x");
  result = FindDataFolder(services);
  EXPECT_EQ(result.folder.value_or(""), home.Str());
  EXPECT_FALSE(result.remember) << "the current folder is where the player put it";
  // A bare PROGRAM folder with no OUTLINE in it is enough for the program folder to win here.
  std::filesystem::create_directories(install / "bin" / "PROGRAM");
  EXPECT_EQ(FindDataFolder(services).folder.value_or(""), services.programFolder);
}

// Every place fails, and the report lists each one in search order with its reason. /media/player
// lists "stick", which lacks PROGRAM, while /run/media/player has no entry and shows "nothing
// there". chooseAgain is false, so the search ends after one refused choice.
TEST_F(InstalledGame, EveryPlaceThatFailedIsReported) {
  media["/media/player"] = {(discs / "stick").string()};
  std::filesystem::create_directories(discs / "stick");
  mountTable = *mountTable + "41 22 7:1 / /nowhere ro - iso9660 /dev/sr0 ro\n";
  services.rememberedFolder = (discs / "moved").string();
  answers = {{ChooserAnswer::Outcome::Chosen, (discs / "stick").string()}};
  chooseAgain = false;

  DataSearchResult result = FindDataFolder(services);
  EXPECT_FALSE(result.folder);
  EXPECT_FALSE(result.remember);
  const std::string d = discs.Str();
  EXPECT_EQ(Report(result),
            "data search: program folder " + services.programFolder + ": no PROGRAM folder\n" +
                "data search: current folder " + home.Str() + ": no PROGRAM folder\n" +
                "data search: remembered folder " + d + "/moved: no such folder\n" +
                "data search: disc (iso9660) /nowhere: no such folder\n" +
                "data search: removable media " + d + "/stick: no PROGRAM folder\n" +
                "data search: removable media /run/media/player: nothing there\n" +
                "data search: chosen folder " + d + "/stick: no PROGRAM folder\n" +
                "data search: folder chooser: the player gave up\n");

  // With a default ChooserAnswer, and with the mount table, login name and remembered folder
  // removed, each place reports why it could not even be tried.
  services.chooseFolder = [](std::string_view) { return ChooserAnswer{}; };
  mountTable.reset();
  services.user.reset();
  services.rememberedFolder.clear();
  result = FindDataFolder(services);
  std::string report = Report(result);
  for (const char* line :
       {"remembered folder: none in settings.ini\n", "mounted discs: no mount table\n",
        "removable media: the login name is unknown\n", "folder chooser: none available"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

}  // namespace
}  // namespace port
