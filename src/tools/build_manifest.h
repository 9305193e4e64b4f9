#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "formats/anim_resources.h"
#include "formats/archive.h"
#include "formats/palette.h"
#include "formats/write/archive_writer.h"

namespace varrok::build {

using nlohmann::json;

// The range of the formats' 16-bit signed fields.
inline constexpr int64_t kMinInt16 = -32768;
inline constexpr int64_t kMaxInt16 = 32767;

// Whether v lists n whole numbers from min to max.
[[nodiscard]] inline bool Numbers(const json& v, size_t n, int64_t min = kMinInt16,
                                  int64_t max = kMaxInt16) {
  if (!v.is_array() || v.size() != n) return false;
  for (const json& x : v) {
    if (!x.is_number_integer() || x.get<int64_t>() < min || x.get<int64_t>() > max) return false;
  }
  return true;
}

struct Point16 {
  int16_t x = 0;
  int16_t y = 0;
};

// [x, y] as 16-bit numbers, or nothing.
[[nodiscard]] inline std::optional<Point16> PointFrom(const json& v) {
  if (!Numbers(v, 2)) return std::nullopt;
  return Point16{v[0].get<int16_t>(), v[1].get<int16_t>()};
}

// [left, top, right, bottom] as 16-bit numbers, or nothing.
[[nodiscard]] inline std::optional<Rect16> RectFrom(const json& v) {
  if (!Numbers(v, 4)) return std::nullopt;
  return Rect16{v[0].get<int16_t>(), v[1].get<int16_t>(), v[2].get<int16_t>(), v[3].get<int16_t>()};
}

// The bytes that text spells as pairs of hexadecimal digits, or nothing when it is not that.
[[nodiscard]] inline std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

// Everything the sections share while one archive is built.
struct BuildContext {
  std::filesystem::path baseDir;  // manifest paths are relative to the manifest's folder
  std::filesystem::path outDir;   // the folder of the archive being written
  varrok::ArchiveWriter writer;
  std::map<uint16_t, varrok::Palette> palettes;  // the tPALs built so far, for "palette"
  // Sizes of the tBMPs built so far, so items can be placed by their corner alone.
  std::map<uint16_t, std::pair<uint32_t, uint32_t>> bitmapSizes;
  // Placements of the animations built so far, so anim items can take their rect from them.
  std::map<uint16_t, varrok::Rect16> animationPlacements;
  // Movies whose chunk offsets still point into their source file: where its mdat atom began,
  // and the writer's handle of its media data when that is too large for a resource of its own.
  struct PendingMovie {
    uint16_t id = 0;
    uint64_t sourceMdatOffset = 0;
    std::optional<size_t> looseData;
  };
  std::vector<PendingMovie> movies;
  std::string error;
};

// One object of a section, with the place it is reported under ("bitmaps[2] (id 130)").
class Entry {
 public:
  Entry(const json& object, std::string where, BuildContext& context)
      : object_(object), where_(std::move(where)), context_(context) {}

  bool Fail(const std::string& message) {
    context_.error = where_ + ": " + message;
    return false;
  }

  // Every key must be one of allowed: a misspelt key is an error, not silently ignored.
  [[nodiscard]] bool CheckKeys(std::initializer_list<std::string_view> allowed) {
    if (!object_.is_object()) return Fail("must be an object");
    for (const auto& [key, value] : object_.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        return Fail("unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  [[nodiscard]] bool Has(const char* key) const { return object_.contains(key); }

  [[nodiscard]] std::optional<uint32_t> Unsigned(const char* key, uint32_t max,
                                                 std::optional<uint32_t> fallback) {
    if (!Has(key)) {
      if (!fallback) Fail(std::string("needs \"") + key + "\"");
      return fallback;
    }
    const json& value = object_.at(key);
    if (!value.is_number_unsigned() || value.get<uint64_t>() > max) {
      Fail(std::string("\"") + key + "\" must be a whole number from 0 to " + std::to_string(max));
      return std::nullopt;
    }
    return static_cast<uint32_t>(value.get<uint64_t>());
  }

  [[nodiscard]] std::optional<int32_t> Signed(const char* key, int32_t min, int32_t max,
                                              std::optional<int32_t> fallback) {
    if (!Has(key)) {
      if (!fallback) Fail(std::string("needs \"") + key + "\"");
      return fallback;
    }
    const json& value = object_.at(key);
    if (!value.is_number_integer() || value.get<int64_t>() < min || value.get<int64_t>() > max) {
      Fail(std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) +
           " to " + std::to_string(max));
      return std::nullopt;
    }
    return static_cast<int32_t>(value.get<int64_t>());
  }

  [[nodiscard]] std::optional<std::string> Text(const char* key,
                                                std::optional<std::string> fallback) {
    if (!Has(key)) {
      if (!fallback) Fail(std::string("needs \"") + key + "\"");
      return fallback;
    }
    const json& value = object_.at(key);
    if (!value.is_string()) {
      Fail(std::string("\"") + key + "\" must be text");
      return std::nullopt;
    }
    return value.get<std::string>();
  }

  [[nodiscard]] std::optional<bool> Flag(const char* key, bool fallback) {
    if (!Has(key)) return fallback;
    const json& value = object_.at(key);
    if (!value.is_boolean()) {
      Fail(std::string("\"") + key + "\" must be true or false");
      return std::nullopt;
    }
    return value.get<bool>();
  }

  // The rect a key holds as [left, top, right, bottom].
  [[nodiscard]] std::optional<Rect16> Rect(const char* key) {
    if (!Has(key)) {
      Fail(std::string("needs \"") + key + "\"");
      return std::nullopt;
    }
    std::optional<Rect16> rect = RectFrom(object_.at(key));
    if (!rect) Fail(std::string("\"") + key + "\" must be [left, top, right, bottom]");
    return rect;
  }

  // The file a key names, relative to the manifest.
  [[nodiscard]] std::optional<std::string> Path(const char* key) {
    std::optional<std::string> relative = Text(key, std::nullopt);
    if (!relative) return std::nullopt;
    return port::Utf8FromPath(context_.baseDir / port::PathFromUtf8(*relative));
  }

  const json& At(const char* key) const { return object_.at(key); }
  const std::string& WhereText() const { return where_; }
  BuildContext& Context() { return context_; }

  // Adds the resource, refusing a second one of the same type and id.
  [[nodiscard]] bool Add(uint32_t type, uint16_t id, std::vector<uint8_t> data) {
    if (context_.writer.Contains(type, id)) {
      return Fail("a second " + varrok::Archive::TagToText(type) + " " + std::to_string(id));
    }
    std::optional<std::string> name = Text("name", std::string());
    std::optional<uint32_t> flags = Unsigned("flags", 0xFF, 0);
    if (!name || !flags) return false;
    context_.writer.Add(type, id, std::move(data), *name, static_cast<uint8_t>(*flags));
    return true;
  }

 private:
  const json& object_;
  std::string where_;
  BuildContext& context_;
};

// "bitmaps[2] (id 130)": where an entry is reported.
inline std::string Where(std::string_view section, size_t index, const json& object) {
  std::string where = std::string(section) + "[" + std::to_string(index) + "]";
  if (object.is_object() && object.contains("id") && object["id"].is_number()) {
    where += " (id " + object["id"].dump() + ")";
  }
  return where;
}

}  // namespace varrok::build
