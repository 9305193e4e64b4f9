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

}  // namespace
}  // namespace port
