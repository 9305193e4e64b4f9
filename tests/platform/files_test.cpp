#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::TempDir;

TEST(Files, StatusAndReadOnlyAttribute) {
  TempDir dir("files \xC3\xA4 test");
  std::string file = (dir / "settings.ini").string();
  testing_support::WriteText(file, "x");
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

TEST(Files, DurableWriteReplacesWholeContentsAndReportsFailure) {
  TempDir dir("durable");
  std::string file = (dir / "data.txt").string();
  testing_support::WriteText(file, "a longer old content");

  EXPECT_TRUE(WriteFileDurably(file, std::string_view("new\0x", 5)));
  EXPECT_EQ(testing_support::ReadText(file), std::string("new\0x", 5));

  EXPECT_TRUE(WriteFileDurably(file, ""));
  EXPECT_EQ(testing_support::ReadText(file), "");

  EXPECT_FALSE(WriteFileDurably((dir / "missing" / "data.txt").string(), "x"));
  EXPECT_FALSE(WriteFileDurably(dir.Str(), "x"));
}

// Each call gets a folder of its own, private to the user, in TMPDIR when it is set.
TEST(Files, PrivateTempFoldersAreNewAndClosedToOthers) {
  TempDir dir;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.Str().c_str(), 1);
  const std::optional<std::string> a = MakePrivateTempFolder("vrk-movie");
  const std::optional<std::string> b = MakePrivateTempFolder("vrk-movie");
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
    EXPECT_TRUE(path.filename().string().starts_with("vrk-movie."));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace port
