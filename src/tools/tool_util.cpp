#include "tools/tool_util.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "base/print.h"

namespace varrok {

std::optional<uint32_t> ParseTypeTag(std::string_view text) {
  if (text.size() == 4) {
    uint32_t tag = 0;
    for (char c : text)
      tag = tag << 8 | static_cast<uint8_t>(c);
    return tag;
  }
  if (text.size() == 10 && (text.starts_with("0x") || text.starts_with("0X"))) {
    uint32_t tag = 0;
    auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), tag, 16);
    if (ec == std::errc() && end == text.data() + text.size()) return tag;
  }
  return std::nullopt;
}

std::optional<uint16_t> ParseResourceId(std::string_view text) {
  uint16_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<Archive> OpenArchiveOrReport(std::string_view path) {
  Archive archive;
  std::string error;
  if (!archive.Open(path, &error)) {
    port::PrintTo(stderr, "%s\n", error.c_str());
    return std::nullopt;
  }
  return archive;
}

}  // namespace varrok
