#pragma once

#include <cstddef>
#include <string_view>

#include "script/code_module.h"

namespace bk {

// Tokenizes script text: appends its tokens and a closing end token to the module's code, adds
// every name and string literal as a new string-table entry, and returns the offset at which
// the new tokens start. Never fails; characters that mean nothing are skipped and "//" ends
// the text.
size_t Compile(CodeModule& module, std::string_view text);

}  // namespace bk
