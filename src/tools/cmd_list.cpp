/*
 * Lists every entry of an archive's index, either as a fixed-width table or, with --json, as a
 * pretty-printed JSON array of the same fields.
 */
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string_view>

#include "base/print.h"
#include "formats/archive.h"
#include "tools/commands.h"
#include "tools/tool_util.h"

int CmdList(std::span<char*> args) {
  bool json = false;
  std::string_view path;
  // --json and the path may come in any order. A second path clears the path, so the usage message
  // is shown and 2 is returned.
  for (std::string_view arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (path.empty()) {
      path = arg;
    } else {
      path = {};
      break;
    }
  }
  if (path.empty()) {
    port::PrintTo(stderr, "usage: vrk list [--json] ARCHIVE\n");
    return 2;
  }
  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(path);
  if (!archive) return 1;

  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Entries come in the index's own iteration order, the same order the table uses.
    for (const auto& [key, entry] : archive->Index()) {
      list.push_back({{"type", varrok::Archive::TagToText(entry.type)},
                      {"id", entry.id},
                      {"name", entry.name},
                      {"offset", entry.offset},
                      {"size", entry.size},
                      {"flags", entry.flags}});
    }
    // Names on old discs are not always UTF-8; such bytes become U+FFFD rather than an error.
    port::Print("%s\n",
                list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return 0;
  }
  port::Print("type     id     offset    size  flags  name\n");
  for (const auto& [key, entry] : archive->Index()) {
    port::Print("%-4s %6u %10u %7u   0x%02x  %s\n", varrok::Archive::TagToText(entry.type).c_str(),
                entry.id, entry.offset, entry.size, entry.flags, entry.name.c_str());
  }
  return 0;
}
