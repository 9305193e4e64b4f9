// Archive opening and bitmap decoding. The decoders are also reported against memcpy of the
// decoded bytes ("vs_memcpy": how many memcpy's of the picture one decode costs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/archive.h"
#include "formats/bitmap.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"

namespace {

// One byte per pixel, so a picture is 307,200 bytes.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// A game-like picture: flat sky, dithered gradients, a noisy textured ground.
std::vector<uint8_t> Picture() {
  // A fixed seed keeps the ground noise, and with it the encoded sizes, the same on every run.
  std::mt19937 random(42);
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t v = 0;
      if (y < 160) {
        v = static_cast<uint8_t>(16 + y / 20);
      } else if (y < 320) {
        // Blocks 40 pixels wide plus a checkerboard bit, kept within 24 values: at x = 45, y = 200
        // the block is 1 and (45 ^ 200) & 1 is 1, giving 64 + 2 = 66.
        v = static_cast<uint8_t>(64 + (x / 40 + ((x ^ y) & 1)) % 24);
      } else {
        v = static_cast<uint8_t>(128 + random() % 8);
      }
      pixels[size_t{y} * kWidth + x] = v;
    }
  }
  return pixels;
}

// Averages 2,000 copies measured outside the benchmark framework, giving the seconds per copy that
// serve as the divisor for vs_memcpy.
double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes);
  constexpr int kRounds = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void DecodeBenchmark(benchmark::State& state, const varrok::BitmapEncoding& encoding) {
  const std::vector<uint8_t> pixels = Picture();
  const std::vector<uint8_t> resource = *varrok::EncodeBitmap(kWidth, kHeight, pixels, encoding);
  const double memcpySeconds = MemcpySeconds(pixels.size());
  // Timed with its own clock around the whole loop, so the ratio uses wall time per decode. For
  // example, 2 ms per decode against 0.05 ms per copy reports 40.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    varrok::Bitmap bitmap = varrok::DecodeBitmap(resource);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Counts the decoded pixel bytes; the encoded size appears separately as resource_bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
  state.counters["resource_bytes"] = static_cast<double>(resource.size());
  state.counters["vs_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpySeconds;
}

void BM_DecodeRle8(benchmark::State& state) {
  // Every decode benchmark uses the same picture and differs only in the encoding passed here.
  DecodeBenchmark(state, {varrok::BitmapDrawMode::Rle8, false, 0, 0});
}
BENCHMARK(BM_DecodeRle8);

void BM_DecodeRawLz(benchmark::State& state) {
  DecodeBenchmark(state, {varrok::BitmapDrawMode::Raw, true, 4096, 0});
}
BENCHMARK(BM_DecodeRawLz);

void BM_DecodeRle8Lz(benchmark::State& state) {
  DecodeBenchmark(state, {varrok::BitmapDrawMode::Rle8, true, 1024, 0});
}
BENCHMARK(BM_DecodeRle8Lz);

void BM_MemcpyPicture(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{kWidth} * kHeight, 1);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_MemcpyPicture);

void BM_OpenArchive20000(benchmark::State& state) {
  // The process id in the name keeps runs in different processes from writing to the same file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("formats_bench_" + std::to_string(::getpid()) + ".vrk");
  varrok::ArchiveWriter writer;
  for (uint32_t i = 0; i < 20000; ++i) {
    // Two types of 10,000 resources, a name on every hundredth. Resource data repeats, as the
    // file table cannot hold 20,000 distinct entries.
    const uint32_t type = i % 2 == 0 ? varrok::kTagBitmap : varrok::kTagScript;
    std::vector<uint8_t> data(16, static_cast<uint8_t>(i % 251));
    // Even i becomes a bitmap and odd i a script, each with id i / 2, so each type gets ids 0 to
    // 9,999 without repeats. Every hundredth entry is named, for example "n200".
    writer.Add(type, static_cast<uint16_t>(i / 2), std::move(data),
               i % 100 == 0 ? "n" + std::to_string(i) : std::string());
  }
  std::string error;
  if (!writer.WriteFile(path.string(), &error)) {
    // The skip happens before the loop, so no timed iterations run and there is no file to remove.
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // Each iteration opens a fresh Archive, so every timed pass reads the whole index again.
    varrok::Archive archive;
    if (!archive.Open(path.string(), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(archive.Index().size());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenArchive20000)->Unit(benchmark::kMillisecond);

}  // namespace
