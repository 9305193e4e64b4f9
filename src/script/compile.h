#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/code_module.h"

namespace bk {

// Tokenizes script text: appends its tokens and a closing end token to the module's code, adds
// every name and string literal as a new string-table entry, and returns the offset at which
// the new tokens start. Never fails; characters that mean nothing are skipped and "//" ends
// the text.
size_t Compile(CodeModule& module, std::string_view text);

// The name script text gives general built-in `number`, or empty for the built-ins that page
// code reaches only by number.
std::string_view BuiltinName(uint8_t number);

// A name the book tools let authors write for a built-in or command that script text cannot
// name: its token (0x4D general built-in, 0x4E item command, 0x4F notification command) and its
// number. The name must be lower case.
struct CommandName {
  std::string_view name;
  uint8_t token;
  uint8_t number;
};

// Compile that also knows `extraNames` (after the built-in names). Only the book tools use it;
// the game compiles script text with the fixed names alone.
size_t Compile(CodeModule& module, std::string_view text, std::span<const CommandName> extraNames);

}  // namespace bk
