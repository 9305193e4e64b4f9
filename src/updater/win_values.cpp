/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD in place of bad sequences. It also checks and
 * decodes raw Windows values: registry string bytes, the version in the fixed file info, a
 * Content-Length header, and redirect status codes and targets. Byte inputs are read as
 * little-endian, and each parser returns nullopt instead of a partial result. It also formats
 * bytes as lower-case hex.
 */
#include "updater/win_values.h"

#include "updater/download.h"

namespace upd {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
// VS_FIXEDFILEINFO: 13 little-endian 32-bit fields; the file version is the third and fourth.
constexpr size_t kFixedInfoBytes = 52;
constexpr size_t kFileVersionMsOffset = 8;
constexpr size_t kFileVersionLsOffset = 12;

// The caller must keep offset + 3 in range; VersionFromFixedFileInfo checks the size first.
uint32_t U32LE(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Encodes one code point, and callers pass only values up to 0x10FFFF. For example, U+00E9 gives
// 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHigh(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point at text[i], and how many units it took; kReplacement for a lone surrogate.
char32_t NextUtf16(std::u16string_view text, size_t& i) {
  char16_t unit = text[i++];
  // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (IsHigh(unit) && i < text.size() && IsLow(text[i])) {
    char16_t low = text[i++];
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  }
  // A lone surrogate consumes only its own unit.
  if (IsHigh(unit) || IsLow(unit)) return kReplacement;
  return unit;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<uint8_t>(text[i]);
    // Takes the sequence length from the lead byte, or 0 for a continuation byte or an invalid
    // lead.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    char32_t code = kReplacement;
    if (length == 1) {
      code = lead;
    } else if (length > 1 && text.size() - i >= length) {
      // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for four.
      // For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
      char32_t value = lead & (0x7F >> length);
      bool ok = true;
      for (size_t k = 1; k < length && ok; ++k) {
        auto next = static_cast<uint8_t>(text[i + k]);
        ok = (next & 0xC0) == 0x80;
        value = (value << 6) | (next & 0x3Fu);
      }
      constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, values above 0x10FFFF and encoded surrogates.
      if (ok && value >= kLeast[length] && value <= 0x10FFFF &&
          !(value >= 0xD800 && value <= 0xDFFF)) {
        code = value;
      } else {
        // On any failure only the lead byte is replaced with U+FFFD and decoding resumes at the
        // next byte, so each following continuation byte also becomes one replacement.
        length = 1;
      }
    } else {
      length = 1;
    }
    i += length;
    // A code point above the BMP becomes a surrogate pair, the reverse of NextUtf16.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size())
    AppendUtf8(out, NextUtf16(text, i));
  return out;
}

std::optional<std::string> RegistryText(uint32_t type, std::span<const uint8_t> bytes) {
  // Accepts only kRegistryStringType data of even size within kMaxRegistryValueBytes, read as
  // little-endian UTF-16.
  if (type != kRegistryStringType || bytes.size() > kMaxRegistryValueBytes ||
      bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string text;
  for (size_t i = 0; i < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  // The terminator is part of the stored bytes, but a value written without one is still the
  // same string.
  while (!text.empty() && text.back() == u'\0')
    text.pop_back();
  // Empty values and embedded NULs are refused.
  if (text.empty() || text.find(u'\0') != std::u16string::npos) return std::nullopt;
  for (size_t i = 0; i < text.size();) {
    // A replacement result is refused unless the unit really was U+FFFD, so only lone surrogates
    // fail here.
    if (NextUtf16(text, i) == kReplacement && text[i - 1] != u'\xFFFD') return std::nullopt;
  }
  return Utf8FromUtf16(text);
}

std::optional<Version> VersionFromFixedFileInfo(std::span<const uint8_t> bytes) {
  // The signature must lead the fixed info. Each of the two 32-bit fields holds two 16-bit version
  // parts, high half first.
  if (bytes.size() < kFixedInfoBytes || U32LE(bytes, 0) != kFixedInfoSignature) {
    return std::nullopt;
  }
  uint32_t ms = U32LE(bytes, kFileVersionMsOffset);
  uint32_t ls = U32LE(bytes, kFileVersionLsOffset);
  Version version;
  version.parts = {ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF};
  return version;
}

std::optional<uint64_t> ParseContentLength(std::u16string_view text) {
  // Spaces and tabs around the number are allowed; a sign, any other character or an overflow
  // gives nullopt.
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
    text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    uint64_t digit = c - u'0';
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<UrlParts> RedirectTarget(const UrlParts& from, std::string_view location) {
  std::string address;
  std::string origin = from.scheme + "://" + from.host + ":" + std::to_string(from.port);
  // The location counts as absolute only when :// comes before any /, ? or #, so a path that
  // contains :// is still treated as relative.
  if (location.find("://") != std::string_view::npos &&
      location.find("://") < location.find_first_of("/?#")) {
    address = location;
  } else if (location.starts_with("//")) {
    // A scheme-relative location keeps the current scheme.
    address = from.scheme + ":" + std::string(location);
  } else if (location.starts_with('/')) {
    address = origin + std::string(location);
  } else {
    // A relative location replaces the last path segment and drops the query; for example, from
    // /a/b?x, the location c gives /a/c.
    std::string path = from.pathAndQuery.substr(0, from.pathAndQuery.find('?'));
    address = origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
  }
  std::optional<UrlParts> target = SplitUrl(address);
  // A redirect that does not resolve to https is refused.
  if (!target || target->scheme != "https") return std::nullopt;
  return target;
}

// Writes two lower-case digits per byte, high nibble first.
std::string HexText(std::span<const uint8_t> bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace upd
