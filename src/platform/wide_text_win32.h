#pragma once

#include <string>
#include <string_view>

namespace port {

// The program keeps paths as UTF-8; every Windows file call takes UTF-16. A conversion that
// meets invalid input gives an empty result, so a broken name never reaches a file call as
// some other, valid one.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace port
