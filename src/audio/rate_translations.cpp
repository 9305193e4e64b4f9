#include "audio/rate_translations.h"

#include "base/text.h"

namespace port {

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
    // atoi's reading: a side without digits is 0, and a line with a side past 32 bits (where
    // atoi is undefined) is refused rather than wrapped.
    const std::optional<int32_t> from = ParseLeadingInt32(line.substr(0, eq));
    const std::optional<int32_t> to = ParseLeadingInt32(line.substr(eq + 1));
    if (from.value_or(0) < 1 || to.value_or(0) < 1) continue;
    out.push_back({*from, *to});
  }
  return out;
}

}  // namespace port
