/*
 * Reads the updater's settings from a configuration text and from the command line.
 * ParseConfigFile walks the text one line at a time, trims it, skips blank, comment and
 * non-assignment lines, and keeps the UpdateURL and WebPage values; a later line for the same key
 * replaces an earlier one. UrlFromCommandLine scans the arguments for an address switch. Both
 * compare names through EqualsNoCase, which folds only ASCII letters.
 */
#include "updater/config.h"

namespace upd {
namespace {

constexpr size_t kMaxValueBytes = 4096;

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t begin = text.find_first_not_of(kSpace);
  // An empty or all-whitespace line yields an empty view; otherwise "  ab \n" has begin 2 and last
  // non-space 3, giving substr(2, 2) = "ab".
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ConfigValues ParseConfigFile(std::string_view text) {
  ConfigValues values;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    // A last line without a newline is consumed whole, which ends the loop.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    size_t equals = line.find('=');
    // A line without '=', such as a section header, is skipped.
    if (line.empty() || line[0] == '#' || line[0] == ';' || equals == std::string_view::npos) {
      continue;
    }
    std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.empty() || value.size() > kMaxValueBytes) continue;
    // Inner spaces of the value are kept: "UpdateURL = a b" stores "a b".
    if (EqualsNoCase(key, "UpdateURL")) values.updateUrl = std::string(value);
    if (EqualsNoCase(key, "WebPage")) values.webPage = std::string(value);
  }
  return values;
}

std::optional<std::string> UrlFromCommandLine(int argc, const char* const* argv) {
  std::optional<std::string> url;
  // The bound i + 1 < argc guarantees a following argument, so a trailing "/url" with nothing
  // after it is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view arg = argv[i];
    // The ++i skips the address so it is never read as a switch; for {"prog", "--url", "x",
    // "/URL", "y"} the result is "y".
    if (EqualsNoCase(arg, "/url") || EqualsNoCase(arg, "--url")) url = argv[++i];
  }
  return url;
}

}  // namespace upd
