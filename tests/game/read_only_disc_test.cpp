// The game played straight from a disc: its first start on a data folder that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "replay_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace replay_test {
namespace {

namespace fs = std::filesystem;

// Every entry under a folder with its size and modification time: a file written, added or
// removed (even one made and deleted again, which touches its folder) changes it.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& root) {
  // Keys are paths relative to the root, so two snapshots of the same folder compare entry by
  // entry.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> entries;
  // The empty key holds the root's own time, so a file created or deleted directly in the root is
  // caught too.
  entries[""] = {0, fs::last_write_time(root)};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Folders record size 0, so only their time counts.
    uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    entries[fs::relative(entry.path(), root).string()] = {size, entry.last_write_time()};
  }
  return entries;
}

// Removes write permission for owner, group and others, walking the entries first and the root
// last.
void MakeReadOnly(const fs::path& root) {
  constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    fs::permissions(entry.path(), kWrite, fs::perm_options::remove);
  fs::permissions(root, kWrite, fs::perm_options::remove);
}

// Adds back every owner bit, root first and then each entry, rather than only the write bits that
// were removed.
void MakeWritable(const fs::path& root) {
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
}

// Polls every 50 ms and returns false once the limit has passed without the path appearing; 60 s
// allows about 1200 polls.
bool WaitFor(const fs::path& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(ReadOnlyDisc, FirstStartWritesNothingNextToTheDisc) {
  ReplayBook book;
  // Control reads the player file as it loads, so the first start copies it.
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  testing_support::WriteText(book.Dir() / "snd.bin", "a tWAV the preparation converts or reports");
  book.Archive("C", R"json({"files": [{"type": "tWAV", "id": 7, "file": "snd.bin"}],
    "pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Reader", "id": 1, "rect": [0, 0, 10, 10],
     "onLoad": "h = bkxcreate(1001); bkxfunc(h, 1, \"PlayFile\"); bkxfunc(h, 5, \"Player\"); bkxfunc(h, 8)"}
  ]}]})json");
  // CRLF line ends, so the byte-for-byte check of the copy also covers line endings.
  const std::string players = "[Player]\r\nname=\"Kit\";\r\n\r\n";
  testing_support::WriteText(book.Dir() / "PROGRAM" / "PLAYFILE", players);
  // The archive is already built, so its sources are removed and the folder holds only what the
  // game reads.
  fs::remove(book.Dir() / "C.json");
  fs::remove(book.Dir() / "snd.bin");
  // The snapshot is taken after the permission change, so the changed modes are part of the
  // baseline.
  MakeReadOnly(book.Dir());
  const auto before = Snapshot(book.Dir());

  testing_support::TempDir home;
  testing_support::TempDir runtime;
  testing_support::ProcessOptions options;
  // HOME points at a temporary folder, and the XDG and LOCALAPPDATA variables are unset, so the
  // user and cache folders land under HOME.
  options.env["HOME"] = home.Str();
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["XDG_CACHE_HOME"] = std::nullopt;
  options.env["LOCALAPPDATA"] = std::nullopt;
  options.env["XDG_RUNTIME_DIR"] = runtime.Str();
  options.env["DISPLAY"] = std::nullopt;
  options.env["WAYLAND_DISPLAY"] = std::nullopt;
  // Dummy SDL drivers let the game run without any display or sound device.
  options.env["SDL_VIDEODRIVER"] = std::string("dummy");
  options.env["SDL_AUDIODRIVER"] = std::string("dummy");
  const fs::path user = home / ".local/share/Tottles Duvevuzuz Game";
  {
    // The scope ends the process object before the folder is checked again.
    testing_support::Process game({TOTTLES_EXE, "--data", book.Dir().string(), "--windowed"},
                                  options);
    bool copied = WaitFor(user / "PLAYFILE", std::chrono::seconds(60));
    // The game only stops once the copy exists or the wait runs out. An exit code of 0 is expected
    // after SIGTERM.
    game.Signal(SIGTERM);
    auto result = game.Wait();
    // Checked after Wait, so the process is reaped even when the copy never appeared.
    ASSERT_TRUE(copied) << testing_support::ReadText(user / "tottles_log.txt");
    EXPECT_EQ(result.exitCode, 0) << testing_support::ReadText(user / "tottles_log.txt");
  }
  EXPECT_TRUE(Snapshot(book.Dir()) == before) << "something was written next to the disc";
  // Restored before the remaining asserts, so an early return still leaves the folder writable.
  MakeWritable(book.Dir());

  const fs::path cache = home / ".cache/Tottles Duvevuzuz Game/Cache";
  // The first start's preparation writes its manifest under the cache folder.
  EXPECT_TRUE(fs::exists(cache / "movies" / "movies.manifest"));
  EXPECT_EQ(testing_support::ReadText(user / "PLAYFILE"), players);
  // A disc's files are read-only; the player's copy must take the game's saves.
  struct stat st {};
  ASSERT_EQ(stat((user / "PLAYFILE").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the copy kept the disc's read-only mode";
}

}  // namespace
}  // namespace replay_test
