#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace port {

// The engine configuration file in the disc's PROGRAM folder; only its rate-translation
// section is read.
inline constexpr std::string_view kEngineSettingsName = "varrok.w32";
inline constexpr std::string_view kRateTranslationSection = "[audio.waveratetranslations]";

// Sample rate written in a WAV file -> rate its data is taken to be recorded at.
using RateTable = std::map<int32_t, int32_t>;

struct RateTranslation {
  int32_t from = 0;
  int32_t to = 0;
  bool operator==(const RateTranslation&) const = default;
};

// The accepted lines of the rate-translation section, in file order (a later line for the
// same rate replaces an earlier one when they go into a RateTable). Lines end at LF and lose
// trailing CR, blanks and tabs; empty lines and ";" lines are skipped; a "[" line names the
// current section (lower-cased, brackets included). Inside the section a line needs an "=";
// both sides read like C atoi, and a side below 1 (or beyond 32 bits) drops the line.
std::vector<RateTranslation> ParseRateTranslations(std::string_view text);

}  // namespace port
