// The Game's assists for the book's own saving, sign-in and cutscenes, played headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "movie_fixtures.h"
#include "replay_support.h"
#include "support/media_fixtures.h"
#include "support/wav_fixtures.h"

namespace replay_test {
namespace {

using nlohmann::json;

// One replay step is 1/60 s of book time; the autosave counts 45 s of them.
constexpr int kStepsPerSecond = 60;

// Overlapping hits are counted, because each search resumes one character past the last hit: "aa"
// occurs 3 times in "aaaa". The tests use it to count engine log lines in run.out.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Control: "Go" turns to English.Play; a prompt control and the prompt it plays. English.Play:
// the save routine, "SignIn" opens a player file, "Back" returns to Control, "Hold" keeps the
// mouse button. Given a film (a QuickTime file), English.Play also has the movie "Cutscene",
// which "Film" plays, and the book is prepared.
void WriteSaveBook(ReplayBook& book, const std::string& globals,
                   std::span<const uint8_t> film = {}) {
  // Extra globals come after the defaults, so a test can add lines such as xbSaveState=0.
  // t_listlen stays unset unless a test supplies it.
  book.Outline("[BookInfo]\ntitle=\"Saves\"\n[Globals]\nxbSaveState=1\ncurWord=\n" + globals +
               "[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n"
               "[English.Play]\nPage1.0=\"//CD/VRK/P.VRK\"\n");
  // Control: Go at 50,50 leaves for English.Play. SignInPrompt's play-started handler counts each
  // playing of the prompt in prompts.
  book.Archive("C", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Go", "id": 1, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside", "run": "setpagefade(0)"},
            {"event": "released inside", "notify": "bookmark", "section": 6, "page": 1,
             "variant": 0}]},
    {"kind": "hotspot", "name": "SignInPromptControl", "id": 2, "rect": [200, 0, 210, 10],
     "timing": {"mode": 2, "param1": 60000, "param2": 60000}},
    {"kind": "hotspot", "name": "SignInPrompt", "id": 3, "rect": [220, 0, 230, 10],
     "on": [{"event": "play started", "run": "prompts = prompts + 1"}]}
  ]}]})json");
  // Kept as parsed JSON so movie items can be added before writing. MainControl adds one to saves
  // for each event 207 it gets. The tests read a rise in saves as the autosave having reached the
  // book, and "-" as saves never set.
  json play = json::parse(R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "MainControl", "id": 1, "rect": [600, 400, 640, 480],
     "on": [{"event": 207, "run": "saves = saves + 1"}]},
    {"kind": "hotspot", "name": "SignIn", "id": 2, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside",
             "run": "playerFileHdl = bkxcreate(1001); bkxfunc(playerFileHdl, 1, \"playfile\")"}]},
    {"kind": "hotspot", "name": "Back", "id": 3, "rect": [100, 0, 200, 100],
     "on": [{"event": "released inside", "run": "setpagefade(0)"},
            {"event": "released inside", "notify": "control"}]},
    {"kind": "hotspot", "name": "Hold", "id": 4, "rect": [200, 0, 300, 100],
     "on": [{"event": "mouse down", "run": "held = 1"}]}
  ]}]})json");
  if (film.empty()) {
    book.Archive("P", play.dump());
    return;
  }
  json& items = play["pages"][0]["items"];
  // Resource 5 matches the id passed to ArchiveWithMovie below, and Film's play targets item 5,
  // the Cutscene.
  items.push_back(json::parse(R"json({"kind": "movie", "name": "Cutscene", "id": 5,
    "resource": 5, "rect": [300, 200, 332, 224]})json"));
  items.push_back(json::parse(R"json({"kind": "hotspot", "name": "Film", "id": 6,
    "rect": [300, 0, 400, 100], "on": [{"event": "released inside", "do": "play",
    "targets": [5]}]})json"));
  // The conversion wants a sound besides the movies.
  testing_support::SoundSpec chime;
  chime.sampleCount = 4;
  chime.data.assign(8, 1);
  testing_support::WriteBytes(book.Dir() / "chime.snd", testing_support::SoundResource(chime));
  play["files"] = json::array({{{"type", "tWAV"}, {"id", 1}, {"file", "chime.snd"}}});
  book.ArchiveWithMovie("P", play, 5, film);
  book.Prepare();
}

// One script line holds the step number, a space and the command; a script is these lines joined,
// run in book time.
std::string At(int step, const std::string& command) {
  return std::to_string(step) + " " + command + "\n";
}

// The click at step 1 hits Go on Control, and the one at step 2 hits SignIn and creates the
// player. The save is due at 2 + 45 × 60 = 2702, so the dump at 2700 sees none, the one at 2703
// sees one, and the one at 5407, past 90 s, sees a second.
TEST(Autosave, FortyFiveSecondsOfPlayWithAPlayerSendTheSave) {
  ReplayBook book;
  WriteSaveBook(book, "");
  const int start = 2;  // the step after the click that turns the page
  auto run = book.Play(At(1, "click 50 50") + At(start, "click 50 50") +
                       At(start + 45 * kStepsPerSecond - 2, "dump before") +
                       At(start + 45 * kStepsPerSecond + 1, "dump after") +
                       At(start + 90 * kStepsPerSecond + 5, "dump twice"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("before")["section"], "English.Play");
  EXPECT_EQ(Global(run.dumps.at("before"), "saves"), "-");
  EXPECT_EQ(Global(run.dumps.at("after"), "saves"), "1");
  EXPECT_EQ(Global(run.dumps.at("twice"), "saves"), "2");
  EXPECT_EQ(Count(run.out, "[engine] autosave\n"), 2) << run.out;
}

// Back comes at 2 + 44 × 60 = 2642, just short of the save, and Go again at 2652. A timer kept
// across the visit would fire about a second after the return. Instead nothing is sent 44 s after
// re-entry (5292) and one save is sent by 46 s (5412); the sign-in from the first visit still
// counts.
TEST(Autosave, LeavingThePlayRestartsTheTimer) {
  ReplayBook book;
  WriteSaveBook(book, "");
  const int back = 2 + 44 * kStepsPerSecond;
  const int again = back + 10;
  auto run = book.Play(At(1, "click 50 50") + At(2, "click 50 50") + At(back, "click 150 50") +
                       At(back + 5, "dump control") + At(again, "click 50 50") +
                       At(again + 44 * kStepsPerSecond, "dump later") +
                       At(again + 46 * kStepsPerSecond, "dump saved"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("control")["section"], "Control");
  EXPECT_EQ(run.dumps.at("later")["section"], "English.Play");
  EXPECT_EQ(Global(run.dumps.at("later"), "saves"), "-");
  EXPECT_EQ(Global(run.dumps.at("saved"), "saves"), "1");
}

// The 45 s mark passes while a cutscene plays: not a quiet moment, so the save waits for the
// step in which the movie ends.
TEST(Autosave, ASaveDueDuringAMovieIsSentAsItEnds) {
  // A 32x24 QuickTime RLE film from the movie fixtures; an empty path stops the test.
  const std::string film = movie_fixtures::Movie(
      "cutscene", movie_fixtures::With(movie_fixtures::TestSource("32x24", "1.2"),
                                       {"-c:v", "qtrle", "-pix_fmt", "rgb24"}));
  ASSERT_FALSE(film.empty());
  ReplayBook book;
  WriteSaveBook(book, "", movie_fixtures::ReadBytes(film));
  // With due = 2702, dumps run from 2692 to 2792, and Film is clicked at 2672, thirty steps before
  // the mark, so the cutscene is playing as the mark passes.
  const int due = 2 + 45 * kStepsPerSecond;  // the first dump that would see the save
  const int first = due - 10;
  const int last = due + 90;
  std::string script = At(1, "click 50 50") + At(2, "click 50 50") + At(due - 30, "click 350 50");
  for (int step = first; step <= last; ++step)
    script += At(step, "dump d" + std::to_string(step));
  auto run = book.Play(script);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("movie 5:"), std::string::npos) << run.out;
  std::optional<int> ended;
  for (int step = first; step <= last; ++step) {
    SCOPED_TRACE(step);
    const json& dump = run.dumps.at("d" + std::to_string(step));
    const bool playing = ItemNamed(dump, "Cutscene")["playing"].get<bool>();
    // ended is the first dumped step with the Cutscene stopped. Every dump before it must show
    // saves unset and every dump from it on exactly 1, so the save lands in the very step the
    // movie ends.
    if (!playing && !ended) ended = step;
    EXPECT_EQ(Global(dump, "saves"), ended ? "1" : "-");
  }
  ASSERT_TRUE(ended) << "the movie never ended";
  // Past due + 30 = 2732 the film was still playing well after the mark, so the wait was really
  // exercised.
  EXPECT_GT(*ended, due + 30) << "the movie played over the 45 s mark";
  EXPECT_EQ(Count(run.out, "[engine] autosave\n"), 1) << run.out;
}

TEST(Autosave, WithoutASignedInPlayerNothingIsSent) {
  ReplayBook book;
  WriteSaveBook(book, "");
  // Only Go is clicked, so no player is signed in; step 6000 is 100 s, more than two save periods.
  auto run = book.Play(At(1, "click 50 50") + At(100 * kStepsPerSecond, "dump end"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Global(run.dumps.at("end"), "saves"), "-");
  EXPECT_EQ(Count(run.out, "autosave"), 0);

  ReplayBook off;
  // Here SignIn runs at step 2, but xbSaveState=0 follows the default 1. The dump still holds the
  // playerfilehdl global that SignIn set, so only that setting held the save back.
  WriteSaveBook(off, "xbSaveState=0\n");
  auto stateOff =
      off.Play(At(1, "click 50 50") + At(2, "click 50 50") + At(100 * kStepsPerSecond, "dump end"));
  ASSERT_EQ(stateOff.exitCode, 0) << stateOff.err;
  EXPECT_EQ(Global(stateOff.dumps.at("end"), "saves"), "-");
  EXPECT_EQ(stateOff.dumps.at("end")["globals"]["playerfilehdl"]["type"], 6);
}

TEST(Autosave, WaitsForTheMouseButtonToBeReleased) {
  ReplayBook book;
  WriteSaveBook(book, "");
  // Hold is pressed at 2402 and released at 3002, so the mark at 2702 passes with the button down.
  // The dump at 3001 shows no save, and the one at 3003 shows it sent once the button is up.
  const int release = 2 + 50 * kStepsPerSecond;
  auto run = book.Play(At(1, "click 50 50") + At(2, "click 50 50") +
                       At(2 + 40 * kStepsPerSecond, "down 250 50") + At(release - 1, "dump held") +
                       At(release, "up 250 50") + At(release + 1, "dump released"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Global(run.dumps.at("held"), "held"), "1");
  EXPECT_EQ(Global(run.dumps.at("held"), "saves"), "-");
  EXPECT_EQ(Global(run.dumps.at("released"), "saves"), "1");
}

TEST(SignInPrompt, PlaysOncePerVisitWhileNoPlayerExists) {
  ReplayBook book;
  WriteSaveBook(book, "t_listlen=0\n");
  // t_listlen=0 with the empty default curWord means no player exists. The prompt has played once
  // by step 30, and Go at 31 with Back at 40 make a second visit to Control, where it plays again.
  auto run = book.Play(At(30, "dump first") + At(31, "click 50 50") + At(40, "click 150 50") +
                       At(80, "dump second"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Global(run.dumps.at("first"), "prompts"), "1");
  EXPECT_EQ(run.dumps.at("second")["section"], "Control");
  EXPECT_EQ(Global(run.dumps.at("second"), "prompts"), "2");
}

TEST(SignInPrompt, NeverStartedOnceAPlayerExistsOrTheUserTyped) {
  // The last case adds nothing and leaves t_listlen unset, which also keeps the prompt silent, so
  // the prompt needs t_listlen set to 0 as well as an empty curWord.
  for (const char* globals : {"t_listlen=1\n", "t_listlen=0\ncurWord=\"k\"\n", ""}) {
    ReplayBook book;
    WriteSaveBook(book, globals);
    auto run = book.Play(At(60, "dump end"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Global(run.dumps.at("end"), "prompts"), "-") << globals;
  }
}

// English.Play with the chapter-one bridge cutscene: clicking it disables the input for it and
// plays it; the book's toolbar and cursor controls count their events.
void WriteBridgeBook(ReplayBook& book, const std::string& globals) {
  // xvStateSnd names the Hum hotspot, which counts event 149 in hum. The bridge plays with 20
  // loops after turning input off, ToolControl and CursorControl count their events, and DovButton
  // starts hidden.
  book.Outline("[Globals]\nxvStateSnd=\"Hum\"\n" + globals +
               "[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n"
               "[English.Play]\nPage1.0=\"//CD/VRK/P.VRK\"\n");
  book.Archive("C", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Go", "id": 1, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside", "run": "setpagefade(0)"},
            {"event": "released inside", "notify": "bookmark", "section": 6, "page": 1,
             "variant": 0}]}]}]})json");
  book.Archive("P", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "NIS01Bridge", "id": 1, "rect": [0, 0, 100, 100],
     "timing": {"loops": 20},
     "on": [{"event": "released inside", "run": "setinput(0)"},
            {"event": "released inside", "do": "play"}]},
    {"kind": "hotspot", "name": "ToolControl", "id": 2, "rect": [200, 0, 210, 10],
     "on": [{"event": 238, "run": "tools = tools + 1"}]},
    {"kind": "hotspot", "name": "CursorControl", "id": 3, "rect": [220, 0, 230, 10],
     "on": [{"event": 236, "run": "cursor = cursor + 1"}]},
    {"kind": "hotspot", "name": "Hum", "id": 4, "rect": [240, 0, 250, 10],
     "on": [{"event": 149, "run": "hum = hum + 1"}]},
    {"kind": "hotspot", "name": "DovButton", "id": 5, "rect": [260, 0, 270, 10], "shown": false}
  ]}]})json");
}

// Step 1 turns to English.Play and step 3 clicks the bridge, so input is off by step 5. By step 60
// the bridge has ended, input is back, each control got its event once and DovButton is shown. The
// log calls xnEpisode=0 chapter 1.
TEST(BridgeResume, ChapterOnePuzzleTwoGetsCursorAndToolbarBack) {
  ReplayBook book;
  WriteBridgeBook(book, "xnEpisode=0\nxnCurPuzzle=2\n");
  auto run = book.Play(At(1, "click 50 50") + At(3, "click 50 50") + At(5, "dump playing") +
                       At(60, "dump after"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.dumps.at("playing")["input"], false);
  const json& after = run.dumps.at("after");
  EXPECT_EQ(after["input"], true);
  EXPECT_EQ(Global(after, "tools"), "1");
  EXPECT_EQ(Global(after, "cursor"), "1");
  EXPECT_EQ(Global(after, "hum"), "1");
  EXPECT_EQ(ItemNamed(after, "DovButton")["shown"], true);
  EXPECT_EQ(Count(run.out,
                  "[engine] resume: cursor and toolbar back after the bridge (chapter "
                  "1, puzzle 2)\n"),
            1)
      << run.out;
}

TEST(BridgeResume, OtherChaptersAndPuzzlesAreLeftAlone) {
  // Each case changes one of the two globals, and then input stays off, no tool event comes and
  // nothing is logged.
  for (const char* globals : {"xnEpisode=1\nxnCurPuzzle=2\n", "xnEpisode=0\nxnCurPuzzle=3\n"}) {
    ReplayBook book;
    WriteBridgeBook(book, globals);
    auto run = book.Play(At(1, "click 50 50") + At(3, "click 50 50") + At(60, "dump after"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.dumps.at("after")["input"], false) << globals;
    EXPECT_EQ(Global(run.dumps.at("after"), "tools"), "-") << globals;
    EXPECT_EQ(Count(run.out, "resume"), 0) << globals;
  }
}

// Control reads the section "Player" of the book's file `name` into the globals when it loads.
void WritePlayerFileBook(ReplayBook& book, const std::string& name) {
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  // Reader's onLoad opens the file of the given name and reads its Player section into globals,
  // and Writer's click stores name "Pip" in it. The name is spliced into a JSON string within a
  // script string, so it must hold no quote or backslash.
  book.Archive("C", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Reader", "id": 1, "rect": [0, 0, 10, 10],
     "onLoad": "h = bkxcreate(1001); bkxfunc(h, 1, \")json" +
                        name + R"json(\"); bkxfunc(h, 5, \"Player\"); bkxfunc(h, 8)"},
    {"kind": "hotspot", "name": "Writer", "id": 2, "rect": [0, 0, 100, 100],
     "on": [{"event": "released inside", "run": "bkxfunc(h, 7, \"name\", \"Pip\")"}]}
  ]}]})json");
}

std::string PlayerFile(const std::string& name) {
  // The exact Player section text expected on disk: CRLF endings, a quoted value closed by ';' and
  // a trailing blank line. Files are compared byte for byte against it.
  return "[Player]\r\nname=\"" + name + "\";\r\n\r\n";
}

// Asked for as PlayFile, the disc's playfile is found in its own case and read for Kit. The click
// writes Pip into a copy at user/PLAYFILE, while the disc file keeps Kit.
TEST(PlayerFiles, CopiedOnceFromTheDiscIntoTheUserFolder) {
  ReplayBook book;
  WritePlayerFileBook(book, "PlayFile");
  testing_support::WriteText(book.Dir() / "PROGRAM" / "playfile", PlayerFile("Kit"));
  auto first = book.Play(At(1, "click 50 50") + At(2, "dump first"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Global(first.dumps.at("first"), "name"), "Kit");
  EXPECT_EQ(testing_support::ReadText(book.Dir() / "user" / "PLAYFILE"), PlayerFile("Pip"));
  EXPECT_EQ(testing_support::ReadText(book.Dir() / "PROGRAM" / "playfile"), PlayerFile("Kit"));

  // The player's own file is never replaced by the disc's.
  auto second = book.Play(At(1, "dump second"));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(Global(second.dumps.at("second"), "name"), "Pip");

  // Until the player deletes it.
  std::filesystem::remove(book.Dir() / "user" / "PLAYFILE");
  auto third = book.Play(At(1, "dump third"));
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(Global(third.dumps.at("third"), "name"), "Kit");
}

// With --userdir set to the book folder itself, playfile and globals are read and rewritten in
// PROGRAM under the spelling already on disc. A file of another name, Notes here, goes there even
// without the option.
TEST(PlayerFiles, PortableInstallsAndOtherFilesUseTheDiscFolder) {
  struct Case {
    const char* name;
    const char* asked;
    const char* onDisc;
    bool portable;
  };
  const Case cases[] = {
      {"PortablePlayFile", "playfile", "PlayFile", true},
      {"PortableGlobals", "GLOBALS", "globals", true},
      {"OtherFileAnyCase", "Notes", "NOTES", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBook book;
    WritePlayerFileBook(book, c.asked);
    testing_support::WriteText(book.Dir() / "PROGRAM" / c.onDisc, PlayerFile("Kit"));
    std::vector<std::string> args;
    if (c.portable) args = {"--userdir", book.Dir().string()};
    auto run = book.Play(At(1, "click 50 50") + At(2, "dump end"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Global(run.dumps.at("end"), "name"), "Kit");
    EXPECT_EQ(testing_support::ReadText(book.Dir() / "PROGRAM" / c.onDisc), PlayerFile("Pip"));
  }
}

// With no globals file on the disc the name stays unset, and the save creates user/GLOBALS holding
// only what was written.
TEST(PlayerFiles, MissingOnTheDiscStartsEmptyInTheUserFolder) {
  ReplayBook book;
  WritePlayerFileBook(book, "globals");
  auto run = book.Play(At(1, "click 50 50") + At(2, "dump end"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Global(run.dumps.at("end"), "name"), "-");
  EXPECT_EQ(testing_support::ReadText(book.Dir() / "user" / "GLOBALS"), PlayerFile("Pip"));
}

TEST(PlayerFiles, AKillDuringSavesLeavesAWholeFile) {
  ReplayBook book;
  book.Outline("[Control]\nPage1.0=\"//CD/VRK/C.VRK\"\n");
  // Each click saves a new name of 128 KiB, so most kills land inside a save.
  book.Archive("C", R"json({"pages": [{"id": 1000, "items": [
    {"kind": "hotspot", "name": "Writer", "id": 1, "rect": [0, 0, 100, 100],
     "onLoad": "h = bkxcreate(1001); bkxfunc(h, 1, \"playfile\"); bkxfunc(h, 3, \"Player\"); big = \"x\"; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big; big = big & big",
     "on": [{"event": "released inside",
             "run": "n = n + 1; bkxfunc(h, 7, \"name\", big & n)"}]}
  ]}]})json");
  std::string script;
  for (int step = 1; step < 20000; ++step)
    script += At(step, "click 50 50");
  // Seventeen doublings of one x give 2^17 = 131072 characters. head is an entry up to the end of
  // that run, and each click saves the run followed by the click count n.
  const std::string head = "[Player]\r\nname=\"" + std::string(size_t{1} << 17, 'x');
  // Kills that all land before the first name is saved would prove nothing: the later times
  // are tried only until a file with a name has been seen, on a machine too slow for the first.
  int withName = 0;
  const char* const kills[] = {"0.4", "0.7", "1.1", "1.6", "3.2", "6.4"};
  // The first four kill times always run; the last two run only while no run has left a file with
  // a name.
  for (size_t i = 0; i < std::size(kills) && (i < 4 || withName == 0); ++i) {
    SCOPED_TRACE(kills[i]);
    // timeout -s KILL ends the engine with a signal it cannot catch after the given seconds, so no
    // shutdown code can finish a save.
    book.launcher = {"/usr/bin/timeout", "-s", "KILL", kills[i]};
    // Each run starts without the file, so what it leaves is its own.
    std::filesystem::remove(book.Dir() / "user" / "PLAYFILE");
    auto run = book.Play(script);
    std::string saved = testing_support::ReadText(book.Dir() / "user" / "PLAYFILE");
    if (saved.empty()) continue;  // killed before the first save
    // Either the section alone, from before the first name, or a whole entry.
    if (saved == "[Player]\r\n\r\n") continue;
    // Any other content must be one whole entry: head, the digits of n, then the closing tail. A
    // half-written file would fail the prefix or the suffix check.
    ASSERT_TRUE(saved.starts_with(head)) << saved.size();
    const std::string tail = "\";\r\n\r\n";
    std::string rest = saved.substr(head.size());
    ASSERT_TRUE(rest.size() > tail.size() && rest.ends_with(tail)) << rest.size();
    std::string number = rest.substr(0, rest.size() - tail.size());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    ++withName;
  }
  EXPECT_GT(withName, 0) << "every kill landed before the first name was saved";
}

}  // namespace
}  // namespace replay_test
