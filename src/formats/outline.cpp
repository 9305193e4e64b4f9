/*
 * Parses OUTLINE text into an Outline: "[name]" lines switch the section, and "key=value" lines go
 * to book info, proxies, globals or a page list of that section's name, while the languages and
 * exceptions sections are skipped. Results collect in a local Outline that is moved into the
 * caller's only at the end, so a bad proxy number leaves the caller's outline untouched.
 */
#include "formats/outline.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace varrok {

namespace {

// An unsigned decimal number as the proxy rule reads it: leading blanks skipped, at least one
// digit, trailing text ignored. The book's numbers are 32 bits wide, so larger values do not
// convert.
std::optional<uint32_t> ParseLeadingUnsigned(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checking after each digit keeps the 64-bit value small: it is at most UINT32_MAX before the
    // next multiply, far from overflow.
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

int32_t Outline::BookInfoInt(std::string_view key, int32_t defaultValue) const {
  auto it = bookInfo.find(key);
  if (it == bookInfo.end()) return defaultValue;
  // A value whose leading text is not a number gives the default as well.
  return port::ParseLeadingInt32(it->second).value_or(defaultValue);
}

// "\"a b\"  fade" gives text "a b" and remainder "fade"; an unclosed quote or a one-character
// value comes back whole, quote included.
Unquoted Unquote(std::string_view value) {
  if (value.size() >= 2 && value[0] == '"') {
    size_t close = value.find('"', 1);
    if (close != std::string_view::npos) {
      return {std::string(value.substr(1, close - 1)),
              std::string(port::TrimSpace(value.substr(close + 1)))};
    }
  }
  return {std::string(value), {}};
}

bool ParseOutline(std::string_view text, Outline& outline, std::string* error) {
  Outline parsed;
  std::string section;
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;

    // Lines are trimmed first, so an indented ';' still marks a comment.
    std::string_view line = port::TrimSpace(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    size_t equals = line.find('=');
    // Lines without '=' are ignored; a later equal key replaces the earlier one in every map.
    if (equals == std::string_view::npos) continue;
    std::string key(port::TrimSpace(line.substr(0, equals)));
    std::string_view value = port::TrimSpace(line.substr(equals + 1));

    if (section == kOutlineBookInfo) {
      parsed.bookInfo[key] = Unquote(value).text;
    } else if (section == kOutlineProxies) {
      std::string v = Unquote(value).text;
      ProxyEntry proxy;
      size_t semicolon = v.find(';');
      // "PAGE1.VRK;12" gives file "PAGE1.VRK" and number 12; without a ';' the number keeps its
      // default.
      proxy.file = v.substr(0, semicolon);
      if (semicolon != std::string::npos) {
        std::optional<uint32_t> number =
            ParseLeadingUnsigned(std::string_view(v).substr(semicolon + 1));
        if (!number) {
          if (error) {
            *error =
                "bad proxy number in line " + std::to_string(lineNumber) + ": " + std::string(line);
          }
          return false;
        }
        // Only the low 16 bits are kept: 70000 becomes 4464.
        proxy.number = static_cast<uint16_t>(*number);
      }
      parsed.proxies[key] = std::move(proxy);
    } else if (section == kOutlineGlobals) {
      // A trailing ';' is cut before unquoting, so "\"x\";" yields x.
      if (!value.empty() && value.back() == ';') value.remove_suffix(1);
      parsed.globals[key] = Unquote(port::TrimSpace(value)).text;
    } else if (section == kOutlineLanguages || section == kOutlineExceptions) {
      continue;
    } else {
      Unquoted file = Unquote(value);
      // Pages keep their file order; the fade flag is set when the text after the quoted file
      // reads "fade" in any case.
      parsed.pageSections[section].push_back(PageEntry{std::move(key), std::move(file.text),
                                                       port::AsciiLower(file.remainder) == "fade"});
    }
  }
  outline = std::move(parsed);
  return true;
}

}  // namespace varrok
