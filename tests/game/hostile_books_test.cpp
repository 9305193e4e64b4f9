// Broken and hostile books, built at test time and replayed headless: each one must say what is
// wrong in the log, keep the program alive and keep every replay step short.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "movie_fixtures.h"
#include "replay_support.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace replay_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A manifest of one page (C.VRK, id 1000) holding these items, with an outline whose Control
// section is that page; `outline` adds to the outline object, `page` to the page. The items come
// as a vector: a json brace list of one element is that element under clang, not a list.
json OnePage(std::vector<json> items, json outline = json::object(), json page = json::object()) {
  outline["file"] = "../PROGRAM/OUTLINE";
  outline["sections"]["Control"] = json::array({{{"key", "Page1.0"}, {"file", "//CD/VRK/C.VRK"}}});
  page["id"] = 1000;
  page["items"] = std::move(items);
  return {{"outline", outline}, {"pages", json::array({page})}};
}

json Hotspot(int id, std::string name) {
  return {{"kind", "hotspot"}, {"name", name}, {"id", id}, {"rect", {0, 0, 100, 100}}};
}

struct Case {
  const char* name;
  std::function<void(ReplayBook&)> build;
  std::vector<std::string> logLines;      // each appears in the program's output
  std::vector<std::string> globals = {};  // names of globals whose dump must not be "-"
  int exitCode = 0;
};

TEST(HostileBooks, EachIsReportedAndNeverHangs) {
  const Case cases[] = {
      {"ArchiveMissing",
       [](ReplayBook& book) { book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n"); },
       {"[engine] //CD/VRK/C.VRK: not found: //CD/VRK/C.VRK", "Game initialization failed."},
       {},
       1},
      {"ProxyArchiveMissing",
       [](ReplayBook& book) {
         json proxy = {{"kind", "proxy"}, {"name", "Gone"}, {"id", 2}, {"rect", {0, 0, 10, 10}}};
         json outline = {
             {"proxies", {{"Gone", {{"file", "//CD/VRK/GONE.VRK"}, {"number", 1000}}}}}};
         book.Archive("C", OnePage({Hotspot(1, "Back"), proxy}, outline).dump());
       },
       {"proxy 'Gone': can't open //CD/VRK/GONE.VRK"}},
      {"ProxyOfItself",
       [](ReplayBook& book) {
         json proxy = {{"kind", "proxy"}, {"name", "Self"}, {"id", 2}, {"rect", {0, 0, 10, 10}}};
         json outline = {{"proxies", {{"Self", {{"file", "//CD/VRK/C.VRK"}, {"number", 1000}}}}}};
         book.Archive("C", OnePage({Hotspot(1, "Back"), proxy}, outline).dump());
       },
       {"proxy 'Self': page 1000 of //CD/VRK/C.VRK holds the proxy itself"}},
      {"ExecRecursion",
       [](ReplayBook& book) {
         json hot = Hotspot(1, "Deep");
         hot["onLoad"] = "exec(0)";
         book.Archive("C", OnePage({hot}, {}, {{"code", "depth = depth + 1; exec(0)"}}).dump());
       },
       {"exec too deep"},
       {"depth"}},
      {"TimerEveryTick",
       [](ReplayBook& book) {
         json hot = Hotspot(1, "Ticker");
         hot["onLoad"] = "addtimer(self, 200, 65535, makept(0, 0), 0, makept(0, 0))";
         hot["on"] = json::array({{{"event", 200}, {"run", "ticks = ticks + 1"}}});
         book.Archive("C", OnePage({hot}).dump());
       },
       {},
       {"ticks"}},
      {"TenThousandItemsOnOnePage",
       [](ReplayBook& book) {
         std::vector<json> items;
         for (int id = 1; id < 10'000; ++id) {
           json hot = Hotspot(id, "H" + std::to_string(id));
           hot["rect"] = {id % 600, id % 400, id % 600 + 40, id % 400 + 40};
           items.push_back(hot);
         }
         // On top, where the clicks land.
         json top = Hotspot(10'000, "Top");
         top["on"] = json::array({{{"event", "released inside"}, {"run", "clicks = clicks + 1"}}});
         items.push_back(top);
         book.Archive("C", OnePage(items).dump());
       },
       {},
       {"clicks"}},
      {"OneMegabyteOutline",
       [](ReplayBook& book) {
         json globals = json::object();
         for (int i = 0; i < 16'000; ++i)
           globals["g" + std::to_string(i)] = std::string(60, 'x');
         book.Archive("C", OnePage({Hotspot(1, "Plain")}, {{"globals", globals}}).dump());
       },
       {},
       {"g15999"}},
      {"TenThousandPageSections",
       [](ReplayBook& book) {
         json outline = {{"sections", json::object()}};
         for (int i = 0; i < 10'000; ++i) {
           outline["sections"]["S" + std::to_string(i)] =
               json::array({{{"key", "Page1.0"}, {"file", "//CD/VRK/C.VRK"}}});
         }
         json hot = Hotspot(1, "Jump");
         hot["on"] = json::array({{{"event", "released inside"}, {"notify", "next"}}});
         book.Archive("C", OnePage({hot}, outline).dump());
       },
       {}},
      {"GroupOfItself",
       [](ReplayBook& book) {
         json group = {{"kind", "group"},
                       {"name", "Loop"},
                       {"id", 2},
                       {"rect", {0, 0, 10, 10}},
                       {"members", {2}}};
         json hot = Hotspot(1, "Sender");
         hot["on"] = json::array({{{"event", "released inside"}, {"send", 30}, {"targets", {2}}},
                                  {{"event", "released inside"}, {"do", "hide"}, {"targets", {2}}},
                                  {{"event", "released inside"}, {"run", "sent = 1"}}});
         book.Archive("C", OnePage({hot, group}).dump());
       },
       {},
       {"sent"}},
      {"ArchiveTruncatedInAResource",
       [](ReplayBook& book) {
         const std::string picture = book.Picture("big.png", 400, 300, 0x336699);
         json cut = {{"kind", "proxy"}, {"name", "Cut"}, {"id", 2}, {"rect", {0, 0, 10, 10}}};
         json outline = {{"proxies", {{"Cut", {{"file", "//CD/VRK/P.VRK"}, {"number", 1000}}}}}};
         book.Archive("C", OnePage({Hotspot(1, "Back"), cut}, outline).dump());
         json big = {
             {"kind", "picture"}, {"name", "Big"}, {"id", 1}, {"resource", 1}, {"at", {0, 0}}};
         json manifest = {{"pages", json::array({{{"id", 1000}, {"items", {big}}}})}};
         manifest["palettes"] = json::array({{{"id", 1000}, {"colors", {"#000000", "#336699"}}}});
         manifest["bitmaps"] = json::array({{{"id", 1}, {"image", picture}, {"palette", 1000}}});
         book.Archive("P", manifest.dump());
         const fs::path archive = book.Dir() / "VRK" / "P.VRK";
         fs::resize_file(archive, fs::file_size(archive) / 2);
       },
       {"P.VRK: short directory"}},
  };
  constexpr int kSteps = 8;
  std::string script;
  for (int step = 1; step <= kSteps; ++step)
    script += std::to_string(step) + " click 50 50\n";
  script += std::to_string(kSteps + 1) + " dump end\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBook book;
    c.build(book);
#ifndef _WIN32
    // A freeze is cut short rather than hanging the suite (on Windows, ctest's time-out does).
    book.launcher = {"/usr/bin/timeout", "-s", "KILL", "60"};
#endif
    const auto start = std::chrono::steady_clock::now();
    auto run = book.Play(script, {"--engine-log"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << output.substr(0, 2000);
    // Under a second a step, with five for starting the program and loading the page.
    EXPECT_LT(seconds, kSteps + 5.0) << output.substr(0, 2000);
    for (const std::string& line : c.logLines)
      EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output.substr(0, 2000);
    std::printf("%s: %.2f s\n%s\n", c.name, seconds, output.substr(0, 600).c_str());
    if (c.exitCode != 0) continue;
    if (!run.dumps.count("end")) {
      ADD_FAILURE() << "no dump\n" << output.substr(0, 2000);
      continue;
    }
    for (const std::string& global : c.globals)
      EXPECT_NE(Global(run.dumps.at("end"), global), "-") << global;
  }
}

// The prepared-movies list is outside data too: a line whose file leaves the movies folder must
// not open that file, even when the movie it names is there to be played.
TEST(HostileBooks, MovieManifestLinesLeavingTheFolderAreNotPlayed) {
  const std::string film = movie_fixtures::Movie(
      "hostile_film", movie_fixtures::With(movie_fixtures::TestSource("32x24", "1.0"),
                                           {"-c:v", "qtrle", "-pix_fmt", "rgb24"}));
  ASSERT_FALSE(film.empty());
  struct Listing {
    const char* name;
    std::function<std::string(const fs::path& movies)> file;  // moves the movie, names it
    bool plays;
  };
  const Listing listings[] = {
      // Moved within the folder and listed by its new name: the book plays, so the refusals
      // below are the manifest's doing, not a broken book.
      {"InsideUnderANewName", [](const fs::path&) { return "renamed.mov"; }, true},
      {"ParentFolder", [](const fs::path&) { return "../outside.mov"; }, false},
      {"ThroughASubfolder", [](const fs::path&) { return "sub/../../outside.mov"; }, false},
      {"BackslashParent", [](const fs::path&) { return "..\\outside.mov"; }, false},
      {"AbsolutePath",
       [](const fs::path& movies) { return (movies.parent_path() / "outside.mov").string(); },
       false},
  };
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.name);
    ReplayBook book;
    book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
    testing_support::SoundSpec chime;  // the conversion wants a sound besides the movies
    chime.sampleCount = 4;
    chime.data.assign(8, 1);
    testing_support::WriteBytes(book.Dir() / "chime.snd", testing_support::SoundResource(chime));
    json page = json::parse(R"json({
      "files": [{"type": "tWAV", "id": 1, "file": "chime.snd"}],
      "pages": [{"id": 1000, "items": [
        {"kind": "movie", "name": "Film", "id": 2, "resource": 5, "rect": [0, 0, 32, 24],
         "timing": {"mode": 1, "loops": 1}}]}]})json");
    book.ArchiveWithMovie("C", page, 5, movie_fixtures::ReadBytes(film));
    book.Prepare();

    // Move the converted movie to where the listing points and rewrite its line.
    const fs::path movies = book.Dir() / "movies";
    const std::string manifest = testing_support::ReadText(movies / "movies.manifest");
    std::string rewritten;
    int listed = 0;
    size_t start = 0;
    while (start < manifest.size()) {
      size_t end = manifest.find('\n', start);
      end = end == std::string::npos ? manifest.size() : end + 1;
      std::string line = manifest.substr(start, end - start);
      start = end;
      const size_t nameStart = line.find(' ');
      const size_t nameEnd =
          nameStart == std::string::npos ? nameStart : line.find(' ', nameStart + 1);
      if (line.empty() || line[0] == ';' || nameEnd == std::string::npos) {
        rewritten += line;
        continue;
      }
      const std::string file = line.substr(nameStart + 1, nameEnd - nameStart - 1);
      const std::string target = listing.file(movies);
      const fs::path moved = target.find("outside") != std::string::npos
                                 ? movies.parent_path() / "outside.mov"
                                 : movies / target;
      // The list names the .mp4 the conversion once wrote; the .mov beside it is what plays.
      fs::rename((movies / file).replace_extension(".mov"), moved);
      rewritten += line.substr(0, nameStart + 1) + target + line.substr(nameEnd);
      ++listed;
    }
    ASSERT_EQ(listed, 1) << manifest;
    testing_support::WriteText(movies / "movies.manifest", rewritten);

    auto run = book.Play("10 dump later\n", {"--engine-log"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(run.dumps.count("later")) << run.out;
    EXPECT_EQ(ItemNamed(run.dumps.at("later"), "Film")["playing"].get<bool>(), listing.plays)
        << run.out;
    EXPECT_EQ(run.out.find("movie 5: movie not converted") == std::string::npos, listing.plays)
        << run.out;
  }
}

}  // namespace
}  // namespace replay_test
