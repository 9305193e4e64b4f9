/*
 * Tests the BKX data file in three layers. ParseDataFile and FormatDataFile convert between text
 * of bracketed sections with key=value; lines and a list of DataSection. ValueText turns a script
 * value into literal text that loading runs back as the right side of an assignment. BKXDataFile
 * is called by number, as page code does, keeps the sections in memory and saves the file after
 * each change. The fixture's engine maps each file name to its upper-case spelling inside a
 * temporary folder and records the names asked for and every log line.
 */
#include "book/bkx_data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/text.h"
#include "book/engine.h"
#include "script/interpreter.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bk::DataEntry;
using bk::DataSection;
using bk::Value;
using bk::ValueType;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

Value I(int32_t v) {
  return Value::FromInt(v);
}
Value T(std::string v) {
  return Value::FromText(std::move(v));
}
Value L(std::vector<Value> elements) {
  return Value::FromList(std::make_shared<bk::List>(std::move(elements)));
}

// Calls the object as bkxfunc does; the result when the call produced one.
std::optional<Value> Invoke(bk::BKXObject& object, int32_t function, std::vector<Value> args = {}) {
  // A sentinel result lets the check below tell whether a call that returns false still wrote to
  // it.
  Value result = T("untouched");
  if (!object.Call(function, args, result)) {
    EXPECT_EQ(result.text, "untouched") << "call " << function << " wrote a result it denies";
    return std::nullopt;
  }
  return result;
}

TEST(DataFileParseTest, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<DataSection> sections;
  };
  // One case traced: "\t key \t=\t 1 ;  \r" splits at the first '=', each side is trimmed to "key"
  // and "1 ;", then one final ';' is dropped, leaving "1 " with its inner space. Only LF ends a
  // line, so a lone CR stays inside it. Lines before the first section, lines starting with ';'
  // and lines without '=' are dropped. A section reopened in any case merges into the first,
  // keeping its spelling.
  const Case cases[] = {
      {"LinesBeforeFirstSectionCommentsAndBlanks",
       "stray=1;\r\n; comment=2;\r\n\r\n[Player]\r\n; score=0;\r\n\r\nscore=12;\r\n   \r\n",
       {{"Player", {{"score", "12"}}}}},
      {"LfAndCrLfAndBlanksTrimmed",
       "  [A]\t\n\t key \t=\t 1 ;  \r\nb=2;\n",
       {{"A", {{"key", "1 "}, {"b", "2"}}}}},
      {"SectionReopenedIgnoringCase",
       "[One]\na=1;\n[Two]\nb=2;\n[ONE]\nc=3;\n",
       {{"One", {{"a", "1"}, {"c", "3"}}}, {"Two", {{"b", "2"}}}}},
      {"OnlyOneFinalSemicolonRemoved",
       "[s]\na=x;;\nb=;\nc=\nd=\"a;b\"\n",
       {{"s", {{"a", "x;"}, {"b", ""}, {"c", ""}, {"d", "\"a;b\""}}}}},
      {"KeyEndsAtFirstEquals", "[s]\na = b == c;\n=v;\n", {{"s", {{"a", "b == c"}, {"", "v"}}}}},
      {"LinesWithoutEqualsIgnored", "[s]\njunk\n[bad\nok=1\n", {{"s", {{"ok", "1"}}}}},
      {"BracketedEntryIsNoSection", "[s]\n[a]=1;\n", {{"s", {{"[a]", "1"}}}}},
      {"EmptyAndBlankNames", "[]\na=1\n[ x ]\nb=2\n", {{"", {{"a", "1"}}}, {" x ", {{"b", "2"}}}}},
      {"SectionWithoutEntries", "[a]\n\n[b]\n", {{"a", {}}, {"b", {}}}},
      {"CrInsideLineKept", "[s]\na\rb=c\rd;\r\n", {{"s", {{"a\rb", "c\rd"}}}}},
      {"LastLineWithoutLineEnd", "[s]\r\na=1;", {{"s", {{"a", "1"}}}}},
      {"LoneCrIsNoLineEnd", "[s]\ra=1;\r", {}},
      {"Empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bk::ParseDataFile(c.text), c.sections) << c.name;
  }
}

TEST(DataFileFormatTest, CrLfLinesWithAnEmptyLineAfterEachSection) {
  const std::vector<DataSection> sections = {
      {"Player", {{"score", "12"}, {"name", "\"Kit\""}}},
      {"Empty", {}},
      {"x", {{"list", "[1, 2]"}}},
  };
  // Every line ends in CRLF and every section, even one with no entries, is followed by an empty
  // line; the text parses back to the same sections.
  const std::string text = bk::FormatDataFile(sections);
  EXPECT_EQ(text,
            "[Player]\r\nscore=12;\r\nname=\"Kit\";\r\n\r\n"
            "[Empty]\r\n\r\n"
            "[x]\r\nlist=[1, 2];\r\n\r\n");
  EXPECT_EQ(bk::ParseDataFile(text), sections);
  EXPECT_EQ(bk::FormatDataFile({}), "");
}

// Item names for the item references among the values.
class Items : public bk::ItemLookup {
 public:
  std::optional<bk::ItemFacts> FindItem(const Value& v) const override {
    // Only item 7 has facts; any other item is unknown, and ValueText writes it as empty text.
    if (v.type == ValueType::Item && v.item == 7) return bk::ItemFacts{7, 70, "Door", {}};
    return std::nullopt;
  }
};

TEST(DataFileValueTextTest, ScriptLiteralForms) {
  struct Case {
    const char* name;
    Value value;
    const char* text;
  };
  Value shared = L({I(1)});
  // Text goes in double quotes unless it holds a double quote, then in single quotes; text holding
  // both kinds is split into pieces joined with &. Line feeds are dropped, carriage returns kept.
  // Integers beyond 65535 either way become an expression with a non-negative remainder: 70000 = 1
  // * 65536 + 4464 and -70000 = -2 * 65536 + 61072.
  const Case cases[] = {
      {"Integer", I(12), "12"},
      {"NegativeInteger", I(-3), "-3"},
      {"Number", Value::FromNumber(0.5), "0.5"},
      {"WholeNumber", Value::FromNumber(2.0), "2"},
      {"Text", T("Kit"), "\"Kit\""},
      {"NumericTextStaysText", T("12"), "\"12\""},
      {"DoubleQuoteInSingleQuotes", T("a\"b"), "'a\"b'"},
      {"SingleQuoteInDoubleQuotes", T("it's"), "\"it's\""},
      {"BothQuoteKindsInPieces", T("a\"b'c"), "'a\"b' & \"'c\""},
      {"AlternatingQuotes", T("\"'\"'"), "'\"' & \"'\" & '\"' & \"'\""},
      {"EmptyText", T(""), "\"\""},
      {"LineFeedLeftOut", T("a\nb\rc"), "\"ab\rc\""},
      {"QuotedListElement", L({T("x\"y")}), "['x\"y']"},
      {"Point", Value::FromPoint({3, -4}), "\"3, -4\""},
      {"Rect", Value::FromRect({1, 2, 3, 4}), "\"1, 2, 3, 4\""},
      {"ItemBecomesItsName", Value::FromItem(7), "\"Door\""},
      {"GoneItemIsEmpty", Value::FromItem(8), "\"\""},
      {"NullObject", Value::FromObject(nullptr), "\"\""},
      {"List", L({I(1), I(2)}), "[1, 2]"},
      {"EmptyList", L({}), "[]"},
      {"NestedMixedList", L({L({I(1), L({})}), T("a"), Value::FromNumber(1.25)}),
       "[[1, []], \"a\", 1.25]"},
      {"SharedListWrittenPerReference", L({shared, shared}), "[[1], [1]]"},
      {"WidestLiteral", I(65535), "65535"},
      {"NegatedWidestLiteral", I(-65535), "-65535"},
      {"BeyondALiteral", I(70000), "1 * 256 * 256 + 4464"},
      {"NegativeBeyondALiteral", I(-70000), "-2 * 256 * 256 + 61072"},
  };
  Items items;
  for (const Case& c : cases) {
    EXPECT_EQ(bk::ValueText(c.value, items), std::optional<std::string>(c.text)) << c.name;
  }
}

TEST(DataFileValueTextTest, DeepNestingNeedsNoRecursion) {
  constexpr int kDepth = 200'000;
  Value v = L({});
  for (int i = 0; i < kDepth; ++i)
    v = L({v});
  std::optional<std::string> text = bk::ValueText(v, Items());
  ASSERT_TRUE(text);
  // The innermost empty list plus 200000 wrappers gives kDepth + 1 brackets on each side.
  EXPECT_EQ(*text, std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
}

TEST(DataFileValueTextTest, TextBeyondTheLimitIsRefused) {
  Items items;
  // Quoting adds two characters, so text of kMaxValueText - 2 fills the limit exactly and one more
  // character goes over.
  EXPECT_TRUE(bk::ValueText(T(std::string(bk::kMaxValueText - 2, 'a')), items));
  EXPECT_FALSE(bk::ValueText(T(std::string(bk::kMaxValueText - 1, 'a')), items));
  // Each level refers to the one below twice: 2^40 leaves from 40 small lists.
  Value v = I(1);
  for (int i = 0; i < 40; ++i)
    v = L({v, v});
  // Shared references are written once per reference, so the text would far exceed kMaxValueText
  // and is refused.
  EXPECT_FALSE(bk::ValueText(v, items));
}

// An engine whose host maps the book's file names into a folder, keeping every name asked for
// and every log line.
class DataFileTest : public testing::Test {
 protected:
  // Each name the book asks for is recorded in resolved and mapped to the folder entry of the same
  // name in upper case, so "playfile" and "PlayFile" both reach PLAYFILE.
  bk::BookHost Host() {
    bk::BookHost host;
    host.log = [this](const std::string& line) { log.push_back(line); };
    host.resolveScriptFile = [this](const std::string& name) {
      resolved.push_back(name);
      return port::Utf8FromPath(dir / port::AsciiUpper(name));
    };
    return host;
  }

  // The folder name carries non-ASCII UTF-8 bytes, so every path must pass through Utf8FromPath
  // intact.
  TempDir dir{"bkx data \xC3\xBC"};
  std::vector<std::string> log;
  std::vector<std::string> resolved;
  // Declared after log and resolved, which the host callbacks capture, so both are constructed
  // before the engine.
  bk::Engine engine{Host()};
};

TEST_F(DataFileTest, PlayerScoreAndNameRoundTrip) {
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  // Call 1 opens the file by name, call 3 creates the section and makes it current, and call 7
  // sets an entry; the file is saved after each.
  Invoke(file, 3, {T("Player")});
  Invoke(file, 7, {T("score"), I(12)});
  Invoke(file, 7, {T("name"), T("Kit")});
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "[Player]\r\nscore=12;\r\nname=\"Kit\";\r\n\r\n");
  EXPECT_EQ(resolved, std::vector<std::string>{"playfile"});
  EXPECT_EQ(file.Path(), port::Utf8FromPath(dir / "PLAYFILE"));

  // A second engine opens the file with other capitals and selects the section in lower case;
  // loading makes exactly two variables, typed as they were written.
  bk::Engine other(Host());
  bk::BKXDataFile again(other);
  Invoke(again, 1, {T("PlayFile")});
  Invoke(again, 5, {T("player")});
  Invoke(again, 8);
  EXPECT_EQ(other.Variables().Variable("score").type, ValueType::Integer);
  EXPECT_EQ(other.Variables().Variable("score").integer, 12);
  EXPECT_EQ(other.Variables().Variable("name").type, ValueType::String);
  EXPECT_EQ(other.Variables().Variable("name").text, "Kit");
  EXPECT_EQ(other.Variables().Table().size(), 2u);
  EXPECT_EQ(log, std::vector<std::string>{});
}

// Script number literals keep 16 bits, so wider integers must still come back exactly, alone
// and inside lists.
TEST_F(DataFileTest, IntegersOfEveryWidthReadBackExactly) {
  const int32_t values[] = {0,      -1,       65535,     65536,     70000,         -65535,   -65536,
                            -70000, 16777216, INT32_MAX, INT32_MIN, INT32_MIN + 1, -16777217};
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 3, {T("s")});
  for (int32_t v : values) {
    SCOPED_TRACE(v);
    // Values beyond 65535 either way are written as expressions such as 1 * 256 * 256 + 4464 and
    // must evaluate back to the same int32, inside nested lists too.
    Invoke(file, 7, {T("n"), I(v)});
    Invoke(file, 7, {T("l"), L({I(v), L({I(v)})})});
    bk::Engine other(Host());
    bk::BKXDataFile again(other);
    Invoke(again, 1, {T("globals")});
    Invoke(again, 5, {T("s")});
    Invoke(again, 8);
    EXPECT_EQ(other.Variables().Variable("n").type, ValueType::Integer);
    EXPECT_EQ(other.Variables().Variable("n").integer, v);
    const Value& l = other.Variables().Variable("l");
    ASSERT_TRUE(l.IsList());
    ASSERT_EQ(l.list->elements.size(), 2u);
    EXPECT_EQ(l.list->elements[0].integer, v);
    ASSERT_TRUE(l.list->elements[1].IsList());
    EXPECT_EQ(l.list->elements[1].list->elements.at(0).integer, v);
  }
  EXPECT_EQ(log, std::vector<std::string>{});
}

// A key is run as the left side of "key = value" on load: one that is not a plain name would
// run as script, so it is logged and never stored.
TEST_F(DataFileTest, KeysThatAreNotPlainNamesAreNotStored) {
  const char* const refused[] = {
      "Kit = 0; hacked", "a b",    "1x",   "",   "x[1]",     "a.b", "a\nb", "true",
      "FALSE",           "random", "Self", "n$", "\xC3\xBC",
  };
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 3, {T("s")});
  for (const char* key : refused) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(bk::IsPlainName(key));
    log.clear();
    // Each refused key logs one line containing "not a name" and no line break, even the key
    // holding a newline, and nothing is stored.
    Invoke(file, 7, {T(key), I(5)});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("not a name"), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find('\n'), std::string::npos);
  }
  // Script words are refused only as whole names, so "selfish" and "randomly" pass.
  for (const char* key : {"ok", "xnCurPuzzle", "_x1", "t_listlen", "selfish", "randomly"}) {
    EXPECT_TRUE(bk::IsPlainName(key)) << key;
    Invoke(file, 7, {T(key), I(7)});
  }
  EXPECT_EQ(ReadText(dir / "GLOBALS"),
            "[s]\r\nok=7;\r\nxnCurPuzzle=7;\r\n_x1=7;\r\nt_listlen=7;\r\nselfish=7;\r\n"
            "randomly=7;\r\n\r\n");
  bk::Engine other(Host());
  bk::BKXDataFile again(other);
  Invoke(again, 1, {T("globals")});
  Invoke(again, 5, {T("s")});
  Invoke(again, 8);
  EXPECT_FALSE(other.Variables().VariableExists("hacked"));
  EXPECT_FALSE(other.Variables().VariableExists("kit"));
  // Only the six accepted keys load back, and no text from a refused key ran as an assignment.
  EXPECT_EQ(other.Variables().Table().size(), 6u);
}

TEST_F(DataFileTest, HostileNamesReadBackAsTheirTextAndRunNothing) {
  const char* const names[] = {
      "Kit \"the Kid\"",
      "\"; xbSaveState = 0; x = \"",
      "'; xbSaveState = 0; x = '",
      "\"'; xbSaveState = 0; x = '\"",
      "O'Neil \"Kit\" & co'\"",
      "",
      "\"",
      "'",
      " padded ;",
  };
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  Invoke(file, 3, {T("Player")});
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Invoke(file, 7, {T("name"), T(name)});
    bk::Engine other(Host());
    // An assignment hidden in the name text would overwrite this; it must stay 1, and no x may
    // appear.
    other.Variables().Variable("xbsavestate") = I(1);
    bk::BKXDataFile again(other);
    Invoke(again, 1, {T("playfile")});
    Invoke(again, 5, {T("Player")});
    Invoke(again, 8);
    EXPECT_EQ(other.Variables().Variable("name").type, ValueType::String);
    EXPECT_EQ(other.Variables().Variable("name").text, name);
    EXPECT_EQ(other.Variables().Variable("xbsavestate").integer, 1);
    EXPECT_FALSE(other.Variables().VariableExists("x"));
    EXPECT_EQ(log, std::vector<std::string>{});
  }
}

TEST_F(DataFileTest, OldDoubleQuotedValuesLoadAsBefore) {
  // Written by hand in the double-quoted form: a single quote inside double quotes and a list
  // holding text still load.
  WriteText(dir / "GLOBALS", "[s]\r\nname=\"Kit\";\r\nmixed=\"it's\";\r\nlist=[\"a\", 2];\r\n\r\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  Invoke(file, 8);
  EXPECT_EQ(engine.Variables().Variable("name").text, "Kit");
  EXPECT_EQ(engine.Variables().Variable("mixed").text, "it's");
  ASSERT_TRUE(engine.Variables().Variable("list").IsList());
  EXPECT_EQ(engine.Variables().Variable("list").list->elements[0].text, "a");
}

TEST_F(DataFileTest, ListValueReadsBackAsList) {
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  Invoke(file, 7, {T("pair"), L({I(1), I(2)})});
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[s]\r\npair=[1, 2];\r\n\r\n");
  Invoke(file, 8);
  const Value& pair = engine.Variables().Variable("pair");
  ASSERT_TRUE(pair.IsList());
  ASSERT_EQ(pair.list->elements.size(), 2u);
  EXPECT_EQ(pair.list->elements[0].integer, 1);
  EXPECT_EQ(pair.list->elements[1].integer, 2);
}

TEST_F(DataFileTest, SetEntryReplacesEveryKeyIgnoringCase) {
  WriteText(dir / "GLOBALS", "[S]\r\nScore=1;\r\nother=2;\r\nSCORE=3;\r\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  Invoke(file, 7, {T("score"), I(9)});
  // Both Score and SCORE match score and take the new value, keeping their spelling, and [S] was
  // selected as s; saving also adds the empty line after the section.
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[S]\r\nScore=9;\r\nother=2;\r\nSCORE=9;\r\n\r\n");
  Invoke(file, 7, {T("new"), T("x")});
  // A key absent from the section is appended at its end, and a text value is stored quoted.
  EXPECT_EQ(file.Sections().front().entries.back(), (DataEntry{"new", "\"x\""}));
}

TEST_F(DataFileTest, SetEntryCreatesTheCurrentSectionAtTheEnd) {
  WriteText(dir / "GLOBALS", "[a]\nk=1;\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("b")});
  Invoke(file, 7, {T("k"), Value::FromPoint({1, 2})});
  // Selecting b does not write it; the set creates [b] after the existing sections and stores the
  // point as the text "1, 2".
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[a]\r\nk=1;\r\n\r\n[b]\r\nk=\"1, 2\";\r\n\r\n");
}

TEST_F(DataFileTest, SectionCallsCreateListTestAndRemove) {
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  EXPECT_EQ(Invoke(file, 14)->integer, 0) << "before any section";
  Invoke(file, 3, {T("Kit")});
  Invoke(file, 3, {T("Ann")});
  // KIT finds the first section ignoring case and adds nothing, yet KIT becomes the current name
  // as spelled.
  Invoke(file, 3, {T("KIT")});
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "[Kit]\r\n\r\n[Ann]\r\n\r\n");
  EXPECT_EQ(file.CurrentSection(), "KIT");
  EXPECT_EQ(Invoke(file, 14)->integer, 1);

  std::optional<Value> names = Invoke(file, 4);
  ASSERT_TRUE(names && names->IsList());
  ASSERT_EQ(names->list->elements.size(), 2u);
  EXPECT_EQ(names->list->elements[0].text, "Kit");
  EXPECT_EQ(names->list->elements[1].text, "Ann");
  EXPECT_NE(Invoke(file, 4)->list, names->list) << "each call gives a new list";

  // Call 10 removes the current section, matched ignoring case; call 14 then reports 0, as the
  // current name no longer has a section.
  Invoke(file, 10);
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "[Ann]\r\n\r\n");
  EXPECT_EQ(Invoke(file, 14)->integer, 0);
  Invoke(file, 5, {T("ann")});
  Invoke(file, 10);
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "");
  EXPECT_EQ(Invoke(file, 4)->list->elements.size(), 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(DataFileTest, UnknownCallNumbersLogAndGiveNothing) {
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  // Numbers between the handled ones, negatives and large values all log "not implemented", return
  // no result and save nothing, so PLAYFILE is never created.
  for (int32_t number : {0, 2, 6, 9, 11, 13, 15, -1, 1001})
    EXPECT_FALSE(Invoke(file, number, {T("x"), I(1)})) << number;
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "BKX data file call 0 not implemented", "BKX data file call 2 not implemented",
                "BKX data file call 6 not implemented", "BKX data file call 9 not implemented",
                "BKX data file call 11 not implemented", "BKX data file call 13 not implemented",
                "BKX data file call 15 not implemented", "BKX data file call -1 not implemented",
                "BKX data file call 1001 not implemented"}));
  EXPECT_FALSE(fs::exists(dir / "PLAYFILE"));
}

TEST_F(DataFileTest, LoadingSkipsFailingEntriesAndOtherSections) {
  WriteText(dir / "GLOBALS",
            "[other]\nb=5;\n[Saved]\na=1;\nbad=(1;\nc=\"x\" & 2;\n[SAVED]\nd=[[\"n\"]];\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("saved")});
  // Call 8 loads every entry of the sections named saved in any case, running each value as
  // script: c becomes "x2", the malformed entry logs one error and is skipped, and b in [other] is
  // never touched.
  Invoke(file, 8);
  EXPECT_EQ(engine.Variables().Variable("a").integer, 1);
  EXPECT_EQ(engine.Variables().Variable("c").text, "x2");
  EXPECT_EQ(engine.Variables().Variable("d").list->elements[0].list->elements[0].text, "n");
  EXPECT_FALSE(engine.Variables().VariableExists("b"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("expected )"), std::string::npos) << log[0];
}

TEST_F(DataFileTest, OpenReplacesTheSectionsAndKeepsTheCurrentSection) {
  WriteText(dir / "A", "[one]\nx=1;\n");
  bk::BKXDataFile file(engine);
  // A section selected before any file is open stays current across opens; opening a missing file
  // leaves no sections and writes nothing.
  Invoke(file, 5, {T("one")});
  Invoke(file, 1, {T("a")});
  EXPECT_EQ(Invoke(file, 14)->integer, 1);
  Invoke(file, 1, {T("missing")});
  EXPECT_TRUE(file.Sections().empty());
  EXPECT_EQ(file.CurrentSection(), "one");
  EXPECT_EQ(Invoke(file, 14)->integer, 0);
  EXPECT_FALSE(fs::exists(dir / "MISSING")) << "opening writes nothing";
  // A non-text name is turned into its text, here "5".
  Invoke(file, 1, {I(5)});
  EXPECT_EQ(resolved.back(), "5");
}

TEST_F(DataFileTest, NothingIsSavedBeforeAFileIsOpen) {
  bk::BKXDataFile file(engine);
  Invoke(file, 3, {T("s")});
  // Without an open file the change stays in memory only.
  Invoke(file, 7, {T("k"), I(1)});
  EXPECT_EQ(file.Sections(), (std::vector<DataSection>{{"s", {{"k", "1"}}}}));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_TRUE(log.empty());
}

TEST_F(DataFileTest, WithoutTheHostServiceTheNameIsThePath) {
  bk::Engine bare({});
  bk::BKXDataFile file(bare);
  const std::string path = port::Utf8FromPath(dir / "Save Data");
  // With no resolveScriptFile service, the name given is used as the path as it is.
  Invoke(file, 1, {T(path)});
  Invoke(file, 3, {T("s")});
  EXPECT_EQ(file.Path(), path);
  EXPECT_EQ(ReadText(dir / "Save Data"), "[s]\r\n\r\n");
}

TEST_F(DataFileTest, ValueTooLongIsNotStored) {
  WriteText(dir / "GLOBALS", "[s]\r\nk=1;\r\n\r\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  // Quoted, kMaxValueText characters exceed the limit by two, so the entry keeps its old value in
  // memory and in the file, and one log line names the key.
  Invoke(file, 7, {T("k"), T(std::string(bk::kMaxValueText, 'a'))});
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[s]\r\nk=1;\r\n\r\n");
  EXPECT_EQ(file.Sections().front().entries.front().value, "1");
  EXPECT_EQ(log, std::vector<std::string>{"BKX data file: value of k too long to store"});
}

TEST_F(DataFileTest, FailedSaveLeavesTheFileAndKeepsTheChangeInMemory) {
  WriteText(dir / "GLOBALS", "[s]\r\nk=1;\r\n\r\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  {
    testing_support::FileWritesFail full;
    Invoke(file, 7, {T("k"), I(2)});
  }
  // The failed save leaves GLOBALS as it was, with no other entry in the folder, while the new
  // value stays in memory: loading gives k 2, and the next save writes both k and j.
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[s]\r\nk=1;\r\n\r\n");
  EXPECT_EQ(testing_support::EntryNames(dir.Path()), std::vector<std::string>{"GLOBALS"});
  const std::string line = "BKX data file: cannot save " + port::Utf8FromPath(dir / "GLOBALS");
  EXPECT_EQ(log, std::vector<std::string>{line});
  Invoke(file, 8);
  EXPECT_EQ(engine.Variables().Variable("k").integer, 2);

  Invoke(file, 7, {T("j"), I(3)});
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[s]\r\nk=2;\r\nj=3;\r\n\r\n") << "the next save has all";
}

// Whatever the engine log shows, the program's log names the file and the system's reason.
TEST_F(DataFileTest, FailedSaveIsLoggedWithTheSystemReason) {
  WriteText(dir / "PLAYFILE", "[s]\r\nk=1;\r\n\r\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  Invoke(file, 5, {T("s")});
  // Standard output, apart from the engine log, gets the file path and the system's error text.
  testing::internal::CaptureStdout();
  {
    testing_support::FileWritesFail full;
    Invoke(file, 7, {T("k"), I(2)});
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "[s]\r\nk=1;\r\n\r\n");
  EXPECT_EQ(out, "BKX data file: cannot save " + port::Utf8FromPath(dir / "PLAYFILE") +
                     ": File too large\n");
}

TEST_F(DataFileTest, FolderAtTheDataPathIsLeftAlone) {
  WriteText(dir / "PLAYFILE" / "keep", "mine");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  // A folder named PLAYFILE can be neither read nor saved over; both failures are logged and its
  // content stays.
  Invoke(file, 3, {T("s")});
  EXPECT_EQ(ReadText(dir / "PLAYFILE" / "keep"), "mine");
  EXPECT_EQ(testing_support::EntryNames(dir.Path()), std::vector<std::string>{"PLAYFILE"});
  const std::string path = port::Utf8FromPath(dir / "PLAYFILE");
  EXPECT_EQ(log, (std::vector<std::string>{"BKX data file: cannot read " + path,
                                           "BKX data file: cannot save " + path}));
}

TEST_F(DataFileTest, UnreadableFileIsNotSavedOver) {
  WriteText(dir / "PLAYFILE", "[Kit]\r\n\r\n");
  fs::permissions(dir / "PLAYFILE", fs::perms::none);
  // Permission bits may not stop the current user, so the test skips when the read still succeeds.
  if (port::ReadFile(dir / "PLAYFILE")) GTEST_SKIP() << "permission bits do not bind this user";
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  Invoke(file, 3, {T("Ann")});
  // Read permission is given back only so the check below can read the content.
  fs::permissions(dir / "PLAYFILE", fs::perms::owner_read);
  EXPECT_EQ(ReadText(dir / "PLAYFILE"), "[Kit]\r\n\r\n");
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(DataFileTest, FileThatFailsToReadIsNotSavedOver) {
  // Reading a process's memory from address 0 fails with an I/O error, whoever reads it.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no file that always fails to read";
  fs::create_symlink("/proc/self/mem", dir / "PLAYFILE");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("playfile")});
  Invoke(file, 3, {T("Ann")});
  // Reading through the link failed, so the save must leave the link in place rather than replace
  // it.
  EXPECT_TRUE(fs::is_symlink(dir / "PLAYFILE")) << "a save replaced it";
  EXPECT_EQ(testing_support::EntryNames(dir.Path()), std::vector<std::string>{"PLAYFILE"});
  const std::string path = port::Utf8FromPath(dir / "PLAYFILE");
  EXPECT_EQ(log, (std::vector<std::string>{"BKX data file: cannot read " + path,
                                           "BKX data file: cannot save " + path}));
}

TEST_F(DataFileTest, ReadOnlyDataFileIsStillSaved) {
  WriteText(dir / "GLOBALS", "[s]\r\n\r\n");
  fs::permissions(dir / "GLOBALS", fs::perms::owner_read);
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("s")});
  // The owner has lost write permission, yet the save still replaces the content without a log
  // line.
  Invoke(file, 7, {T("k"), I(1)});
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[s]\r\nk=1;\r\n\r\n");
  EXPECT_EQ(testing_support::EntryNames(dir.Path()), std::vector<std::string>{"GLOBALS"});
  EXPECT_TRUE(log.empty());
}

TEST_F(DataFileTest, ProgressRepairAfterLoading) {
  struct Case {
    const char* name;
    const char* setup;  // script text run before the section is loaded
    std::optional<int32_t> chewCount;
  };
  const Case cases[] = {
      {"MissingCountBecomesOne", "xvCallBack = \"E1CHAPTER2\"; xnCurPuzzle = 3", 1},
      {"ZeroCountBecomesOne",
       "xvCallBack = \"e1chapter2\"; xnCurPuzzle = \"3\"; xnOskChewCount = 0", 1},
      {"NegativeCountBecomesOne",
       "xvCallBack = \"E1Chapter2\"; xnCurPuzzle = 3.5; xnOskChewCount = -2", 1},
      {"CountKept", "xvCallBack = \"e1chapter2\"; xnCurPuzzle = 3; xnOskChewCount = 2", 2},
      {"OtherPuzzle", "xvCallBack = \"e1chapter2\"; xnCurPuzzle = 4", std::nullopt},
      {"OtherCallBack", "xvCallBack = \"e1chapter3\"; xnCurPuzzle = 3", std::nullopt},
      {"NoCallBack", "xnCurPuzzle = 3", std::nullopt},
      {"NoPuzzle", "xvCallBack = \"e1chapter2\"", std::nullopt},
  };
  // Call 8 runs here with no file open. It sets xnOskChewCount to 1 when xvCallBack equals
  // e1chapter2 in any case, xnCurPuzzle is 3 (as an integer, the text "3" or 3.5), and the count
  // is missing or below 1. A count of 2 is kept. Another puzzle or callback, or either variable
  // missing, leaves the count absent.
  for (const Case& c : cases) {
    bk::Engine fresh(Host());
    bk::RunText(fresh.Script(), nullptr, c.setup);
    bk::BKXDataFile file(fresh);
    Invoke(file, 8);
    if (c.chewCount) {
      EXPECT_EQ(fresh.Variables().Variable("xnoskchewcount").type, ValueType::Integer) << c.name;
      EXPECT_EQ(fresh.Variables().Variable("xnoskchewcount").integer, *c.chewCount) << c.name;
    } else {
      EXPECT_FALSE(fresh.Variables().VariableExists("xnoskchewcount")) << c.name;
    }
  }
}

TEST_F(DataFileTest, ProgressRepairFollowsTheLoadedSection) {
  WriteText(dir / "GLOBALS", "[Progress]\nxvCallBack=\"E1CHAPTER2\";\nxnCurPuzzle=3;\n");
  bk::BKXDataFile file(engine);
  Invoke(file, 1, {T("globals")});
  Invoke(file, 5, {T("progress")});
  Invoke(file, 8);
  // The repair reads the variables just loaded from the section, and the count it creates is found
  // under any capitalization.
  EXPECT_EQ(engine.Variables().Variable("xnOskChewCount").integer, 1);
}

// Page code reaches the data file only by number (bkxcreate 87, bkxfunc 88): script text can
// name just the first twenty built-ins, so the calls are assembled around tokenized text.
bk::Value RunPageCode(bk::Engine& engine, std::string_view text) {
  // The module runs against the engine's script state with no item, so its assignments land in the
  // engine's variable table.
  bk::CodeModule module;
  module.engine = &engine.Script();
  testing_support::Assemble(module, text);
  return bk::Run(module, nullptr, 0);
}

TEST_F(DataFileTest, ScriptsCreateAndCallDataFiles) {
  // #g87(1001) creates a data file object. Each #g88 call passes that object, the call number and
  // the arguments, and the unknown call 99 only logs.
  RunPageCode(engine,
              "f = #g87(1001); #g88(f, 1, \"Globals\"); #g88(f, 3, \"Saved\");"
              "#g88(f, 7, \"xnLevel\", 4); #g88(f, 7, \"xvName\", \"Kit\");"
              "has = #g88(f, 14); names = #g88(f, 4); #g88(f, 99)");
  EXPECT_EQ(ReadText(dir / "GLOBALS"), "[Saved]\r\nxnLevel=4;\r\nxvName=\"Kit\";\r\n\r\n");
  EXPECT_EQ(resolved, std::vector<std::string>{"Globals"});
  const Value& f = engine.Variables().Variable("f");
  ASSERT_EQ(f.type, ValueType::Object);
  ASSERT_NE(dynamic_cast<bk::BKXDataFile*>(f.object.get()), nullptr);
  EXPECT_EQ(engine.Variables().Variable("has").integer, 1);
  ASSERT_TRUE(engine.Variables().Variable("names").IsList());
  EXPECT_EQ(engine.Variables().Variable("names").list->elements.at(0).text, "Saved");
  EXPECT_EQ(log, std::vector<std::string>{"BKX data file call 99 not implemented"});

  bk::Engine next(Host());
  // A fresh engine loads the section, and the variables keep their types: xnLevel adds as a
  // number, xvName joins as text.
  RunPageCode(next, "g = #g87(1001); #g88(g, 1, \"globals\"); #g88(g, 5, \"saved\"); #g88(g, 8)");
  EXPECT_EQ(bk::RunText(next.Script(), nullptr, "xnLevel + 1").integer, 5);
  EXPECT_EQ(bk::ValueToText(bk::RunText(next.Script(), nullptr, "xvName & \"!\""), next.Script()),
            "Kit!");
}

TEST_F(DataFileTest, UnknownTypesGiveNullObjects) {
  // Unknown type 7 gives an Object value holding null; calling through it, or through the integer
  // 5, logs instead of resolving any file.
  RunPageCode(engine, "h = #g87(7); #g88(h, 1, \"playfile\"); #g88(5, 1, \"playfile\")");
  const Value& h = engine.Variables().Variable("h");
  EXPECT_EQ(h.type, ValueType::Object);
  EXPECT_EQ(h.object, nullptr);
  EXPECT_EQ(
      log, (std::vector<std::string>{"bkxcreate(7): unknown BKX type", "bkxfunc on a non-BKX value",
                                     "bkxfunc on a non-BKX value"}));
  EXPECT_TRUE(resolved.empty());
}

}  // namespace
