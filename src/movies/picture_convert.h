#pragma once

#include <cstdint>

#include "movies/libav_ptr.h"

namespace qtshim {

// Converts a decoded frame into a BGRA buffer of width x height (pitch width * 4) with point
// sampling and exact colour rounding; the scaler is cached in `scaler` between calls. False
// when no scaler can be made for the frame.
[[nodiscard]] bool ConvertToBgra(const AVFrame& frame, port::SwsContextPtr& scaler, uint8_t* dst,
                                 int width, int height);

}  // namespace qtshim
