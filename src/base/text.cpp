/*
 * Provides ASCII case folding, whitespace trimming and leading-integer parsing. Case changes touch
 * only A-Z and a-z, so bytes above 127 pass through unchanged whatever the locale.
 */
#include "base/text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace port {

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

namespace {

template <typename Pred>
std::string_view TrimIf(std::string_view text, Pred is_space) {
  size_t begin = 0;
  size_t end = text.size();
  // Bytes are widened as unsigned char because isspace is undefined for negative values other than
  // EOF.
  while (begin < end && is_space(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && is_space(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  return TrimIf(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string_view TrimBlanks(std::string_view text) {
  return TrimIf(text,
                [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::optional<int32_t> ParseLeadingInt32(std::string_view text) {
  std::string copy(text);  // strtol needs a terminated string
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  // long may be 64 bits, so the INT32 bounds reject values strtol accepts but int32_t cannot hold;
  // where long is 32 bits, ERANGE covers that. For example, "12abc" gives 12, and "abc" gives
  // nothing.
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace port
