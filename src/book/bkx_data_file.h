#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/bkx_object.h"
#include "script/value.h"

namespace bk {

class Engine;

struct DataEntry {
  std::string key;
  std::string value;  // script-literal form (ValueText)

  bool operator==(const DataEntry&) const = default;
};

struct DataSection {
  std::string name;
  std::vector<DataEntry> entries;

  bool operator==(const DataSection&) const = default;
};

// The sections of a data file's text, in file order. Lines may end in LF or CR LF; each is
// trimmed of blanks, tabs, CR and LF. Empty lines and lines starting with ";" are skipped; a
// line "[name]" opens the section, or reopens the one of that name (ignoring case) so that
// its entries continue there; inside a section, a line with "=" is an entry: the trimmed text
// before the first "=" is the key, the trimmed text after it with one final ";" removed the
// value. Lines before the first section and any other lines are ignored. Never fails.
std::vector<DataSection> ParseDataFile(std::string_view text);

// The text of a data file: per section "[name]", then "key=value;" per entry, then an empty
// line; every line ends with CR LF.
std::string FormatDataFile(std::span<const DataSection> sections);

// The longest value text a data file stores. Lists shared inside a list are written out once
// per reference, so a script can build a value whose text would not fit in memory.
inline constexpr size_t kMaxValueText = size_t{1} << 20;

// The script-literal form in which a data file stores a value, so that running
// "key = " + text restores it: an integer or number is its ToText, a list "[" + the forms of
// its elements joined by ", " + "]", anything else the ValueToText as a string literal that
// reads back as exactly that text: between double quotes when it holds none, between single
// quotes when it holds double but no single ones, otherwise as quoted pieces joined by " & ".
// An integer beyond the 16 bits of a number literal is an expression of such literals.
// Line feeds, which no literal can hold on one line, are left out. Nothing when the text would
// be longer than kMaxValueText.
[[nodiscard]] std::optional<std::string> ValueText(const Value& v, const ItemLookup& items);

// True when `key` is a name that script text reads as one variable: a letter or "_", then
// letters, digits and "_", and not a word of the language (true, false, self, a named
// built-in). A data file runs "key = value" on load, so only such keys are stored.
[[nodiscard]] bool IsPlainName(std::string_view key);

// The script extension object of type 1001: a sectioned key-value file in which the book keeps
// groups of global variables. Every change is written to the file at once, through a temporary
// file, so that the file on disk is always a whole old or a whole new version. The engine must
// outlive every call.
class BKXDataFile final : public BKXObject {
 public:
  static constexpr int32_t kType = 1001;

  explicit BKXDataFile(Engine& engine);

  // The book's function numbers (a0, a1 are the arguments; a missing one is the integer 0;
  // section names and keys compare ignoring case):
  //   1  open: path = the engine's resolved name for ValueToText(a0); load the file (a missing
  //      or unreadable one gives no sections)
  //   3  current section = a0, created at the end when missing; save
  //   4  result: a new list of the section names in file order
  //   5  current section = a0
  //   7  in the current section (created when missing) every entry with key a0 gets the value
  //      ValueText(a1), or a new entry is appended; save. A key that is not IsPlainName is
  //      logged and not stored
  //   8  run "key = value" for every entry of the current section, then repair the progress
  //      variables of the chapter-two bridge
  //   10 remove the current section; save
  //   14 result: the integer 1 when the current section exists, else 0
  // Any other number logs "BKX data file call %d not implemented". Saving does nothing until a
  // file is open. A failed save and a value too long to store are logged; the file on disk is
  // then untouched. A file that exists but could not be read is never saved over.
  [[nodiscard]] bool Call(int32_t function, std::vector<Value>& args, Value& result) override;

  const std::string& Path() const { return path_; }
  const std::string& CurrentSection() const { return currentSection_; }
  const std::vector<DataSection>& Sections() const { return sections_; }

 private:
  void Open(const std::string& name);
  void SetEntry(const std::string& key, const Value& value);
  void LoadCurrentSection();
  void RepairProgress();
  void Save();
  DataSection* FindSection(std::string_view name);
  DataSection& CurrentOrNewSection();

  Engine* engine_;
  std::string path_;
  std::string currentSection_;
  std::vector<DataSection> sections_;
  // The open file exists but could not be read: writing our (empty) view over it would lose it.
  bool unreadable_ = false;
};

}  // namespace bk
