#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace port {

// section -> key -> value; names are case-sensitive.
using IniMap = std::map<std::string, std::map<std::string, std::string>>;

// Reads an INI text: lines trimmed of blanks, tabs, CR and LF; ";" comments; "[section]";
// key=value with one trailing ";" and then one pair of surrounding double quotes removed.
IniMap ParseIni(std::string_view text);

// The file's content, or an empty map when it is missing or unreadable.
IniMap ReadIni(std::string_view path);

// A missing section or key reads as empty text.
std::string IniValue(const IniMap& ini, std::string_view section, std::string_view key);

struct VolumeSettings {
  int32_t level = 10;  // 0 to 10
  bool muted = false;
};

// Level and mute as read at start-up: an unparsable level keeps 10, any number is clamped to
// 0..10; only the exact value "1" mutes.
VolumeSettings ReadVolume(const IniMap& ini);

// The path of the settings file in the user folder.
std::string SettingsPath(std::string_view userDir);

// Rewrites the settings file with the volume lines and the kept display lines; creates the
// "saves" folder first. A failure leaves the old file whole and logs one line naming the file
// and the system's reason; the volume still holds for this run.
void SaveSettings(std::string_view userDir, const VolumeSettings& volume);

}  // namespace port
