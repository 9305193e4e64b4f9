/*
 * Reads, edits and writes the game's INI settings file. ParseIni and ReadIni turn text into a
 * section-to-key-to-value map, which IniValue and ReadVolume read. IniLine formats one key so that
 * ParseIni reads it back unchanged. SetIniValue edits one key inside the raw text, and
 * StoreSettings chains it over several keys before a single SaveSafely write. SaveSettings instead
 * rebuilds the whole file from the volume plus the Display, Data and Window sections it carries
 * over.
 */
#include "shell/settings.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/file_io.h"
#include "base/print.h"
#include "base/text.h"
#include "platform/safe_save.h"

namespace port {

IniMap ParseIni(std::string_view text) {
  IniMap ini;
  std::string section;
  size_t start = 0;
  // A last line without a newline is still read, because end falls back to the text's size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(text.substr(start, end - start));
    start = end + 1;

    // Keys that appear before any header go into the section named by the empty string.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // The name inside the brackets is not trimmed, so "[ Volume ]" names the section " Volume ".
      section = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    // A line that is neither a header, a comment nor key=value is ignored.
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    // For example, `name="a b";` loses the ';' here and its quotes just below, reading as a b.
    if (!value.empty() && value.back() == ';') {
      value = TrimBlanks(value.substr(0, value.size() - 1));
    }
    // Requiring more than one character keeps a lone double quote as the value.
    if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // A later duplicate key overwrites an earlier one, and repeated sections merge into one entry.
    ini[section][std::string(key)] = std::string(value);
  }
  return ini;
}

IniMap ReadIni(std::string_view path) {
  auto text = ReadTextFile(PathFromUtf8(path));
  return text ? ParseIni(*text) : IniMap{};
}

std::string IniValue(const IniMap& ini, std::string_view section, std::string_view key) {
  auto s = ini.find(std::string(section));
  if (s == ini.end()) return {};
  auto k = s->second.find(std::string(key));
  return k == s->second.end() ? std::string() : k->second;
}

VolumeSettings ReadVolume(const IniMap& ini) {
  VolumeSettings volume;
  auto section = ini.find("Volume");
  if (section == ini.end()) return volume;
  if (auto level = section->second.find("level"); level != section->second.end()) {
    // The number is clamped: 15 becomes 10, and -3 becomes 0.
    if (auto n = ParseLeadingInt32(level->second)) volume.level = std::clamp(*n, 0, 10);
  }
  if (auto mute = section->second.find("mute"); mute != section->second.end()) {
    // "true" or "yes" do not mute; only "1" does.
    volume.muted = mute->second == "1";
  }
  return volume;
}

std::optional<std::string> IniLine(std::string_view key, std::string_view value) {
  // ParseIni splits on '\n' and trims CR, so such a value could never be read back.
  if (value.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  // An empty value counts as plain and is written as "key=;", which ParseIni reads back as empty
  // text.
  bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == '_';
  });
  std::string line(key);
  line += '=';
  if (plain) {
    line += value;
  } else {
    // Quotes keep a value such as "a;" intact: it is written as "a;" in quotes followed by ';',
    // and ParseIni strips the outer ';' and then the quotes.
    line += '"';
    line += value;
    line += '"';
  }
  line += ';';
  return line;
}

std::optional<std::string> SetIniValue(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value) {
  auto newLine = IniLine(key, value);
  if (!newLine) return std::nullopt;
  struct Line {
    std::string_view raw;  // without its line end
    bool header = false;
  };
  // raw keeps each line's own blanks and CR, so lines that are not touched are written back byte
  // for byte.
  std::vector<Line> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({text.substr(start, end - start)});
    start = end + 1;
  }
  std::string current;
  std::optional<size_t> keyLine;
  std::optional<size_t> sectionEnd;  // where a new key line would go
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimBlanks(lines[i].raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = std::string(line.substr(1, line.size() - 2));
      // sectionEnd first points just below the header, so a section with only a header gets the
      // new key right under it.
      if (current == section) sectionEnd = i + 1;
      continue;
    }
    if (current != section) continue;
    // Only non-blank lines move sectionEnd, so a new key goes before any blank lines that close
    // the section.
    if (!line.empty()) sectionEnd = i + 1;
    if (line.empty() || line.front() == ';') continue;
    size_t eq = line.find('=');
    // Each match overwrites keyLine, so the last occurrence, even in a repeated section, is the
    // one replaced.
    if (eq != std::string_view::npos && TrimBlanks(line.substr(0, eq)) == key) keyLine = i;
  }
  std::string out;
  auto append = [&out](std::string_view line) {
    out += line;
    out += '\n';
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (keyLine == i) {
      append(*newLine);
      continue;
    }
    append(lines[i].raw);
    // For example, "[Display]" alone followed by a blank line, with no key present, gives
    // "[Display]", the new line, and then the blank line.
    if (!keyLine && sectionEnd == i + 1) append(*newLine);
  }
  // Neither the key nor the section exists, so the section is added at the end with its one line.
  if (!keyLine && !sectionEnd) {
    append("[" + std::string(section) + "]");
    append(*newLine);
  }
  return out;
}

bool StoreSettings(std::string_view userDir, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  std::string path = SettingsPath(userDir);
  // A missing or unreadable file starts from empty text, and each key then builds up the section
  // from nothing.
  std::string text = ReadTextFile(PathFromUtf8(path)).value_or(std::string());
  for (const auto& [key, value] : values) {
    auto changed = SetIniValue(text, section, key, value);
    // This stops before anything is written, so the file stays as it was. Later entries for the
    // same key win.
    if (!changed) {
      Print("settings: cannot store %s in %s: it spans lines\n", key.c_str(), path.c_str());
      return false;
    }
    text = std::move(*changed);
  }
  DiskSaveSteps disk;
  if (!SaveSafely(path, text, disk)) {
    Print("settings: cannot save %s: %s\n", path.c_str(), disk.FirstError().c_str());
    return false;
  }
  return true;
}

std::string SettingsPath(std::string_view userDir) {
  return std::string(userDir) + "/settings.ini";
}

void SaveSettings(std::string_view userDir, const VolumeSettings& volume) {
  std::error_code ec;
  // Creating the "saves" folder also creates the user folder, so the settings file's folder exists
  // before the save.
  std::filesystem::create_directories(PathFromUtf8(JoinPath(userDir, "saves")), ec);
  std::string path = SettingsPath(userDir);
  // The old file is read only for the lines carried over; any section other than Volume, Display,
  // Data and Window is not written again.
  IniMap old = ReadIni(path);

  std::string text = "[Volume]\n";
  text += "level=" + std::to_string(volume.level) + ";\n";
  text += std::string("mute=") + (volume.muted ? "1" : "0") + ";\n";
  text += "[Display]\n";
  // Display lines are the user's own edits: carried over as they were.
  auto oldDisplay = [&old](const char* key) -> std::optional<std::string> {
    auto section = old.find("Display");
    if (section == old.end()) return std::nullopt;
    auto value = section->second.find(key);
    if (value == section->second.end()) return std::nullopt;
    return value->second;
  };
  // With no mode kept, "fullscreen" is written.
  text += "mode=" + oldDisplay("mode").value_or("fullscreen") + ";\n";
  if (auto renderer = oldDisplay("renderer")) text += "renderer=" + *renderer + ";\n";
  if (auto scaling = oldDisplay("scaling")) text += "scaling=" + *scaling + ";\n";
  // The program's own memory (the data folder, the window's place) outlives a volume change.
  for (std::string_view kept : {kDataSection, kWindowSection}) {
    auto section = old.find(std::string(kept));
    if (section == old.end()) continue;
    text += "[" + section->first + "]\n";
    for (const auto& [key, value] : section->second) {
      // Going through IniLine quotes any value that is not plain, so ParseIni reads it back
      // exactly.
      if (auto line = IniLine(key, value)) text += *line + "\n";
    }
  }
  // Never written in place, so a crash mid-write cannot cost the player the display lines
  // edited by hand. A failure is only logged: the volume is still in effect for this run.
  DiskSaveSteps disk;
  if (!SaveSafely(path, text, disk)) {
    Print("settings: cannot save %s: %s\n", path.c_str(), disk.FirstError().c_str());
  }
}

}  // namespace port
