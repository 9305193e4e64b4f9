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

// The movie with the depth of its first track's first sample description replaced, written
// beside it on first use. Fails the test (and returns empty) when it has no such description.
std::string WithDepth(const std::string& movie, uint16_t depth);

// The library's own decode of every frame of a movie as BGRA, point-sampled like ours.
std::vector<std::vector<uint8_t>> ReferenceFrames(const std::string& movie, int width, int height);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// ffmpeg input arguments for its test pattern at ten frames a second.
std::vector<std::string> TestSource(const char* size, const char* duration = "0.6");
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b);

// A 320x240 pattern background and a 100x80 green overlay with a red box, as two video tracks
// of three frames; the background and overlay movies alone are BackgroundMovie / OverlayMovie.
std::string BackgroundMovie();
std::string OverlayMovie();
std::string TwoTrackMovie();
// The two-track movie with its second track placed at (200, 150) on the given layer,
// transparent with a key colour two steps off its green in red and green.
std::vector<uint8_t> PlaceOverlay(const std::string& movie, int16_t layer);

// The three pictures (BGRA) that PlaceOverlay's movie should show, composed from the library's
// own decode of the background and overlay movies: the overlay's pixels away from the key
// colour drawn over the background when its layer is in front. `keyed` gets, per picture, how
// many overlay pixels the key colour left out.
std::vector<std::vector<uint8_t>> ComposedOverlayFrames(int16_t layer,
                                                        std::vector<size_t>* keyed = nullptr);

}  // namespace movie_fixtures
