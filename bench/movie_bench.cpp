// Plays a whole movie through the movie player, decoding and converting every frame, once per
// iteration. The movie is the file named by TOT_BENCH_MOVIE (a 640x480 Cinepak movie for the
// comparison with the library's own command-line decoder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/file_io.h"
#include "formats/book_data.h"
#include "movies/movie_player.h"
#include "movies/quicktime.h"

namespace {

// The game's step.
constexpr double kStepSeconds = 1.0 / 60;

void BM_PlayWholeMovie(benchmark::State& state) {
  const char* path = std::getenv("TOT_BENCH_MOVIE");
  if (path == nullptr) {
    state.SkipWithError("set TOT_BENCH_MOVIE to a movie file");
    return;
  }
  varrok::MovieSource source;
  source.moviePath = path;
  source.entry.timeScale = qtshim::kTicksPerSecond;
  // The duration in ticks: the movie's own, read from its video track.
  const auto bytes = port::ReadFile(port::PathFromUtf8(path));
  const auto table = bytes ? qtshim::ReadTrackTable(*bytes, -1) : std::nullopt;
  if (!table) {
    state.SkipWithError("movie has no video track");
    return;
  }
  source.entry.duration = static_cast<uint32_t>(table->endTime);
  size_t pictures = 0;
  for (auto _ : state) {
    qtshim::MoviePlayer player;
    if (!player.Open(source)) {
      state.SkipWithError("movie does not open");
      return;
    }
    player.SetPlaying(true);
    int64_t lastTime = -1;
    while (player.Playing()) {
      if (auto image = player.CurrentFrame(); image && image->time != lastTime) {
        lastTime = image->time;
        benchmark::DoNotOptimize(image->pixels[0]);
        ++pictures;
      }
      player.Advance(kStepSeconds);
    }
  }
  state.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(BM_PlayWholeMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
