#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port {

// ASCII-only case rules: the disc's names and the script language fold only A-Z.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);

// Removes the bytes for which C isspace() is true (blank, tab, LF, VT, FF, CR) at both ends.
std::string_view TrimSpace(std::string_view text);
// Removes blanks, tabs, CR and LF at both ends (the rule of the settings and data files).
std::string_view TrimBlanks(std::string_view text);

// A signed decimal integer as strtol reads it in base 10: leading white space, an optional
// sign, at least one digit, any text after it. Nothing when there are no digits or the value
// does not fit in 32 bits.
[[nodiscard]] std::optional<int32_t> ParseLeadingInt32(std::string_view text);

}  // namespace port
