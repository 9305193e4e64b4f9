// The mixer's step as the device's callback runs it: 1024 stereo frames from 1, 8 and 32
// voices, timed per output sample ("per_sample", CPU time). One step must fill 46.4 ms of sound;
// the goal of 5 % of that for 32 voices is 1134 ns per output sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio.h"
#include "audio/mix.h"

namespace {

constexpr size_t kOutputSamples = port::Audio::kFrames * port::Audio::kChannels;
constexpr double kCallbackSeconds = static_cast<double>(port::Audio::kFrames) / port::Audio::kRate;

// Clips of a few seconds with different lengths, so voices end and wrap at different places.
std::vector<std::shared_ptr<const port::AudioClip>> Clips() {
  std::vector<std::shared_ptr<const port::AudioClip>> clips;
  uint32_t noise = 12345;
  for (int c = 0; c < 4; ++c) {
    auto clip = std::make_shared<port::AudioClip>();
    clip->samples.resize(static_cast<size_t>(port::Audio::kRate) * 2 * (3 + c) + 2 * 17 * c);
    for (int16_t& s : clip->samples) {
      noise = noise * 1103515245 + 12345;
      s = static_cast<int16_t>(noise >> 16);
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

void BM_MixStep(benchmark::State& state) {
  const auto clips = Clips();
  const int voiceCount = static_cast<int>(state.range(0));
  port::VoiceTable voices;
  auto fill = [&] {
    voices.clear();
    for (int v = 0; v < voiceCount; ++v) {
      const auto& clip = clips[static_cast<size_t>(v) % clips.size()];
      // Every other voice loops; the others start at staggered places and are refilled when
      // the table runs dry, so the count stays what the run says.
      voices[v + 1] = {clip, static_cast<uint64_t>(v) * 4096 % clip->samples.size(), v % 2 == 0,
                       false};
    }
  };
  fill();
  std::vector<int16_t> out(kOutputSamples);
  std::vector<int32_t> scratch(kOutputSamples);
  const float gain = port::MixGain(0.9f, 0.8f);
  for (auto _ : state) {
    port::MixVoices(voices, gain, out, scratch);
    benchmark::DoNotOptimize(out.data());
    if (static_cast<int>(voices.size()) != voiceCount) {
      state.PauseTiming();
      fill();
      state.ResumeTiming();
    }
  }
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kOutputSamples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixStep)->Arg(1)->Arg(8)->Arg(32);

}  // namespace
