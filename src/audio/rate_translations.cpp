#include "audio/rate_translations.h"

#include <limits>

#include "base/text.h"

namespace port {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool ReadAtoi(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // atoi's result is undefined past int; such a line is refused rather than wrapped.
    if (n > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  n = negative ? -n : n;
  if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min()) {
    return false;
  }
  *value = static_cast<int32_t>(n);
  return true;
}

std::vector<RateTranslation> ParseRateTranslations(std::string_view text) {
  std::vector<RateTranslation> out;
  std::string section;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      section = AsciiLower(line);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || section != kRateTranslationSection) continue;
    RateTranslation t;
    if (!ReadAtoi(line.substr(0, eq), &t.from) || !ReadAtoi(line.substr(eq + 1), &t.to)) {
      continue;
    }
    if (t.from < 1 || t.to < 1) continue;
    out.push_back(t);
  }
  return out;
}

}  // namespace port
