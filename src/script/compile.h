#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/builtin_ids.h"
#include "script/code_module.h"

namespace bk {

// Tokenizes script text: appends its tokens and a closing end token to the module's code, adds
// every name and string literal as a new string-table entry, and returns the offset at which
// the new tokens start. Never fails; characters that mean nothing are skipped and "//" ends
// the text.
size_t Compile(CodeModule& module, std::string_view text);

// Compile that also knows `extraNames` (after the script-text names; the book tools pass
// ToolCommandNames()). The game compiles script text with the script-text names alone.
size_t Compile(CodeModule& module, std::string_view text, std::span<const CommandName> extraNames);

}  // namespace bk
