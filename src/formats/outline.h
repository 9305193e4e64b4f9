#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace varrok {

// An archive standing for a named piece of the user interface.
struct ProxyEntry {
  std::string file;     // archive file name as written
  uint16_t number = 0;  // the number after ";", 0 when absent
  bool operator==(const ProxyEntry&) const = default;
};

// One page of a book text.
struct PageEntry {
  std::string key;    // the text before "="
  std::string file;   // archive file name
  bool fade = false;  // "fade" after the quoted file name
  bool operator==(const PageEntry&) const = default;
};

using TextMap = std::map<std::string, std::string, std::less<>>;

// The page sections the game knows by name; their order gives the section numbers pages are
// loaded with (Intro 1 to Demo 7).
namespace section {
inline constexpr char kIntro[] = "Intro";
inline constexpr char kControl[] = "Control";
inline constexpr char kCredits[] = "Credits";
inline constexpr char kPreview[] = "Preview";
inline constexpr char kRead[] = "English.Read";
inline constexpr char kPlay[] = "English.Play";
inline constexpr char kDemo[] = "Demo";
}  // namespace section

// The book outline, PROGRAM/OUTLINE.
struct Outline {
  TextMap bookInfo;
  std::map<std::string, ProxyEntry, std::less<>> proxies;
  // Section name -> pages in file order; repeated sections append.
  std::map<std::string, std::vector<PageEntry>, std::less<>> pageSections;
  TextMap globals;

  // bookInfo[key] as a signed decimal integer that may be followed by other text; the default
  // when the key is absent, has no digits or does not fit in 32 bits.
  int32_t BookInfoInt(std::string_view key, int32_t defaultValue) const;

  bool operator==(const Outline&) const = default;
};

// The unquoting rule of every outline value: text between a leading quote and the next quote,
// and the trimmed text after it; any other value unchanged with an empty remainder.
struct Unquoted {
  std::string text;
  std::string remainder;
};
Unquoted Unquote(std::string_view value);

// The sections that are not lists of pages.
inline constexpr std::string_view kOutlineBookInfo = "BookInfo";
inline constexpr std::string_view kOutlineProxies = "Proxies";
inline constexpr std::string_view kOutlineGlobals = "Globals";
inline constexpr std::string_view kOutlineLanguages = "Languages";
inline constexpr std::string_view kOutlineExceptions = "Exceptions";

// Reads outline text into outline (which is replaced). False only for a Proxies number that
// cannot be converted; error then names the line.
[[nodiscard]] bool ParseOutline(std::string_view text, Outline& outline,
                                std::string* error = nullptr);

}  // namespace varrok
