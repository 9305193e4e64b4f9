#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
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
  std::set<varrok::ResourceKey> used;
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
  bool CheckKeys(std::initializer_list<std::string_view> allowed) {
    if (!object_.is_object()) return Fail("must be an object");
    for (const auto& [key, value] : object_.items()) {
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        return Fail("unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  bool Has(const char* key) const { return object_.contains(key); }

  std::optional<uint32_t> Unsigned(const char* key, uint32_t max,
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

  std::optional<int32_t> Signed(const char* key, int32_t min, int32_t max,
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

  std::optional<std::string> Text(const char* key, std::optional<std::string> fallback) {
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

  std::optional<bool> Flag(const char* key, bool fallback) {
    if (!Has(key)) return fallback;
    const json& value = object_.at(key);
    if (!value.is_boolean()) {
      Fail(std::string("\"") + key + "\" must be true or false");
      return std::nullopt;
    }
    return value.get<bool>();
  }

  // The file a key names, relative to the manifest.
  std::optional<std::string> Path(const char* key) {
    std::optional<std::string> relative = Text(key, std::nullopt);
    if (!relative) return std::nullopt;
    return port::Utf8FromPath(context_.baseDir / port::PathFromUtf8(*relative));
  }

  const json& At(const char* key) const { return object_.at(key); }
  const json& Object() const { return object_; }
  const std::string& WhereText() const { return where_; }
  BuildContext& Context() { return context_; }

  // Adds the resource, refusing a second one of the same type and id.
  bool Add(uint32_t type, uint16_t id, std::vector<uint8_t> data) {
    if (!context_.used.insert(varrok::ResourceKey{type, id}).second) {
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
