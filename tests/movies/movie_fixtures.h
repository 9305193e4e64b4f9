#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Real movies made by Debian's ffmpeg, kept in the test binary's folder so that every test
// process of one build shares them (ctest runs each case as its own process).
namespace movie_fixtures {

// The movie ffmpeg writes from these arguments (input and codec options, no output name);
// made on first use, then reused. Fails the test (and returns empty) when ffmpeg fails.
std::string Movie(const std::string& name, const std::vector<std::string>& args);

// The library's own decode of every frame of a movie as BGRA, point-sampled like ours.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& movie, int width, int height);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace movie_fixtures
