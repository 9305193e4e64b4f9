/*
 * Converts between UTF-8 and UTF-16 with two calls each. The first call, without a buffer, returns
 * the length needed; the second fills a buffer of exactly that size.
 */
#include "platform/wide_text_win32.h"

#include <windows.h>

#include <climits>

namespace port {

std::wstring WideFromUtf8(std::string_view utf8) {
  // Empty input gives empty output; lengths above INT_MAX cannot be passed as int, so they also
  // give empty output.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes invalid bytes fail the call instead of becoming replacement
  // characters.
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  // Any count other than the one the first call promised gives empty output, never a partial
  // result.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), needed) !=
      needed) {
    return {};
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), needed,
                          nullptr, nullptr) != needed) {
    return {};
  }
  return utf8;
}

}  // namespace port
