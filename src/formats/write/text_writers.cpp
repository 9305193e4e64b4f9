/*
 * Turns an outline and a movie manifest back into text. WriteOutline drives a small OutlineText
 * builder that appends section headers and quoted key lines, checking before each append that the
 * text can be carried. The first refusal stops the whole write, and its reason lands in *error.
 * Sections come out in a fixed order: unnamed-section entries, book info, proxies, globals, then
 * each named page section. WriteMovieManifest cannot fail; it writes a comment line and then one
 * formatted line per entry.
 */
#include "formats/write/text_writers.h"

#include <cinttypes>
#include <string_view>

#include "base/print.h"
#include "base/text.h"

namespace varrok {

namespace {

// The comment line that opens every manifest; it ends in CR LF like the entry lines.
constexpr std::string_view kManifestHeader =
    "; key(fnv1a64 of moov)  file  timescale  duration  loop  width  height\r\n";

// CR or LF in a key, value or name would start a new line in the output.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Keys are unquoted, so they cannot hold '=' or end blanks, and cannot begin like a comment (';')
// or a header ('[').
bool KeyWritable(std::string_view key) {
  return !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         port::TrimSpace(key) == key && !key.starts_with(';') && !key.starts_with('[');
}

// Values sit inside double quotes with no escaping, so only a quote or a line break is refused;
// '=' and ';' are allowed inside.
bool ValueWritable(std::string_view value) {
  return !HasLineBreak(value) && value.find('"') == std::string_view::npos;
}

// Accumulates outline text line by line. Each method returns false after storing the reason, and
// WriteOutline stops at the first false.
class OutlineText {
 public:
  explicit OutlineText(std::string* error) : error_(error) {}

  bool Section(std::string_view name) {
    if (HasLineBreak(name) || name.find(']') != std::string_view::npos ||
        port::TrimSpace(name) != name) {
      return Fail("section name cannot be written: " + std::string(name));
    }
    // Section headers end in LF alone, unlike the manifest's CR LF.
    text_ += "[" + std::string(name) + "]\n";
    return true;
  }

  bool Line(std::string_view key, std::string_view value, std::string_view after = {}) {
    if (!KeyWritable(key)) return Fail("key cannot be written: " + std::string(key));
    if (!ValueWritable(value)) return Fail("value of " + std::string(key) + " cannot be written");
    // For example, key a, value b and after " fade" give the line a = "b" fade.
    text_ += std::string(key) + " = \"" + std::string(value) + "\"" + std::string(after) + "\n";
    return true;
  }

  // Meant to be called once, at the end; it moves the text out of the builder.
  std::string Take() { return std::move(text_); }

 private:
  bool Fail(std::string message) {
    if (error_) *error_ = std::move(message);
    return false;
  }

  std::string* error_;
  std::string text_;
};

}  // namespace

std::optional<std::string> WriteOutline(const Outline& outline, std::string* error) {
  OutlineText out(error);
  // Lines before any header belong to the section with the empty name.
  auto unnamed = outline.pageSections.find(std::string_view());
  if (unnamed != outline.pageSections.end()) {
    for (const PageEntry& page : unnamed->second) {
      // A fading page gets the bare word fade after the quoted file name.
      if (!out.Line(page.key, page.file, page.fade ? " fade" : "")) return std::nullopt;
    }
  }
  if (!outline.bookInfo.empty()) {
    if (!out.Section(kOutlineBookInfo)) return std::nullopt;
    for (const auto& [key, value] : outline.bookInfo) {
      if (!out.Line(key, value)) return std::nullopt;
    }
  }
  if (!outline.proxies.empty()) {
    if (!out.Section(kOutlineProxies)) return std::nullopt;
    for (const auto& [name, proxy] : outline.proxies) {
      // A proxy is written as file;number in one value, so a ';' in the file name would make the
      // split ambiguous.
      if (proxy.file.find(';') != std::string::npos) {
        if (error) *error = "proxy file name with ';': " + proxy.file;
        return std::nullopt;
      }
      // For example, file a.bkx with number 3 gives the value a.bkx;3.
      if (!out.Line(name, proxy.file + ";" + std::to_string(proxy.number))) return std::nullopt;
    }
  }
  if (!outline.globals.empty()) {
    if (!out.Section(kOutlineGlobals)) return std::nullopt;
    for (const auto& [key, value] : outline.globals) {
      if (!out.Line(key, value)) return std::nullopt;
    }
  }
  for (const auto& [section, pages] : outline.pageSections) {
    // The unnamed section was already written first.
    if (section.empty()) continue;
    // A page section with a reserved name could not be told apart from that special section, so it
    // is refused.
    if (section == kOutlineBookInfo || section == kOutlineProxies || section == kOutlineGlobals ||
        section == kOutlineLanguages || section == kOutlineExceptions) {
      if (error) *error = "page section with a reserved name: " + section;
      return std::nullopt;
    }
    if (!out.Section(section)) return std::nullopt;
    for (const PageEntry& page : pages) {
      if (!out.Line(page.key, page.file, page.fade ? " fade" : "")) return std::nullopt;
    }
  }
  return out.Take();
}

std::string WriteMovieManifest(std::span<const MovieManifestEntry> entries) {
  std::string text(kManifestHeader);
  for (const MovieManifestEntry& e : entries) {
    // The key is written as 16 zero-padded hex digits and loop as 1 or 0, with single spaces
    // between fields.
    text += port::Format("%016" PRIx64 " %s %u %u %d %u %u\r\n", e.key, e.file.c_str(), e.timeScale,
                         e.duration, e.loop ? 1 : 0, e.width, e.height);
  }
  return text;
}

}  // namespace varrok
