#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace port
