#pragma once

#include <cstdint>

namespace bk {

// The screen the book's world is shown on: its pictures, view and hit tests are laid out for it.
// A header of its own so that the frame compositor can use it without the engine.
inline constexpr int32_t kScreenWidth = 640;
inline constexpr int32_t kScreenHeight = 480;

}  // namespace bk
