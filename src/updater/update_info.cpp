/*
 * Parses the INI update description line by line into an UpdateInfo, and parses and formats dotted
 * versions. Only keys under the wiseupdate section are read, and a later key overwrites an earlier
 * one. The size and sha256 values are checked, and a bad one marks the result malformed.
 */
#include "updater/update_info.h"

#include <limits>

namespace upd {
namespace {

// Publishers quote values, and files edited on Windows keep their CR.
std::string_view TrimLine(std::string_view text) {
  // Quotes are trimmed only at the ends, so the line ' "1.2.3"\r' becomes 1.2.3.
  constexpr std::string_view kTrim = " \t\r\n\"";
  size_t begin = text.find_first_not_of(kTrim);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kTrim);
  return text.substr(begin, end - begin + 1);
}

// Lowers ASCII letters only; other bytes, including UTF-8 ones, stay as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Rejects a number before it overflows, so value * 10 + digit never exceeds the maximum.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  size = value;
  return true;
}

// Accepts only lower-case digits, so the caller lowers the text first.
bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

UpdateInfo ParseUpdateIni(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());

  UpdateInfo info;
  std::string section;
  bool badSize = false;
  bool badSha = false;
  // Lines end at LF, and TrimLine removes the CR of a CRLF ending.
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // A header with no ']' takes the rest of the line as its name.
      std::string_view name = line.substr(1);
      name = name.substr(0, name.find(']'));
      section = Lower(TrimLine(name));
      continue;
    }
    size_t equals = line.find('=');
    // Lines without '=' and keys outside the wiseupdate section are ignored.
    if (equals == std::string_view::npos || section != "wiseupdate") continue;
    std::string key = Lower(TrimLine(line.substr(0, equals)));
    std::string_view value = TrimLine(line.substr(equals + 1));
    if (key == "version") {
      info.version = value;
    } else if (key == "install") {
      info.install = value;
    } else if (key == "readme") {
      info.readme = value;
    } else if (key == "sha256") {
      info.sha256 = Lower(value);
      // An empty sha256 is allowed and means no digest. Only the last sha256 line decides badSha.
      badSha = !info.sha256.empty() && !IsSha256Hex(info.sha256);
    } else if (key == "size") {
      // On failure, size is reset to 0 and hasSize is false. Only the last size line decides
      // badSize.
      info.hasSize = ParseSize(value, info.size);
      badSize = !info.hasSize;
      if (badSize) info.size = 0;
    }
  }
  info.malformed = badSize || badSha;
  return info;
}

bool IsComplete(const UpdateInfo& info) {
  return !info.version.empty() && !info.install.empty() && !info.malformed;
}

// For example, "1.20.3-beta" gives {1,20,3,0}, "1..2" stops at the second '.' and gives {1,0,0,0},
// and a leading non-digit gives all zeros.
Version ParseVersion(std::string_view text) {
  Version version;
  size_t part = 0;
  bool inNumber = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      uint32_t& value = version.parts[part];
      uint32_t digit = static_cast<uint32_t>(c - '0');
      if (value > (std::numeric_limits<uint32_t>::max() - digit) / 10) {
        value = std::numeric_limits<uint32_t>::max();
      } else {
        value = value * 10 + digit;
      }
      inNumber = true;
    } else if (c == '.' && inNumber && part + 1 < version.parts.size()) {
      ++part;
      inNumber = false;
    } else {
      break;
    }
  }
  return version;
}

std::string FormatVersion(const Version& version) {
  // For example, {1,2,0,0} gives 1.2 and {1,2,0,5} gives 1.2.0.5.
  size_t count = version.parts[3] != 0 ? 4 : version.parts[2] != 0 ? 3 : 2;
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '.';
    out += std::to_string(version.parts[i]);
  }
  return out;
}

}  // namespace upd
