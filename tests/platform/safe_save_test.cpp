/*
 * Tests SaveSafely, which replaces a data file through temporary files and disk steps that the
 * caller supplies. FaultySteps wraps the real DiskSaveSteps: it fails chosen calls by name and
 * occurrence, records every call, and checks before each one that the data file holds either its
 * old or its new content. The table test compares the recorded calls with the expected ones for
 * each failure. SaveOnDiskTest drives the real steps in a temporary folder with non-ASCII names,
 * covering read-only files, entries planted at temporary names, write errors, folders in the way
 * and the leftovers of earlier saves.
 */
#include "platform/safe_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "support/temp_dir.h"

namespace port {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// Disk steps that fail chosen calls ("rename .tmp#2" is the second rename of the temporary
// file), record every call (a temporary file by its suffix, without the random part of its
// name), and check before each one that the data file is whole: its old content or the new
// one, never missing or cut.
class FaultySteps : public DiskSaveSteps {
 public:
  FaultySteps(fs::path data, std::optional<std::string> before, std::string after,
              std::set<std::string> failing)
      : data_(std::move(data)),
        before_(std::move(before)),
        after_(std::move(after)),
        failing_(std::move(failing)) {}

  std::vector<std::string> calls;

  bool WriteNew(const std::string& prefix, const std::string& target, std::string_view bytes,
                std::string& created) override {
    // Step runs first, so the data file is checked and the call counted even when the write is
    // made to fail.
    if (!Step("write", prefix)) {
      // A write that stops halfway, as on a full disk; it fails whatever the half did.
      static_cast<void>(
          DiskSaveSteps::WriteNew(prefix, target, bytes.substr(0, bytes.size() / 2), created));
      return false;
    }
    return DiskSaveSteps::WriteNew(prefix, target, bytes, created);
  }
  // In each override Step comes first: a failing call is recorded and counted but never reaches
  // the disk.
  bool Rename(const std::string& from, const std::string& to) override {
    return Step("rename", from) && DiskSaveSteps::Rename(from, to);
  }
  bool ClearReadOnly(const std::string& path) override {
    return Step("clear-read-only", path) && DiskSaveSteps::ClearReadOnly(path);
  }
  bool RemoveFile(const std::string& path) override {
    return Step("remove", path) && DiskSaveSteps::RemoveFile(path);
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    return Step("remove-empty-folder", path) && DiskSaveSteps::RemoveEmptyFolder(path);
  }
  bool SetReadOnly(const std::string& path) override {
    return Step("set-read-only", path) && DiskSaveSteps::SetReadOnly(path);
  }
  bool SyncFolder(const std::string& path) override {
    return Step("sync-folder", path) && DiskSaveSteps::SyncFolder(path);
  }

  // Runs before every step and once more after SaveSafely returns. When there was no old file, a
  // missing data file counts as whole; otherwise only the exact old bytes or the exact new bytes
  // pass.
  void CheckWhole() const {
    std::optional<std::string> now = port::ReadTextFile(data_);
    if (!now) {
      EXPECT_FALSE(before_) << "the data file went missing";
      return;
    }
    EXPECT_TRUE(*now == after_ || *now == before_) << "the data file holds \"" << *now << "\"";
  }

 private:
  // The recorded name is the step name, followed by the path's suffix after the data file's path
  // when the two paths differ. The suffix is cut by position, so the path must start with the data
  // file's path. Calls on the data file's own path, as clear-read-only, remove-empty-folder and
  // sync-folder are in the expected lists, record the bare name.
  bool Step(const std::string& name, const std::string& path) {
    CheckWhole();
    std::string call = name;
    const std::string dataPath = port::Utf8FromPath(data_);
    if (path != dataPath) {
      std::string suffix = path.substr(dataPath.size());
      // ".tmp.Ab3xYz" is the temporary file made from the prefix ".tmp".
      constexpr size_t kRandomPart = 7;
      // The random part is cut only when the suffix has at least 11 characters and a dot sits 7
      // from its end. So ".tmp.Ab3xYz" becomes ".tmp" and ".tmp.copy.Qq1234" becomes ".tmp.copy",
      // while a plain ".tmp" is kept as it is.
      if (suffix.size() >= kRandomPart + 4 && suffix[suffix.size() - kRandomPart] == '.') {
        suffix.resize(suffix.size() - kRandomPart);
      }
      call += " " + suffix;
    }
    calls.push_back(call);
    // Occurrences are counted per recorded name, so "rename .tmp#2" fails only the second rename
    // of a .tmp file. A failing entry whose call never occurs changes nothing.
    return !failing_.count(call + "#" + std::to_string(++counts_[call]));
  }

  fs::path data_;
  std::optional<std::string> before_;
  std::string after_;
  std::set<std::string> failing_;
  std::map<std::string, int> counts_;
};

TEST(SaveSafelyTest, EveryFailingStepLeavesAWholeFile) {
  struct Case {
    const char* name;
    bool existing;
    std::set<std::string> failing;
    bool saved;
    std::vector<std::string> calls;
    bool readOnly = false;  // the old file is read-only
  };
  // The calls shared by every case in which both renames of the temporary file fail. The read-only
  // flag is cleared between the two renames, an empty folder at the data path is removed, and then
  // a fresh copy is written as .tmp.copy.
  const std::vector<std::string> toCopy = {"write .tmp",  "rename .tmp",         "clear-read-only",
                                           "rename .tmp", "remove-empty-folder", "write .tmp.copy"};
  // Appends a case's remaining calls to that shared start.
  auto then = [&toCopy](std::vector<std::string> rest) {
    std::vector<std::string> all = toCopy;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // A failed write expects only the removal of the half-written .tmp. set-read-only appears right
  // after the second failed rename only in the case whose old file was read-only, so the flag is
  // restored only where it was set.
  const Case cases[] = {
      {"Replaced", true, {}, true, {"write .tmp", "rename .tmp", "sync-folder"}},
      {"Created", false, {}, true, {"write .tmp", "rename .tmp", "sync-folder"}},
      {"WriteStopsHalfway", true, {"write .tmp#1"}, false, {"write .tmp", "remove .tmp"}},
      {"WriteOfNewFileStopsHalfway", false, {"write .tmp#1"}, false, {"write .tmp", "remove .tmp"}},
      {"RenameWorksOnceWritable",
       true,
       {"rename .tmp#1"},
       true,
       {"write .tmp", "rename .tmp", "clear-read-only", "rename .tmp", "sync-folder"}},
      {"ReadOnlyFileReplacedOnceWritable",
       true,
       {"rename .tmp#1"},
       true,
       {"write .tmp", "rename .tmp", "clear-read-only", "rename .tmp", "sync-folder"},
       true},
      {"FreshCopyTakesThePlace",
       true,
       {"rename .tmp#1", "rename .tmp#2"},
       true,
       then({"rename .tmp.copy", "remove .tmp", "sync-folder"})},
      {"CopyStopsHalfway",
       true,
       {"rename .tmp#1", "rename .tmp#2", "write .tmp.copy#1"},
       false,
       then({"remove .tmp.copy", "remove .tmp"})},
      {"NothingCanBeRenamed",
       true,
       {"rename .tmp#1", "rename .tmp#2", "rename .tmp.copy#1"},
       false,
       then({"rename .tmp.copy", "remove .tmp.copy", "remove .tmp"})},
      {"ReadOnlyFileStaysReadOnlyWhenNothingCanBeRenamed",
       true,
       {"rename .tmp#1", "rename .tmp#2", "rename .tmp.copy#1"},
       false,
       {"write .tmp", "rename .tmp", "clear-read-only", "rename .tmp", "set-read-only",
        "remove-empty-folder", "write .tmp.copy", "rename .tmp.copy", "remove .tmp.copy",
        "remove .tmp"},
       true},
      {"NewFileCannotBeRenamed",
       false,
       {"rename .tmp#1", "rename .tmp#2", "rename .tmp.copy#1"},
       false,
       then({"rename .tmp.copy", "remove .tmp.copy", "remove .tmp"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("safe save");
    const fs::path data = dir / "PLAYFILE";
    const std::string before = "[old]\r\nk=1;\r\n\r\n";
    const std::string after = "[new]\r\nk=2;\r\n\r\n";
    if (c.existing) WriteText(data, before);
    // The old file's mode in read-only cases; after a failed save the whole mode is compared to
    // show the flag came back.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
    if (c.readOnly) fs::permissions(data, readOnly);
    // before is empty when no old file exists, so CheckWhole then accepts a missing data file.
    FaultySteps steps(data, c.existing ? std::optional(before) : std::nullopt, after, c.failing);

    EXPECT_EQ(SaveSafely(port::Utf8FromPath(data), after, steps), c.saved);
    steps.CheckWhole();
    EXPECT_EQ(steps.calls, c.calls);
    if (c.saved) {
      EXPECT_EQ(ReadText(data), after);
    } else if (c.existing) {
      EXPECT_EQ(ReadText(data), before);
      if (c.readOnly) {
        EXPECT_EQ(fs::status(data).permissions(), readOnly) << "a failed save changes nothing";
      }
    } else {
      EXPECT_FALSE(fs::exists(data));
    }
    // Only the data file may remain, and nothing at all when saving a new file failed.
    EXPECT_EQ(testing_support::EntryNames(dir.Path()), c.saved || c.existing
                                                           ? std::vector<std::string>{"PLAYFILE"}
                                                           : std::vector<std::string>{})
        << "no temporary file is left";
  }
}

// Failures the file system really produces, also for a user whom permission bits do not stop.
class SaveOnDiskTest : public testing::Test {
 protected:
  // Each save uses a fresh set of real disk steps.
  bool Save(std::string_view bytes) {
    DiskSaveSteps disk;
    return SaveSafely(port::Utf8FromPath(data), bytes, disk);
  }

  std::vector<std::string> Entries() const { return testing_support::EntryNames(dir.Path()); }

  // The folder and file names contain bytes outside ASCII, so the paths pass through Utf8FromPath
  // and PathFromUtf8.
  TempDir dir{"safe save \xC3\xA4"};
  const std::string name = "Spielstand \xC3\xBC";
  fs::path data = dir / name;
  fs::path temp = dir / (name + ".tmp");  // the name a temporary file once had
};

// The disk steps with a rename that, as on Windows, refuses to replace a read-only file; the
// read-only flag is cleared by the real step.
class ReadOnlyRefusingSteps : public DiskSaveSteps {
 public:
  int refused = 0;
  // Refuses any rename onto an existing target that lacks the owner-write bit, and counts the
  // refusal. A missing target, or a status call that fails, lets the real rename run.
  bool Rename(const std::string& from, const std::string& to) override {
    std::error_code ec;
    const fs::file_status target = fs::status(port::PathFromUtf8(to), ec);
    if (!ec && fs::exists(target) &&
        (target.permissions() & fs::perms::owner_write) == fs::perms::none) {
      ++refused;
      return false;
    }
    return DiskSaveSteps::Rename(from, to);
  }
};

TEST_F(SaveOnDiskTest, ReplacesAReadOnlyFileWhereRenameRefusesIt) {
  WriteText(data, "old");
  fs::permissions(data, fs::perms::owner_read);
  ReadOnlyRefusingSteps steps;
  EXPECT_TRUE(SaveSafely(port::Utf8FromPath(data), "new", steps));
  // Exactly one refusal: the first rename meets the read-only file, and after the real
  // clear-read-only step the second rename goes through.
  EXPECT_EQ(steps.refused, 1);
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// The mode must survive the replacement: first the read-only mode, then in the second save an
// owner-only read-write mode, are both found on the new file.
TEST_F(SaveOnDiskTest, ReplacesAReadOnlyFileAndKeepsItsPermissions) {
  WriteText(data, "old");
  fs::permissions(data, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(Save("new"));
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Entries(), std::vector<std::string>{name});

  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Save("private"));
  EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Anything planted where a temporary file could go is neither written through nor removed.
TEST_F(SaveOnDiskTest, EntriesAtTheTemporaryNameAreLeftAlone) {
  // A symlink at the old fixed temporary name points to a file outside the folder, and a directory
  // sits at name.tmp.copy. The save must succeed without writing through the link, and both
  // entries must stay.
  TempDir elsewhere;
  WriteText(elsewhere / "victim", "precious");
  WriteText(data, "old");
  fs::create_symlink(elsewhere / "victim", temp);
  fs::create_directory(dir / (name + ".tmp.copy"));
  EXPECT_TRUE(Save("new"));
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(ReadText(elsewhere / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(temp));
  EXPECT_EQ(Entries(), (std::vector<std::string>{name, name + ".tmp", name + ".tmp.copy"}));
}

TEST_F(SaveOnDiskTest, WriteErrorRemovesTheTemporaryFile) {
  WriteText(data, "old");
  {
    testing_support::FileWritesFail full;
    // The save must fail while FileWritesFail lives. The block ends it before the files are read
    // back, and 1 << 16 is 65536 bytes.
    EXPECT_FALSE(Save(std::string(1 << 16, 'x')));
  }
  EXPECT_EQ(ReadText(data), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// A data path that is a folder with content cannot be replaced: the save fails, and the folder and
// its file stay.
TEST_F(SaveOnDiskTest, FolderInTheWayIsLeftWhole) {
  WriteText(data / "inside", "keep");
  EXPECT_FALSE(Save("new"));
  EXPECT_EQ(ReadText(data / "inside"), "keep");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// An empty folder at the data path is removed, and the file takes its place.
TEST_F(SaveOnDiskTest, EmptyFolderInTheWayMakesRoom) {
  fs::create_directory(data);
  EXPECT_TRUE(Save("new"));
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// A save killed before its rename leaves its temporary file; the next save clears such files of
// its own data file, and nothing that a save does not make.
TEST_F(SaveOnDiskTest, LeftoversOfKilledSavesGoWithTheNextSave) {
  TempDir elsewhere;
  WriteText(elsewhere / "victim", "precious");
  WriteText(data, "old");
  // Regular files named after this data file with ".tmp." or ".tmp.copy." plus a six-character
  // part are removed. The kept list covers a directory and a symlink with such names, a
  // three-character part, and the same pattern after another file's name.
  WriteText(dir / (name + ".tmp.Ab3xY9"), "half");
  WriteText(dir / (name + ".tmp.copy.Qq1234"), "half");
  const std::vector<std::string> kept = {name + ".tmp.Dd0000", name + ".tmp.Zz9999",
                                         name + ".tmp.abc", "other.tmp.Ab3xY9"};
  fs::create_directory(dir / kept[0]);
  fs::create_symlink(elsewhere / "victim", dir / kept[1]);
  WriteText(dir / kept[2], "not a save's name");
  WriteText(dir / kept[3], "another file's");
  EXPECT_TRUE(Save("new"));
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(ReadText(elsewhere / "victim"), "precious");
  std::vector<std::string> expected = kept;
  expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(SaveOnDiskTest, StaleTemporaryFileStaysUntouched) {
  // A file at the bare ".tmp" name has no random part, matches no leftover pattern, and keeps its
  // longer content.
  WriteText(temp, "stale content longer than the new one");
  EXPECT_TRUE(Save("new"));
  EXPECT_EQ(ReadText(data), "new");
  EXPECT_EQ(ReadText(temp), "stale content longer than the new one");
}

}  // namespace
}  // namespace port
