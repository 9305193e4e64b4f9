// What the Windows services read from the system, checked on every build: text conversion,
// registry values, version resources, response headers and redirects.
#include "updater/win_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "updater/download.h"

namespace upd {
namespace {

// Lays each UTF-16 unit out low byte first, so 0x00FC becomes FC 00.
std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Each case must survive both directions unchanged; four UTF-8 bytes become a surrogate pair.
TEST(WideText, BothDirections) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"Ascii", "https://h/x?a=1", u"https://h/x?a=1"},
      {"TwoBytes", "Gr\xC3\xBC\xC3\x9F", u"Gr\u00FC\u00DF"},
      {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
      {"SurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"Empty", "", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.name;
  }
}

// Each byte that cannot start or continue a valid sequence becomes its own U+FFFD. So an overlong
// pair gives two, an encoded surrogate three, a cut-off sequence two, and a code point above
// U+10FFFF four.
TEST(WideText, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"StrayContinuation", "a\x80z", u"a\uFFFDz"},
      {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"CutAtTheEnd", "ok\xE2\x82", u"ok\uFFFD\uFFFD"},
      {"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.name;
  // An unpaired high or low surrogate becomes the three-byte UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf8FromUtf16(std::u16string{u'a', char16_t{0xD800}, u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf8FromUtf16(std::u16string{char16_t{0xDC00}}), "\xEF\xBF\xBD");
}

// Only kRegistryStringType is read. The byte count must be even and the text non-empty, with no
// inner NUL or lone surrogate, and at most kMaxRegistryValueBytes long counting one optional
// terminator. atLimit is exactly that many bytes; overLimit is two more.
TEST(RegistryValue, OnlyPlainStringsWithinTheLimit) {
  const uint32_t kExpandString = 2;
  const uint32_t kBinary = 3;
  const uint32_t kMultiString = 7;
  std::u16string atLimit(kMaxRegistryValueBytes / 2 - 1, u'a');
  atLimit += u'\0';
  std::u16string overLimit(kMaxRegistryValueBytes / 2, u'a');
  overLimit += u'\0';
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::optional<std::string> text;
  };
  std::vector<uint8_t> odd = Utf16Bytes(u"abc");
  odd.push_back('d');
  const Case cases[] = {
      {"PlainWithTerminator", kRegistryStringType,
       Utf16Bytes(std::u16string(u"https://h/u.ini\0", 16)), "https://h/u.ini"},
      {"WithoutTerminator", kRegistryStringType, Utf16Bytes(u"https://h/"), "https://h/"},
      {"NonAscii", kRegistryStringType, Utf16Bytes(u"https://h/\u00FC"), "https://h/\xC3\xBC"},
      {"ExactlyTheLimit", kRegistryStringType, Utf16Bytes(atLimit),
       std::string(kMaxRegistryValueBytes / 2 - 1, 'a')},
      {"OverTheLimit", kRegistryStringType, Utf16Bytes(overLimit), std::nullopt},
      {"ExpandableString", kExpandString, Utf16Bytes(u"%TEMP%\\x"), std::nullopt},
      {"MultiString", kMultiString, Utf16Bytes(std::u16string(u"a\0b\0\0", 5)), std::nullopt},
      {"Binary", kBinary, {1, 2, 3, 4}, std::nullopt},
      {"OddLength", kRegistryStringType, odd, std::nullopt},
      {"NulInside", kRegistryStringType, Utf16Bytes(std::u16string(u"https://a\0evil", 14)),
       std::nullopt},
      {"Empty", kRegistryStringType, {}, std::nullopt},
      {"OnlyTheTerminator", kRegistryStringType, {0, 0}, std::nullopt},
      {"LoneSurrogate", kRegistryStringType, Utf16Bytes(std::u16string{u'a', char16_t{0xD800}}),
       std::nullopt},
      {"ReplacementCharacterItself", kRegistryStringType, Utf16Bytes(u"a\uFFFD"), "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegistryText(c.type, c.bytes), c.text) << c.name;
}

TEST(VersionResource, FileVersionFromTheFixedPart) {
  // Writes four 32-bit little-endian fields, the signature, a fixed second value, then the high
  // and low halves of the file version. Fields that do not fit a short size are left out.
  auto info = [](uint32_t signature, uint32_t ms, uint32_t ls, size_t size) {
    std::vector<uint8_t> bytes(size);
    const uint32_t fields[] = {signature, 0x00010000, ms, ls};
    for (size_t i = 0; i < 4 && i * 4 + 4 <= size; ++i) {
      for (size_t b = 0; b < 4; ++b)
        bytes[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::array<uint32_t, 4>> parts;
  };
  // Each half holds two 16-bit parts, high first, so 0x00010002 and 0x00030004 give 1.2.3.4. 52
  // bytes is the shortest accepted record, and the signature with its bytes reversed is refused.
  const Case cases[] = {
      {"Usual", info(0xFEEF04BD, 0x00010002, 0x00030004, 52), std::array<uint32_t, 4>{1, 2, 3, 4}},
      {"LargestParts", info(0xFEEF04BD, 0xFFFFFFFF, 0xFFFF0000, 52),
       std::array<uint32_t, 4>{65535, 65535, 65535, 0}},
      {"LongerRecord", info(0xFEEF04BD, 0x00010001, 0x00010000, 64),
       std::array<uint32_t, 4>{1, 1, 1, 0}},
      {"OneByteShort", info(0xFEEF04BD, 0x00010002, 0x00030004, 51), std::nullopt},
      {"Empty", {}, std::nullopt},
      {"WrongSignature", info(0xBD04EFFE, 0x00010002, 0x00030004, 52), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Version> version = VersionFromFixedFileInfo(c.bytes);
    ASSERT_EQ(version.has_value(), c.parts.has_value()) << c.name;
    if (version) {
      EXPECT_EQ(version->parts, *c.parts) << c.name;
    }
  }
  // The game's version is compared as the flow compares any other.
  EXPECT_FALSE(ParseVersion("1.1.1.0") >
               *VersionFromFixedFileInfo(info(0xFEEF04BD, 0x00010001, 0x00010000, 52)));
  EXPECT_TRUE(ParseVersion("1.1.1.1") >
              *VersionFromFixedFileInfo(info(0xFEEF04BD, 0x00010001, 0x00010000, 52)));
}

// Only ASCII digits with optional surrounding spaces or tabs are accepted; signs, exponents,
// lists, fullwidth digits and values above UINT64_MAX give nothing.
TEST(Headers, ContentLength) {
  struct Case {
    const char* name;
    std::u16string text;
    std::optional<uint64_t> length;
  };
  const Case cases[] = {
      {"Zero", u"0", 0},
      {"Usual", u"1048576", 1048576},
      {"Blanks", u" \t42 ", 42},
      {"Largest", u"18446744073709551615", UINT64_MAX},
      {"Overflow", u"18446744073709551616", std::nullopt},
      {"Empty", u"", std::nullopt},
      {"OnlyBlanks", u"  ", std::nullopt},
      {"Negative", u"-1", std::nullopt},
      {"Plus", u"+5", std::nullopt},
      {"Exponent", u"1e3", std::nullopt},
      {"TwoNumbers", u"5, 5", std::nullopt},
      {"WideDigits", u"\uFF11", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseContentLength(c.text), c.length) << c.name;
}

TEST(Redirects, OnlyToHttps) {
  for (int status : {301, 302, 303, 307, 308})
    EXPECT_TRUE(IsRedirectStatus(status)) << status;
  for (int status : {200, 204, 300, 304, 305, 306, 404})
    EXPECT_FALSE(IsRedirectStatus(status)) << status;

  // Accepted targets come back as https with the port spelled out. An absolute path keeps the
  // original host and port, and a relative one replaces the last segment of /dl/update.ini. The
  // original query is never carried over, so an empty location gives /dl/.
  const UrlParts from = *SplitUrl("https://update.host:8443/dl/update.ini?x=1");
  struct Case {
    const char* name;
    const char* location;
    const char* target;  // nullptr: refused
  };
  // A scheme other than https, user information before the host, or a blank is refused.
  const Case cases[] = {
      {"Absolute", "https://cdn.host/a/setup.exe", "https://cdn.host:443/a/setup.exe"},
      {"AbsoluteWithPort", "HTTPS://cdn.host:444/b", "https://cdn.host:444/b"},
      {"SameHost", "/other.ini?y=2", "https://update.host:8443/other.ini?y=2"},
      {"BesideThePath", "next.ini", "https://update.host:8443/dl/next.ini"},
      {"SchemeRelative", "//mirror.host/u.ini", "https://mirror.host:443/u.ini"},
      {"PlainHttp", "http://update.host/update.ini", nullptr},
      {"OtherScheme", "ftp://update.host/update.ini", nullptr},
      {"FileScheme", "file:///C:/Windows/win.ini", nullptr},
      {"UserInHost", "https://update.host@evil.host/x", nullptr},
      {"Blank", "https://update.host/a b", nullptr},
      {"Empty", "", "https://update.host:8443/dl/"},
  };
  for (const Case& c : cases) {
    std::optional<UrlParts> target = RedirectTarget(from, c.location);
    if (!c.target) {
      EXPECT_FALSE(target) << c.name;
      continue;
    }
    ASSERT_TRUE(target) << c.name;
    EXPECT_EQ(target->scheme + "://" + target->host + ":" + std::to_string(target->port) +
                  target->pathAndQuery,
              c.target)
        << c.name;
  }
}

// Each byte becomes two lower-case hex digits with a leading zero kept, so 0x0F is 0f, and no
// bytes give an empty string.
TEST(Digest, LowerCaseHexadecimal) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(HexText(bytes), "000fa5ff");
  EXPECT_EQ(HexText({}), "");
}

}  // namespace
}  // namespace upd
