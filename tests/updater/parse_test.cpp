// The updater's readers of outside text and its text rules.
#include <gtest/gtest.h>

#include "updater/config.h"
#include "updater/download.h"
#include "updater/texts.h"
#include "updater/update_info.h"

namespace upd {
namespace {

// The section header matches with blanks inside its brackets and in any letter case. Lines before
// it, lines starting with # or ;, lines without '=' and keys after a later header are all skipped,
// so version=0.9 and the second install never count. Quotes around a value are removed and the
// checksum is lower-cased.
TEST(UpdateIni, ReadsTheKeysOfItsSectionInAnyCase) {
  UpdateInfo info = ParseUpdateIni(
      "\xEF\xBB\xBF# comment\r\n"
      "version=0.9\n"
      "[ WiseUpdate ]\r\n"
      "; another\n"
      "  Version = \"1.1.1.0\"\r\n"
      "INSTALL=https://host/setup.exe\n"
      "readme=https://host/new.rtf\n"
      "sha256=ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789\n"
      "size=5242880\n"
      "no equals sign here\n"
      "[other]\n"
      "install=https://elsewhere/x.exe\n");
  EXPECT_EQ(info.version, "1.1.1.0");
  EXPECT_EQ(info.install, "https://host/setup.exe");
  EXPECT_EQ(info.readme, "https://host/new.rtf");
  EXPECT_EQ(info.sha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
  EXPECT_TRUE(info.hasSize);
  EXPECT_EQ(info.size, 5242880u);
  EXPECT_TRUE(IsComplete(info));
}

// A description is incomplete when version or install is missing or empty. It is also incomplete
// when size is not a bare decimal that fits in 64 bits, or when sha256 is not 64 hexadecimal
// digits.
TEST(UpdateIni, IncompleteOrMalformedDescriptions) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"Empty", ""},
      {"NoSection", "version=1.2\ninstall=https://h/a.exe\n"},
      {"NoInstall", "[wiseupdate]\nversion=1.2\n"},
      {"NoVersion", "[wiseupdate]\ninstall=https://h/a.exe\n"},
      {"EmptyValues", "[wiseupdate]\nversion=\"\"\ninstall=\n"},
      {"SizeWithUnit", "[wiseupdate]\nversion=1.2\ninstall=https://h/a.exe\nsize=5MB\n"},
      {"SizeBeyond64Bits",
       "[wiseupdate]\nversion=1.2\ninstall=https://h/a.exe\nsize=18446744073709551616\n"},
      {"NegativeSize", "[wiseupdate]\nversion=1.2\ninstall=https://h/a.exe\nsize=-1\n"},
      {"ShortChecksum", "[wiseupdate]\nversion=1.2\ninstall=https://h/a.exe\nsha256=abc\n"},
      {"ChecksumNotHex",
       "[wiseupdate]\nversion=1.2\ninstall=https://h/a.exe\nsha256="
       "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n"},
      {"Binary", "\x00\xff\xfe[wiseupdate\x00]\n\x01=\x02\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsComplete(ParseUpdateIni(c.text))) << c.name;
  }
}

// UINT64_MAX is the top of the accepted range; the SizeBeyond64Bits case, one more, is refused
// rather than wrapped.
TEST(UpdateIni, LargestSizeIsAccepted) {
  UpdateInfo info = ParseUpdateIni(
      "[wiseupdate]\nversion=2\ninstall=https://h/a.exe\nsize=18446744073709551615\n");
  EXPECT_TRUE(IsComplete(info));
  EXPECT_EQ(info.size, UINT64_MAX);
}

// Each part takes the digits at its start, and parts beyond four are ignored. A part with no
// digits ends parsing, and so does any character after the digits other than a dot. So "1.2b.7"
// keeps 1 and 2, "1..2" and "2. 3" keep only the first part, and "v1.2" keeps nothing. A part
// above 32 bits is held at UINT32_MAX and parsing goes on.
TEST(Versions, ParseStopsWhereTheRuleSays) {
  struct Case {
    const char* text;
    std::array<uint32_t, 4> parts;
  };
  const Case cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}}, {"1.2", {1, 2, 0, 0}},  {"1.2.3.4.5", {1, 2, 3, 4}},
      {"1.2b.7", {1, 2, 0, 0}},  {"v1.2", {0, 0, 0, 0}}, {"1..2", {1, 0, 0, 0}},
      {".1", {0, 0, 0, 0}},      {"", {0, 0, 0, 0}},     {"99999999999.1", {UINT32_MAX, 1, 0, 0}},
      {"2. 3", {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVersion(c.text).parts, c.parts) << c.text;
  }
}

TEST(Versions, FirstDifferentPartDecides) {
  EXPECT_TRUE(ParseVersion("1.1.1.1") > ParseVersion("1.1.1.0"));
  EXPECT_TRUE(ParseVersion("2.0") > ParseVersion("1.9.9.9"));
  EXPECT_FALSE(ParseVersion("1.1.1.0") > ParseVersion("1.1.1.0"));
  EXPECT_FALSE(ParseVersion("1.10") < ParseVersion("1.9"));
}

// Trailing zero parts are dropped down to a minimum of two; inner zeros stay when a later part is
// non-zero.
TEST(Versions, FormatShowsTwoToFourParts) {
  EXPECT_EQ(FormatVersion(ParseVersion("1.2.3.4")), "1.2.3.4");
  EXPECT_EQ(FormatVersion(ParseVersion("1.2.3.0")), "1.2.3");
  EXPECT_EQ(FormatVersion(ParseVersion("1.0.0.0")), "1.0");
  EXPECT_EQ(FormatVersion(ParseVersion("1.0.0.7")), "1.0.0.7");
}

// The last path segment, without query or fragment, is kept only if it ends in .exe in any case
// with at least one character before it. It must also have no leading dot, double dot, backslash,
// colon, blank, control character or pipe, must not be a device name such as CON or LPT1, and must
// not be overly long. Otherwise the fixed fallback name is returned.
TEST(InstallerName, TakenFromTheAddressOnlyWhenItIsAPlainExeName) {
  struct Case {
    const char* address;
    const char* name;
  };
  const Case cases[] = {
      {"https://h/dl/setup.EXE?x=1", "setup.EXE"},
      {"https://h/dl/setup.exe#frag", "setup.exe"},
      {"https://h/dl/readme.txt", "TOTTADV64.EXE"},
      {"https://h/dl/a.exe", "a.exe"},
      {"https://h/dl/.exe", "TOTTADV64.EXE"},
      {"https://h/dl/ab.exe", "ab.exe"},
      {"https://h/dl/", "TOTTADV64.EXE"},
      {"https://h/setup.exe?next=/evil.exe", "setup.exe"},
      {"https://h/..\\..\\evil.exe", "TOTTADV64.EXE"},
      {"https://h/C:evil.exe", "TOTTADV64.EXE"},
      {"https://h/..exe", "TOTTADV64.EXE"},
      {"https://h/.hidden.exe", "TOTTADV64.EXE"},
      {"https://h/a..b.exe", "TOTTADV64.EXE"},
      {"https://h/CON.exe", "TOTTADV64.EXE"},
      {"https://h/lpt1.exe", "TOTTADV64.EXE"},
      {"https://h/nul .exe", "TOTTADV64.EXE"},
      {"https://h/tab\there.exe", "TOTTADV64.EXE"},
      {"https://h/new\nline.exe", "TOTTADV64.EXE"},
      {"https://h/pipe|x.exe", "TOTTADV64.EXE"},
      {"https://h/%2e%2e%2fx.exe", "%2e%2e%2fx.exe"},  // never decoded, so it stays one name
      {"setup.exe", "setup.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallerFileName(c.address), c.name) << c.address;
  }
  std::string longName = "https://h/" + std::string(300, 'a') + ".exe";
  EXPECT_EQ(InstallerFileName(longName), "TOTTADV64.EXE");
}

// Only a final .rtf, in any case, after the query or fragment is cut, gives .rtf, and it needs a
// character before the dot; anything else gives .txt.
TEST(WhatsNew, ExtensionFollowsTheAddress) {
  EXPECT_EQ(WhatsNewExtension("https://h/notes.RTF?v=2"), ".rtf");
  EXPECT_EQ(WhatsNewExtension("https://h/notes.rtf#top"), ".rtf");
  EXPECT_EQ(WhatsNewExtension("https://h/notes.txt"), ".txt");
  EXPECT_EQ(WhatsNewExtension("https://h/rtf"), ".txt");
  EXPECT_EQ(WhatsNewExtension(".rtf"), ".txt");  // too short to count
  EXPECT_EQ(WhatsNewExtension("a.rtf"), ".rtf");
}

// Below 1 GiB the size shows in MB with one decimal, above in GB with two. 2^30 - 1 bytes rounds
// to 1024.0 MB without switching unit.
TEST(Texts, SizesAndProgress) {
  EXPECT_EQ(SizeText(uint64_t{1} << 30), "1.00 GB");
  EXPECT_EQ(SizeText(5 * (uint64_t{1} << 20)), "5.0 MB");
  EXPECT_EQ(SizeText((uint64_t{1} << 30) - 1), "1024.0 MB");
  EXPECT_EQ(SizeText(0), "0.0 MB");
  EXPECT_EQ(SizeText(UINT64_MAX), "17179869184.00 GB");
  // Both numbers take the total's unit: 2^29 bytes of 3 GiB shows as 0.50 GB.
  EXPECT_EQ(ProgressText(0, 5 * (uint64_t{1} << 20)), "0.0 of 5.0 MB downloaded");
  EXPECT_EQ(ProgressText(uint64_t{1} << 29, uint64_t{3} << 30), "0.50 of 3.00 GB downloaded");
}

// content adds an HTML link after a blank line; plainContent stops before it.
TEST(Texts, OfferNamesVersionSizeAndLink) {
  OfferText text = MakeOfferText(ParseVersion("2.1.0.0"), true, uint64_t{1} << 30, true);
  EXPECT_EQ(text.content,
            "New version: 2.1\nSize: 1.00 GB\n\n<a href=\"whatsnew\">See what's new</a>");
  EXPECT_EQ(text.plainContent, "New version: 2.1\nSize: 1.00 GB");
  // With both flags false and no size, no size line appears and the failed fetch is reported.
  text = MakeOfferText(ParseVersion("2.1.3"), false, std::nullopt, false);
  EXPECT_EQ(text.content, "New version: 2.1.3\nFailed to fetch version info.");
}

TEST(Texts, OnlyWebAddressesAreOpened) {
  EXPECT_TRUE(IsWebAddress("https://x"));
  EXPECT_TRUE(IsWebAddress("http://x"));
  EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(IsWebAddress("HTTPS://x"));
  EXPECT_FALSE(IsWebAddress("--help"));
  EXPECT_FALSE(IsWebAddress("/usr/bin/xterm"));
}

// The scheme is lower-cased but the host keeps its case, and the fragment is dropped. https
// without a port gets 443, an empty path becomes / before the query, and a bracketed IPv6 host
// keeps its brackets.
TEST(Urls, SplitIntoCheckedParts) {
  auto parts = SplitUrl("HTTPS://Example.com:8443/a/b.ini?x=1#frag");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "Example.com");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->pathAndQuery, "/a/b.ini?x=1");
  parts = SplitUrl("https://h?q");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->port, 443);
  EXPECT_EQ(parts->pathAndQuery, "/?q");
  parts = SplitUrl("https://[::1]:99/x");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "[::1]");

  // Refused: no scheme or host, port 0, above 65535, empty or non-numeric ports, user information,
  // blanks, backslashes, bad brackets and line breaks.
  for (const char* bad :
       {"", "nothing", "://h/x", "https://", "https:///x", "https://h:0/", "https://h:65536/",
        "https://h:/", "https://h:80x/", "https://u@h/", "https://h /x", "https://h/a b",
        "https://h\\x", "ht tp://h/", "https://[zz]/", "https://[::1/", "https://h\n/x"}) {
    EXPECT_FALSE(SplitUrl(bad)) << bad;
  }
}

// Keys match in any case, blanks around '=' and a trailing carriage return are removed, and
// unknown keys are ignored.
TEST(Config, ReadsTheTwoValues) {
  ConfigValues values = ParseConfigFile(
      "# comment\n[updater]\nupdateurl = https://a/u.ini\r\nWebPage=https://a/\nother=1\n");
  EXPECT_EQ(values.updateUrl, "https://a/u.ini");
  EXPECT_EQ(values.webPage, "https://a/");
  // A 4097-character value is too long, and an empty WebPage counts as unset.
  values = ParseConfigFile("UpdateURL=" + std::string(4097, 'a') + "\nWebPage=\n");
  EXPECT_FALSE(values.updateUrl);
  EXPECT_FALSE(values.webPage);
}

// /URL and --url match in any case and the later one wins; a final --url with no value is ignored.
TEST(Config, LastUrlOptionWins) {
  const char* argv[] = {"TOTUPDT", "/URL", "https://a/", "--Url", "https://b/", "--url"};
  EXPECT_EQ(UrlFromCommandLine(6, argv), "https://b/");
  const char* none[] = {"TOTUPDT", "--url"};
  EXPECT_FALSE(UrlFromCommandLine(2, none));
}

}  // namespace
}  // namespace upd
