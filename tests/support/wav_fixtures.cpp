/*
 * Test fixtures that make audio input files. WavBytes lays out a canonical 44-byte-header PCM WAV
 * in memory, WriteBytes saves any bytes to disk and creates the parent folders first, and RunSox
 * runs the sox tool with the given arguments and prints its error text when it fails.
 */
#include "support/wav_fixtures.h"

#include <cstdio>
#include <fstream>

#include "base/bytes.h"
#include "support/process.h"

namespace testing_support {

std::vector<uint8_t> WavBytes(const WavFormat& format, const std::vector<int16_t>& samples) {
  const uint32_t bytesPerSample = format.bits / 8;
  const auto dataSize = static_cast<uint32_t>(samples.size() * bytesPerSample);
  port::ByteWriter w;
  w.Text("RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // sample data.
  w.U32LE(dataSize + 36);
  w.Text("WAVE");
  w.Text("fmt ");
  w.U32LE(16);
  w.U16LE(1);
  w.U16LE(format.channels);
  w.U32LE(format.rate);
  w.U32LE(format.rate * format.channels * bytesPerSample);
  w.U16LE(static_cast<uint16_t>(format.channels * bytesPerSample));
  w.U16LE(format.bits);
  w.Text("data");
  w.U32LE(dataSize);
  for (int16_t s : samples) {
    if (format.bits == 8) {
      // The arithmetic shift keeps the high byte, and adding 128 maps -32768 to 0 and 32767 to
      // 255.
      w.U8(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      w.U16LE(static_cast<uint16_t>(s));
    }
  }
  return w.Take();
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool RunSox(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SOX_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = RunProcess(argv);
  if (r.exitCode != 0) std::fprintf(stderr, "sox: %s\n", r.err.c_str());
  return r.exitCode == 0;
}

}  // namespace testing_support
