/*
 * Checks how the settings code parses INI text into a section and key map, reads volume settings
 * from it, rewrites the settings file on save, and edits single values in place. The save tests
 * run in temporary user folders and compare the whole written file. That pins the exact output:
 * Volume first, then Display, with each value ending in ";". Other tests show that a failed save
 * keeps the old file and logs one line, and that values stored in other sections outlive a later
 * volume save.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace port {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// The input mixes a CRLF line end, an indented comment, a key before any section, a lone quote, a
// line with no "=", a lower-case section and a repeated section, so one map covers each parsing
// rule.
TEST(Settings, IniParsing) {
  IniMap ini = ParseIni(
      "key=before\r\n"
      "  ; a comment\n"
      "[Display]\n"
      "mode = \"Windowed\" ;\n"
      "renderer=\"\n"
      "noequals\n"
      "[volume]\n"
      "level=2\n"
      "[Display]\n"
      "mode=borderless;;\n");
  // A key before the first header lands under the empty section name, and the "\r" of the CRLF
  // line end is not kept in the value.
  EXPECT_EQ(IniValue(ini, "", "key"), "before");
  EXPECT_EQ(IniValue(ini, "Display", "mode"), "borderless;");  // later wins, one ";" removed
  EXPECT_EQ(IniValue(ini, "Display", "renderer"), "\"");       // a lone quote is kept
  EXPECT_EQ(IniValue(ini, "Volume", "level"), "");             // section names are case-sensitive
  EXPECT_EQ(IniValue(ini, "Nope", "x"), "");

  // A quoted value followed by ";" loses both quotes and the semicolon, unlike the lone quote
  // above.
  IniMap quoted = ParseIni("[Display]\nmode=\"Windowed\";\n");
  EXPECT_EQ(IniValue(quoted, "Display", "mode"), "Windowed");
}

// ReadVolume defaults to level 10, not muted. Levels are clamped to 0 through 10 (15 gives 10, -3
// gives 0), a leading number is taken from "7abc", and a non-number falls back to 10. Only the
// value "1" mutes, and a lower-case [volume] section is ignored.
TEST(Settings, VolumeLevels) {
  struct Case {
    const char* text;
    int32_t level;
    bool muted;
  } cases[] = {
      {"[Volume]\nlevel = 7;\n", 7, false},
      {"[Volume]\nlevel=15\n", 10, false},
      {"[Volume]\nlevel=-3\n", 0, false},
      {"[Volume]\nlevel=loud\n", 10, false},
      {"[Volume]\nlevel=7abc\n", 7, false},
      {"[Volume]\nmute=1;\n", 10, true},
      {"[Volume]\nmute=true\n", 10, false},
      {"[volume]\nlevel=3\nmute=1\n", 10, false},
      {"", 10, false},
  };
  for (const Case& c : cases) {
    VolumeSettings v = ReadVolume(ParseIni(c.text));
    EXPECT_EQ(v.level, c.level) << c.text;
    EXPECT_EQ(v.muted, c.muted) << c.text;
  }
}

// The user's file holds a comment, a Display renderer, a Volume level and an unknown section.
// After the save only the Display keys survive, Volume is rebuilt from the passed values, and a
// "saves" folder exists alongside.
TEST(Settings, SaveKeepsDisplayLinesAndDropsTheRest) {
  TempDir user;
  WriteText(user / "settings.ini",
            "; mine\n[Display]\nrenderer=opengl\n[Volume]\nlevel=9\n[Other]\nx=1\n");
  // The braces give the level and the muted flag to write.
  SaveSettings(user.Str(), {10, false});
  EXPECT_EQ(ReadText(user / "settings.ini"),
            "[Volume]\nlevel=10;\nmute=0;\n[Display]\nmode=fullscreen;\nrenderer=opengl;\n");
  EXPECT_TRUE(std::filesystem::is_directory(user / "saves"));

  // With no prior file, both sections are still written, and the mode defaults to fullscreen.
  TempDir fresh;
  SaveSettings(fresh.Str(), {3, true});
  EXPECT_EQ(ReadText(fresh / "settings.ini"),
            "[Volume]\nlevel=3;\nmute=1;\n[Display]\nmode=fullscreen;\n");

  // A Display key with no default is carried over, gaining a ";".
  TempDir scaled;
  WriteText(scaled / "settings.ini", "[Display]\nscaling=integer\n");
  SaveSettings(scaled.Str(), {7, false});
  EXPECT_EQ(ReadText(scaled / "settings.ini"),
            "[Volume]\nlevel=7;\nmute=0;\n[Display]\nmode=fullscreen;\nscaling=integer;\n");

  // An existing mode keeps its own spelling, here "Windowed".
  TempDir kept;
  WriteText(kept / "settings.ini", "[Display]\nmode=Windowed;\n");
  SaveSettings(kept.Str(), {0, false});
  EXPECT_EQ(ReadText(kept / "settings.ini"),
            "[Volume]\nlevel=0;\nmute=0;\n[Display]\nmode=Windowed;\n");
}

// A non-empty folder named settings.ini cannot be replaced. The listing of entry names shows that
// nothing besides "saves" and that folder remains afterwards.
TEST(Settings, SaveThatCannotBePlacedLeavesNothingBehind) {
  TempDir user;
  // A folder with something in it cannot be replaced by the new file.
  std::filesystem::create_directories(user / "settings.ini" / "keep");
  SaveSettings(user.Str(), {4, false});
  EXPECT_TRUE(std::filesystem::is_directory(user / "settings.ini" / "keep"));
  EXPECT_EQ(testing_support::EntryNames(user.Path()),
            (std::vector<std::string>{"saves", "settings.ini"}));
}

// A link planted at a temporary file's likely name must not lead the save to write elsewhere.
TEST(Settings, SaveDoesNotFollowAPlantedLink) {
  TempDir user;
  TempDir elsewhere;
  WriteText(elsewhere / "victim", "precious");
  WriteText(user / "settings.ini", "[Display]\nmode=windowed;\n");
  // The link sits at settings.ini.tmp, so a save that opened that name for writing would write
  // into "victim".
  std::filesystem::create_symlink(elsewhere / "victim", user / "settings.ini.tmp");
  SaveSettings(user.Str(), {5, false});
  EXPECT_EQ(ReadText(elsewhere / "victim"), "precious");
  EXPECT_EQ(ReadText(user / "settings.ini"),
            "[Volume]\nlevel=5;\nmute=0;\n[Display]\nmode=windowed;\n");
  // The link is still there, so the save neither wrote through it nor removed it.
  EXPECT_TRUE(std::filesystem::is_symlink(user / "settings.ini.tmp"));
}

// A save that fails keeps the old file and says which file and why, in one log line.
TEST(Settings, FailedSaveIsLoggedWithTheSystemReason) {
  // Each row names the failure and the system reason the log line must end with.
  struct Case {
    const char* name;
    const char* reason;
  };
  // A full disk (the file size limit fails writes the same way, even for root), and a
  // read-only folder, which root writes into regardless.
  for (const Case& c : {Case{"full", "File too large"}, Case{"read-only", "Permission denied"}}) {
    TempDir user;
    std::filesystem::create_directories(user / "saves");
    WriteText(user / "settings.ini", "[Volume]\nlevel=2;\n");
    std::string out;
    // The FileWritesFail guard's scope closes before the output is read, so writes fail only
    // during the save.
    if (std::string_view(c.name) == "full") {
      testing::internal::CaptureStdout();
      {
        testing_support::FileWritesFail full;
        SaveSettings(user.Str(), {9, false});
      }
      out = testing::internal::GetCapturedStdout();
    } else {
      // Owner read and execute keep the folder listable and enterable but not writable.
      std::filesystem::permissions(
          user.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      testing::internal::CaptureStdout();
      SaveSettings(user.Str(), {9, false});
      out = testing::internal::GetCapturedStdout();
      // Full permissions come back before any check so the TempDir can delete its contents.
      std::filesystem::permissions(user.Path(), std::filesystem::perms::owner_all);
      if (out.empty()) {
        // Root writes through permission bits; the full-disk variant still checks the line.
        RecordProperty("read-only", "permission bits do not bind this user");
        continue;
      }
    }
    EXPECT_EQ(ReadText(user / "settings.ini"), "[Volume]\nlevel=2;\n") << c.name;
    // The expected line is the literal prefix, the full path of settings.ini and the system
    // reason.
    EXPECT_EQ(out, "settings: cannot save " + user.Str() + "/settings.ini: " + c.reason + "\n")
        << c.name;
  }
}

// A path that does not exist yields an empty map rather than an error.
TEST(Settings, MissingFileReadsEmpty) {
  EXPECT_TRUE(ReadIni("/nonexistent/settings.ini").empty());
}

// Each row is the text before, the new [Data] folder value and the exact text after. Every row
// also reparses the result to confirm the value reads back unchanged.
TEST(Settings, SettingOneValueKeepsTheRest) {
  struct Case {
    const char* name;
    const char* before;
    const char* value;
    const char* after;
  };
  // Values starting with "/" and the one holding quotes are written inside quotes, while "plain"
  // and "c" are written bare.
  const Case cases[] = {
      {"empty file", "", "/media/disc", "[Data]\nfolder=\"/media/disc\";\n"},
      {"new section at the end", "[Volume]\nlevel=3;\n; mine\n", "/d",
       "[Volume]\nlevel=3;\n; mine\n[Data]\nfolder=\"/d\";\n"},
      {"last line without a line end", "[Volume]\nlevel=3;", "/d",
       "[Volume]\nlevel=3;\n[Data]\nfolder=\"/d\";\n"},
      {"replaced in place", "[Data]\nfolder=/old;\nother=1\n[Volume]\nmute=1;\n", "/new",
       "[Data]\nfolder=\"/new\";\nother=1\n[Volume]\nmute=1;\n"},
      {"joins its section before the next one", "[Data]\nother=1\n\n[Volume]\nmute=1;\n", "plain",
       "[Data]\nother=1\nfolder=plain;\n\n[Volume]\nmute=1;\n"},
      {"same key in another section is not touched", "[Volume]\nfolder=x\n", "/d",
       "[Volume]\nfolder=x\n[Data]\nfolder=\"/d\";\n"},
      {"the later of two lines is the one read and replaced", "[Data]\nfolder=a\nfolder=b\n", "c",
       "[Data]\nfolder=a\nfolder=c;\n"},
      {"commented key is left", "[Data]\n;folder=a\n", "c", "[Data]\n;folder=a\nfolder=c;\n"},
      {"quotes and semicolons inside survive", "", "/a \"b\";", "[Data]\nfolder=\"/a \"b\";\";\n"},
  };
  for (const Case& c : cases) {
    auto after = SetIniValue(c.before, "Data", "folder", c.value);
    ASSERT_TRUE(after) << c.name;
    EXPECT_EQ(*after, c.after) << c.name;
    EXPECT_EQ(IniValue(ParseIni(*after), "Data", "folder"), c.value) << c.name;
  }
  // A value holding a line break cannot be one INI line, so SetIniValue returns an empty result.
  EXPECT_FALSE(SetIniValue("", "Data", "folder", "/a\nb"));
}

// StoreSettings appends new sections after the existing ones. The later SaveSettings rewrites
// Volume and Display, and the reads below show the Data and Window values are kept.
TEST(Settings, StoredValuesOutliveAVolumeSave) {
  TempDir user;
  WriteText(user / "settings.ini", "[Display]\nmode=windowed;\n[Volume]\nlevel=4;\n");
  // As the expected text shows, kDataSection and kWindowSection name the "Data" and "Window"
  // sections.
  ASSERT_TRUE(StoreSettings(user.Str(), kDataSection, {{"folder", "/media/me/TOTTLES DISC"}}));
  ASSERT_TRUE(StoreSettings(user.Str(), kWindowSection, {{"x", "-20"}, {"width", "1280"}}));
  EXPECT_EQ(ReadText(user / "settings.ini"),
            "[Display]\nmode=windowed;\n[Volume]\nlevel=4;\n"
            "[Data]\nfolder=\"/media/me/TOTTLES DISC\";\n[Window]\nx=-20;\nwidth=1280;\n");

  SaveSettings(user.Str(), {6, false});
  // The values are read back through the parsed map rather than raw text, since the save rewrites
  // the section layout.
  IniMap ini = ReadIni(SettingsPath(user.Str()));
  EXPECT_EQ(IniValue(ini, "Volume", "level"), "6");
  EXPECT_EQ(IniValue(ini, "Display", "mode"), "windowed");
  EXPECT_EQ(IniValue(ini, "Data", "folder"), "/media/me/TOTTLES DISC");
  EXPECT_EQ(IniValue(ini, "Window", "x"), "-20");
  EXPECT_EQ(IniValue(ini, "Window", "width"), "1280");
}

}  // namespace
}  // namespace port
