#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One line "key=value;", the value in double quotes unless it is plain letters, digits, ".",
// "-" or "_", so that ParseIni reads it back exactly. Nothing for a value with a line end.
[[nodiscard]] std::optional<std::string> IniLine(std::string_view key, std::string_view value);

// `text` with `key` of `section` set to `value`, every other line kept as it was: the key's
// last line in the section is replaced, else the line joins the end of the section, else the
// section is added at the end. Nothing when the value cannot be written (a line end).
[[nodiscard]] std::optional<std::string> SetIniValue(std::string_view text,
                                                     std::string_view section, std::string_view key,
                                                     std::string_view value);

// The sections the program writes for itself besides Volume and Display; the volume save
// carries them over.
inline constexpr std::string_view kDataSection = "Data";
inline constexpr std::string_view kWindowSection = "Window";

// Sets keys of one section of the settings file in the user folder, keeping everything else
// the file holds. A failure is logged with the file and the reason and returns false.
[[nodiscard]] bool StoreSettings(std::string_view userDir, std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& values);

// The path of the settings file in the user folder.
std::string SettingsPath(std::string_view userDir);

// Rewrites the settings file with the volume lines and the kept display lines; creates the
// "saves" folder first. A failure leaves the old file whole and logs one line naming the file
// and the system's reason; the volume still holds for this run.
void SaveSettings(std::string_view userDir, const VolumeSettings& volume);

}  // namespace port
