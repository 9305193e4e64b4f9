/*
 * Mixes the playing voices into 16-bit output and removes the voices that have ended. MixVoices
 * fills the output in chunks the size of the scratch span: it sums each voice into 32-bit
 * accumulators, then scales and clamps the sums. It only marks voices as ended. RemoveEndedVoices,
 * called later from the main thread, erases them from the table, so the mixing step itself never
 * frees anything.
 */
#include "audio/mix.h"

#include <algorithm>
#include <cmath>

namespace port {
namespace {

// Adds count samples from src into acc; kept as a plain loop the compiler vectorises.
void AddRun(int32_t* acc, const int16_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i)
    acc[i] += src[i];
}

}  // namespace

void MixVoices(VoiceTable& voices, float gain, std::span<int16_t> out, std::span<int32_t> scratch) {
  // An empty scratch span would give chunks of zero values and the loop would never advance, so
  // the output is left untouched instead.
  if (scratch.empty()) return;
  for (size_t done = 0; done < out.size();) {
    // Chunks are the scratch size or what is left of the output. For example, 2048 output samples
    // with 1024 accumulators take two passes, each with fresh zeroed sums.
    const size_t n = std::min(scratch.size(), out.size() - done);
    int32_t* acc = scratch.data();
    std::fill(acc, acc + n, 0);

    for (auto& [id, voice] : voices) {
      if (voice.ended) continue;
      const std::vector<int16_t>* samples = voice.clip ? &voice.clip->samples : nullptr;
      const uint64_t size = samples ? samples->size() : 0;
      if (!voice.paused && size > 0) {
        const int16_t* data = samples->data();
        size_t i = 0;
        // Copies runs up to the clip's end. A looping voice resets to 0 and goes on filling the
        // same chunk, so the loop point leaves no gap.
        while (i < n) {
          if (voice.position >= size) {
            if (!voice.looping) break;
            voice.position = 0;
          }
          // A run is bounded both by the room left in this chunk and by the samples left in the
          // clip.
          size_t run = static_cast<size_t>(std::min<uint64_t>(n - i, size - voice.position));
          AddRun(acc + i, data + voice.position, run);
          voice.position += run;
          i += run;
        }
      }
      // An empty looping clip would never end; it has nothing to play either.
      if ((!voice.looping || size == 0) && voice.position >= size) voice.ended = true;
    }

    for (size_t i = 0; i < n; ++i) {
      // Truncates toward zero before clamping. For example, a sum of -3 at gain 0.5 gives -1, and
      // a sum of 40000 at gain 1 clamps to 32767.
      float v = std::trunc(static_cast<float>(acc[i]) * gain);
      out[done + i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    done += n;
  }
}

void RemoveEndedVoices(VoiceTable& voices) {
  // Erases every entry whose voice the mixing step marked ended, whether or not it was looping.
  std::erase_if(voices, [](const auto& entry) { return entry.second.ended; });
}

}  // namespace port
