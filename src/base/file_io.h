#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// Paths are UTF-8 text inside the program; these convert at the file-system boundary so that
// folders with non-ASCII names work wherever the system's own form differs.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// Opens a file for binary reading. False for a folder, which the standard library throws on
// when a stream reads it; pipes and devices open.
[[nodiscard]] bool OpenForReading(const std::filesystem::path& path, std::ifstream& in);

// The whole file, or nothing when it cannot be opened or read.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path);
[[nodiscard]] std::optional<std::string> ReadTextFile(const std::filesystem::path& path);

// Writes (truncating) the bytes; false when the file cannot be written completely.
[[nodiscard]] bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
[[nodiscard]] bool WriteTextFile(const std::filesystem::path& path, std::string_view text);

// Joins two path pieces with "/" unless the first is empty or already ends in a separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// folder/piece when it exists with exactly that spelling; otherwise the first entry of the
// folder, in listing order, whose name equals piece under ASCII case folding; otherwise empty.
// The disc's file names are matched without regard to case; the result always spells the name
// as it is on disk (on Windows too, where the spelling asked for would open it as well).
std::string FindPathNoCase(std::string_view folder, std::string_view piece);

}  // namespace port
