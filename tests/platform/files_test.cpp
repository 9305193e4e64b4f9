/*
 * Checks the POSIX file helpers: status and read-only queries, changing the read-only attribute
 * only on the user's own regular files, flushing a file's folder, and making private folders
 * either at a fixed name or as fresh temporary folders. Each test works in its own TempDir. Tests
 * that hand a file to another user run only as root. The TMPDIR test puts the variable back before
 * it checks any result, so a failed assertion cannot leave it changed.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace port {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(Files, StatusAndReadOnlyAttribute) {
  // A non-ASCII folder name checks that the helpers pass path bytes through unchanged.
  TempDir dir("files \xC3\xA4 test");
  std::string file = (dir / "settings.ini").string();
  testing_support::WriteText(file, "x");
  // With owner write removed, StatPath must report the file as readOnly, and ClearReadOnly must
  // give the write right back.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  PathStatus status = StatPath(file);
  EXPECT_TRUE(status.exists);
  EXPECT_FALSE(status.directory);
  EXPECT_TRUE(status.readOnly);

  EXPECT_TRUE(ClearReadOnly(file));
  EXPECT_FALSE(StatPath(file).readOnly);

  EXPECT_TRUE(StatPath(dir.Str()).directory);
  EXPECT_FALSE(StatPath((dir / "missing").string()).exists);
}

// The read-only attribute is changed only on a regular file of the user's own, never through a
// link: a save or a write test in a shared folder must not make someone's file writable.
TEST(Files, ReadOnlyAttributeIsNotChangedThroughLinks) {
  TempDir dir;
  TempDir elsewhere;
  const fs::path victim = elsewhere / "private";
  testing_support::WriteText(victim, "x");
  // Owner read only: the file behind the link is read-only and must stay so after ClearReadOnly on
  // the link fails.
  fs::permissions(victim, fs::perms::owner_read);
  fs::create_symlink(victim, dir / "link");
  EXPECT_FALSE(ClearReadOnly((dir / "link").string()));
  // Comparing the whole permission set shows that nothing else was added either.
  EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read);

  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(SetReadOnly((dir / "link").string()));
  EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // Through its own path the same file can be made read-only; only the link is refused.
  EXPECT_TRUE(SetReadOnly(victim.string()));
  EXPECT_TRUE(StatPath(victim.string()).readOnly);
  EXPECT_FALSE(ClearReadOnly(dir.Str())) << "a folder is no file";
}

TEST(Files, ReadOnlyAttributeOfAnotherUsersFileStays) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  TempDir dir;
  const fs::path theirs = dir / "theirs";
  testing_support::WriteText(theirs, "x");
  fs::permissions(theirs, fs::perms::owner_read);
  // chown to another uid needs root. The file then belongs to a different user, so ClearReadOnly
  // must refuse even though root could change it.
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(ClearReadOnly(theirs.string()));
  EXPECT_EQ(fs::status(theirs).permissions(), fs::perms::owner_read);
}

TEST(Files, FolderIsFlushed) {
  TempDir dir;
  // SyncFolderOf flushes the parent folder. The file itself need not exist, but a missing parent
  // makes the call fail.
  EXPECT_TRUE(SyncFolderOf((dir / "data.txt").string()));
  EXPECT_FALSE(SyncFolderOf((dir / "missing" / "data.txt").string()));
}

// A private folder at a fixed name is made or reused only when it is the user's own folder.
TEST(Files, PrivateFolderAtAFixedName) {
  TempDir dir;
  const fs::path made = dir / "made";
  EXPECT_TRUE(EnsurePrivateFolder(made.string()));
  // A new folder gets exactly owner read, write and search (0700).
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
  fs::permissions(made, fs::perms::group_all, fs::perm_options::add);
  // Group rights added by hand are taken away again when the folder is reused.
  EXPECT_TRUE(EnsurePrivateFolder(made.string()));
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << "closed to others again";

  fs::create_directory_symlink(made, dir / "link");
  // A symlink to a good private folder is still refused, and so is a regular file at the name.
  EXPECT_FALSE(EnsurePrivateFolder((dir / "link").string()));
  testing_support::WriteText(dir / "file", "");
  EXPECT_FALSE(EnsurePrivateFolder((dir / "file").string()));
  // Only root can hand the folder to another uid, so this case runs only then.
  if (geteuid() == 0) {
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(EnsurePrivateFolder((dir / "theirs").string()));
  }
}

// Each call gets a folder of its own, private to the user, in TMPDIR when it is set.
TEST(Files, PrivateTempFoldersAreNewAndClosedToOthers) {
  TempDir dir;
  const char* old = std::getenv("TMPDIR");
  // The old value is kept so TMPDIR can be restored or removed before any assertion can end the
  // test.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.Str().c_str(), 1);
  const std::optional<std::string> a = MakePrivateTempFolder("vrk-movie");
  const std::optional<std::string> b = MakePrivateTempFolder("vrk-movie");
  // A TMPDIR that does not exist must make creation fail.
  setenv("TMPDIR", (dir / "missing").string().c_str(), 1);
  const std::optional<std::string> none = MakePrivateTempFolder("vrk-movie");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");

  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_FALSE(none);
  for (const std::string& folder : {*a, *b}) {
    const std::filesystem::path path(folder);
    EXPECT_EQ(path.parent_path(), dir.Path());
    // Each name starts with the prefix plus a dot, followed by a part that differs between calls.
    EXPECT_TRUE(path.filename().string().starts_with("vrk-movie."));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    // Masking with perms::all ignores the sticky and set-id bits, leaving exactly 0700.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace port
