#pragma once

#include <optional>
#include <string>

#include "prepare/sound_resource.h"

namespace port {

// Decodes the best audio stream of a movie file through FFmpeg into 16-bit interleaved
// samples: unsigned 8-bit as (b - 128) * 256, 16-bit as is, 32-bit by their high 16 bits,
// floating point clamped to -1..1 and scaled by 32767 with truncation (NaN as 0); any other
// sample format gives silence of the frame's length. Rate and channels come from the decoded
// frames. Nothing when the file has no decodable audio or no samples came out.
[[nodiscard]] std::optional<PcmSound> DecodeSoundtrack(const std::string& path);

}  // namespace port
