/*
 * Checks ParseRateTranslations on settings text: section names match in any case and only as a
 * whole line, and values are read as leading digits. Pairs below 1 or beyond 32 bits are dropped,
 * and repeated pairs stay in file order.
 */
#include "audio/rate_translations.h"

#include <gtest/gtest.h>

namespace port {
namespace {

TEST(RateTranslations, Lines) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<RateTranslation> want;
  } cases[] = {
      {"Plain", "[audio.waveratetranslations]\n11025=11127\n", {{11025, 11127}}},
      {"SectionAnyCaseTrailingBlanks",
       "[Audio.WaveRateTranslations] \r\n 22050 = 22254 \t\r\n",
       {{22050, 22254}}},
      {"AtoiStopsAtOtherCharacters",
       "[audio.waveratetranslations]\n8000Hz=+8012.5x\n",
       {{8000, 8012}}},
      {"OtherSectionIgnored", "[audio.other]\n11025=1\n[audio]\n5=6\n", {}},
      {"BeforeAnySection", "11025=11127\n", {}},
      {"NoEquals", "[audio.waveratetranslations]\n11025 11127\n", {}},
      {"BelowOne", "[audio.waveratetranslations]\n0=5\n5=0\n-5=5\nabc=5\n=5\n5=\n", {}},
      {"Comment", "[audio.waveratetranslations]\n;11025=1\n", {}},
      {"BeyondThirtyTwoBits", "[audio.waveratetranslations]\n99999999999=5\n5=4294967297\n", {}},
      {"BracketInsideSectionLineIsWholeLine",
       "[audio.waveratetranslations] ; note\n1=2\n[audio.waveratetranslations]\n3=4",
       {{3, 4}}},
      {"LaterLinesKeptInOrder", "[audio.waveratetranslations]\n1=2\n1=3\n", {{1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRateTranslations(c.text), c.want) << c.name;
  }
}

TEST(RateTranslations, EmbeddedNulIsJustAByte) {
  // "7=" reads as 7 = 0 and is dropped; "9\0" reads as 9.
  static constexpr char kText[] =
      "[audio.waveratetranslations]\n7=\0"
      "8\n9\0=10\n\xff\xfe=\x80\n";
  // sizeof kText - 1 drops only the terminating NUL, so the NULs inside the text reach the parser;
  // building the string from the pointer alone would stop at the first one.
  std::string text(kText, sizeof kText - 1);
  EXPECT_EQ(ParseRateTranslations(text), (std::vector<RateTranslation>{{9, 10}}));
}

}  // namespace
}  // namespace port
