#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/services.h"
#include "updater/update_info.h"

// What the Windows services read from the system, checked without a system call so that the
// same tables run on every build.
namespace upd {

// UTF-8 and UTF-16 (the system's text) both ways. A malformed sequence or a lone surrogate
// becomes U+FFFD; the length is never taken from anything but the input.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

inline constexpr uint32_t kRegistryStringType = 1;  // REG_SZ
inline constexpr size_t kMaxRegistryValueBytes = 4096;

// A configuration value as the registry handed it over: its type and its bytes, the terminating
// NUL included. Only a plain string (no REG_EXPAND_SZ or REG_MULTI_SZ) of at most 4096 bytes
// and an even length, without a NUL inside it or a lone surrogate, and not empty, is taken.
[[nodiscard]] std::optional<std::string> RegistryText(uint32_t type,
                                                      std::span<const uint8_t> bytes);

// The file version of a version resource's fixed part (VS_FIXEDFILEINFO, little-endian): none
// when it is shorter than the record or its signature is wrong.
[[nodiscard]] std::optional<Version> VersionFromFixedFileInfo(std::span<const uint8_t> bytes);

// A Content-Length header's value: decimal digits, optionally surrounded by blanks, that fit in
// 64 bits; none for anything else.
[[nodiscard]] std::optional<uint64_t> ParseContentLength(std::u16string_view text);

inline constexpr int kMaxRedirects = 10;

// Whether the status asks the client to fetch another address.
[[nodiscard]] bool IsRedirectStatus(int status);

// Where a Location header leads from `from`: an absolute address as it stands, "//host/path"
// with from's scheme, "/path" on from's host and port, anything else beside from's path. None
// when the result cannot be split, or its scheme is not HTTPS: a redirect never leaves HTTPS.
[[nodiscard]] std::optional<UrlParts> RedirectTarget(const UrlParts& from,
                                                     std::string_view location);

// Lower-case hexadecimal, two digits a byte.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace upd
