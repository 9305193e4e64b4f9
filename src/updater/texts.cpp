/*
 * Builds the updater's user-facing texts and checks strings taken from the update information.
 * Installer and readme addresses are cut at their query and fragment before a file name or
 * extension is taken from them, and an installer name that fails the file-name check gives the
 * default name. Sizes and progress are printed in binary megabytes or gigabytes, and a downloaded
 * what's-new document is screened as RTF or well-formed UTF-8.
 */
#include "updater/texts.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace upd {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
// Windows refuses these as file names whatever extension follows them.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
// A name longer than this cannot be created on common file systems.
constexpr size_t kMaxNameBytes = 255;

// Lowers only ASCII letters; bytes of multibyte UTF-8 are left as they are, so the length never
// changes.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Keeps everything before the first "?" or "#"; with neither, find_first_of gives npos and the
// whole address is kept.
std::string_view WithoutQuery(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // A leading dot also refuses "." and ".." themselves.
  if (name.front() == '.' || name.back() == '.' || name.back() == ' ') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  // The device check looks at the part before the first dot with trailing spaces dropped, so "CON
  // .txt" gives base "con" and is refused, while "console.exe" gives "console" and passes.
  std::string base = Lower(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  for (std::string_view device : kDeviceNames) {
    if (base == device) return false;
  }
  return true;
}

// The format attribute lets the compiler check the arguments against the format. vsnprintf always
// ends the 96-byte buffer with a NUL, and the size and progress texts made here stay shorter than
// that.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
  std::array<char, 96> buffer{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return buffer.data();
}

double In(uint64_t bytes, uint64_t unit) {
  return static_cast<double>(bytes) / static_cast<double>(unit);
}

}  // namespace

std::string InstallerFileName(std::string_view installAddress) {
  // The query is cut first: a "/" inside it must not pick the name.
  std::string_view path = WithoutQuery(installAddress);
  // With no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is the name. For
  // "a/b/Setup.EXE?x=/y" the query goes first, leaving "Setup.EXE".
  std::string_view name = path.substr(path.rfind('/') + 1);
  // More than 4 characters, so ".exe" alone is refused; the extension test ignores case.
  bool exe = name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe";
  if (!exe || !IsSafeFileName(name)) return std::string(kDefaultInstallerName);
  return std::string(name);
}

std::string WhatsNewExtension(std::string_view readmeAddress) {
  std::string path = Lower(WithoutQuery(readmeAddress));
  // At least 5 characters, so a bare ".rtf" gives ".txt".
  if (path.size() >= 5 && path.ends_with(".rtf")) return ".rtf";
  return ".txt";
}

std::string SizeText(uint64_t bytes) {
  // The unit follows the size: 1572864 bytes gives "1.5 MB", and 1073741824 gives "1.00 GB".
  if (bytes < kGiB) return Printf("%.1f MB", In(bytes, kMiB));
  return Printf("%.2f GB", In(bytes, kGiB));
}

std::string ProgressText(uint64_t done, uint64_t total) {
  // Both numbers take the unit chosen by total, so done never changes unit while it grows.
  if (total < kGiB) return Printf("%.1f of %.1f MB downloaded", In(done, kMiB), In(total, kMiB));
  return Printf("%.2f of %.2f GB downloaded", In(done, kGiB), In(total, kGiB));
}

OfferText MakeOfferText(const Version& offered, bool installedKnown, std::optional<uint64_t> size,
                        bool hasWhatsNew) {
  OfferText text;
  // The plain text is finished first and copied, so the link is added to content only.
  text.plainContent = "New version: " + FormatVersion(offered);
  if (!installedKnown) text.plainContent += "\nFailed to fetch version info.";
  if (size) text.plainContent += "\nSize: " + SizeText(*size);
  text.content = text.plainContent;
  if (hasWhatsNew) text.content += "\n\n<a href=\"whatsnew\">See what's new</a>";
  return text;
}

bool IsTextDocument(std::span<const uint8_t> bytes) {
  constexpr std::string_view kRtf = "{\\rtf";
  // An RTF header is accepted without looking at the rest of the bytes.
  if (bytes.size() >= kRtf.size() && std::equal(kRtf.begin(), kRtf.end(), bytes.begin())) {
    return true;
  }
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    if (lead == 0) return false;
    // ASCII bytes other than NUL stand alone.
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The sequence length and the smallest code point it may hold (anything less is overlong).
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    // Lead bytes 0x80 to 0xBF (a lone continuation) and 0xF8 and up fall to the last branch and
    // are refused.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the bytes is refused.
    if (bytes.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Checks the decoded value: C0 80 decodes to 0, below 0x80, so it is an overlong NUL and
    // refused; ED A0 80 decodes to 0xD800, a surrogate, and is refused; lead bytes F5 to F7 pass
    // the mask but decode above 0x10FFFF.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsWebAddress(std::string_view address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace upd
