#include "tools/tool_util.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "base/print.h"
#include "tools/image_io.h"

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

PaletteArguments SplitPaletteOption(std::span<char*> args) {
  PaletteArguments split;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--palette" && i + 1 < args.size()) {
      split.palette = args[++i];
    } else if (arg.starts_with("--palette=")) {
      split.palette = arg.substr(10);
    } else {
      split.positional.push_back(arg);
    }
  }
  return split;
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

std::optional<Palette> ToolPalette(const Archive& archive, uint16_t id, std::string_view paletteArg,
                                   bool* usageError) {
  *usageError = false;
  Palette palette;
  if (!paletteArg.empty()) {
    const size_t colon = paletteArg.rfind(':');
    std::optional<uint16_t> paletteId;
    if (colon != std::string_view::npos) paletteId = ParseResourceId(paletteArg.substr(colon + 1));
    if (!paletteId) {
      *usageError = true;
      return std::nullopt;
    }
    std::optional<Archive> other = OpenArchiveOrReport(paletteArg.substr(0, colon));
    if (!other) return std::nullopt;
    const ResourceEntry* entry = other->Find(kTagPalette, *paletteId);
    if (!entry) {
      port::PrintTo(stderr, "no tPAL %u\n", *paletteId);
      return std::nullopt;
    }
    palette = ParsePalette(other->ReadResource(*entry));
    if (!palette.valid) {
      port::PrintTo(stderr, "invalid palette\n");
      return std::nullopt;
    }
  } else if (const ResourceEntry* own = archive.Find(kTagPalette, id)) {
    palette = ParsePalette(archive.ReadResource(*own));
  }
  if (!palette.valid) palette = GreyRamp();
  return palette;
}

}  // namespace varrok
