/*
 * Argument handling shared by the vrk subcommands: parsing type tags and resource ids, taking out
 * a --palette option, opening archives with errors printed to standard error, and choosing a
 * palette. StartPictureCommand chains SplitPaletteOption, ParseResourceId on the second positional
 * and OpenArchiveOrReport on the first, keeping the PaletteSource unopened.
 */
#include "tools/tool_util.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "base/print.h"
#include "tools/image_io.h"

namespace varrok {

// Four characters pack with the first in the top byte: "ANI " becomes 0x414E4920. The hex form
// needs exactly eight digits after 0x.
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
    // Requiring end at the text's end rejects any trailing character that is not a hex digit.
    if (ec == std::errc() && end == text.data() + text.size()) return tag;
  }
  return std::nullopt;
}

std::optional<uint16_t> ParseResourceId(std::string_view text) {
  uint16_t id = 0;
  // from_chars reports out of range above 65535, so "65536" gives nothing, as does a leading sign
  // or space.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<PaletteArguments> SplitPaletteOption(std::span<char*> args) {
  PaletteArguments split;
  std::string_view value;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A later --palette overrides an earlier one; a --palette with nothing after it falls through
    // to the positional list.
    if (arg == "--palette" && i + 1 < args.size()) {
      value = args[++i];
    } else if (arg.starts_with("--palette=")) {
      value = arg.substr(10);
    } else {
      split.positional.push_back(arg);
    }
  }
  // An empty value, as from "--palette=", means no palette rather than an error.
  if (value.empty()) return split;
  // The last colon splits, so the archive path may itself contain colons: "C:\a.vrk:5" gives
  // archive "C:\a.vrk" and id 5.
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<uint16_t> id = ParseResourceId(value.substr(colon + 1));
  if (!id) return std::nullopt;
  // The views point into args, so the argument strings must outlive the result.
  split.palette = PaletteSource{value.substr(0, colon), *id};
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

std::optional<Palette> ToolPalette(const Archive& archive, uint16_t id,
                                   const std::optional<PaletteSource>& source) {
  Palette palette;
  if (source) {
    // Opens the named archive anew on each call.
    std::optional<Archive> other = OpenArchiveOrReport(source->archive);
    if (!other) return std::nullopt;
    const ResourceEntry* entry = other->Find(kTagPalette, source->id);
    if (!entry) {
      port::PrintTo(stderr, "no tPAL %u\n", source->id);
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

PictureCommand StartPictureCommand(std::span<char*> args, std::string_view usage) {
  PictureCommand command;
  std::optional<PaletteArguments> split = SplitPaletteOption(args);
  std::optional<uint16_t> id;
  // Exactly three positionals are needed; a malformed --palette value also ends up as a usage
  // error.
  if (split && split->positional.size() == 3) id = ParseResourceId(split->positional[1]);
  if (!id) {
    port::PrintTo(stderr, "usage: %.*s\n", static_cast<int>(usage.size()), usage.data());
    command.status = 2;
    return command;
  }
  command.archive = OpenArchiveOrReport(split->positional[0]);
  if (!command.archive) {
    command.status = 1;
    return command;
  }
  command.id = *id;
  command.out = split->positional[2];
  command.palette = split->palette;
  return command;
}

}  // namespace varrok
