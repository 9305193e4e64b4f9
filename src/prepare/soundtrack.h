#pragma once

#include <string>

namespace port {

// Decodes the best audio stream of a movie file through FFmpeg into 16-bit interleaved
// samples and writes them as the canonical WAV file `wavPath`: unsigned 8-bit as
// (b - 128) * 256, 16-bit as is, 32-bit by their high 16 bits, floating point clamped to -1..1
// and scaled by 32767 with truncation (NaN as 0); any other sample format gives silence of the
// frame's length. Rate and channels come from the decoded frames. The samples go to the file
// as they are decoded, so a long soundtrack costs no more memory than a short one. False, with
// no file left at `wavPath`, when the movie has no decodable audio, no samples came out or the
// file cannot be written.
[[nodiscard]] bool WriteSoundtrack(const std::string& moviePath, const std::string& wavPath);

}  // namespace port
