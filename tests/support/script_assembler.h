#pragma once

#include <cstddef>
#include <string_view>

#include "script/code_module.h"

namespace testing_support {

// Compiles script text in which "#gN(...)", "#iN(...)" and "#nN(...)" call general built-in,
// item command and notification command N with an argument list (script text can name only
// the first twenty built-ins), and "#bXX" emits the raw byte XX. The tokens are appended to the
// module with a closing end token; returns the offset at which they start.
size_t Assemble(bk::CodeModule& module, std::string_view text);

}  // namespace testing_support
