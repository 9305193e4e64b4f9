/*
 * Converts between UTF-8 text and filesystem paths, reads and writes whole files through binary
 * streams, and resolves names case-insensitively. ReadFile and ReadTextFile share one template
 * that appends 64 KiB chunks until the stream stops. Only a bad stream voids the result, since
 * reaching end of file sets failbit too.
 */
#include "base/file_io.h"

#include <fstream>
#include <system_error>

#include "base/text.h"

namespace port {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  // The bytes go in as char8_t, so the path treats them as UTF-8 rather than as the system's
  // narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool OpenForReading(const std::filesystem::path& path, std::ifstream& in) {
  std::error_code ec;
  // The error code keeps is_directory from throwing; a path that cannot be inspected falls through
  // to open.
  if (std::filesystem::is_directory(path, ec)) return false;
  in.open(path, std::ios::binary);
  return static_cast<bool>(in);
}

namespace {

// Reads in chunks: stream iterators trip GCC's null-dereference warning at -O2.
template <typename Buffer>
std::optional<Buffer> ReadAll(const std::filesystem::path& path) {
  std::ifstream in;
  if (!OpenForReading(path, in)) return std::nullopt;
  Buffer out;
  std::vector<char> chunk(size_t{1} << 16);
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<size_t>(in.gcount());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    // The final partial chunk is already appended by now: gcount holds what arrived before end of
    // file stopped the read.
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path) {
  return ReadAll<std::vector<uint8_t>>(path);
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& path) {
  return ReadAll<std::string>(path);
}

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

bool WriteTextFile(const std::filesystem::path& path, std::string_view text) {
  return WriteFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Either separator counts: ("a\\", "b") gives "a\\b", and ("", "b") gives "b".
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

namespace {

// Windows finds a file under any spelling of its name, so there a name that exists as asked may
// still be spelt otherwise on disk; the listing tells how.
#ifdef _WIN32
constexpr bool kFileSystemFoldsCase = true;
#else
constexpr bool kFileSystemFoldsCase = false;
#endif

}  // namespace

std::string FindPathNoCase(std::string_view folder, std::string_view piece) {
  std::error_code ec;
  std::string exact = JoinPath(folder, piece);
  // On a case-sensitive system an existing exact name ends the search without listing. On Windows
  // exists succeeds for any spelling, so the listing always decides.
  if (!kFileSystemFoldsCase && std::filesystem::exists(PathFromUtf8(exact), ec)) return exact;
  std::filesystem::directory_iterator it(PathFromUtf8(folder.empty() ? "." : folder), ec);
  if (ec) {
    // A folder that cannot be listed may still be passed through.
    return kFileSystemFoldsCase && std::filesystem::exists(PathFromUtf8(exact), ec) ? exact
                                                                                    : std::string();
  }
  std::string folded;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = Utf8FromPath(it->path().filename());
    // An exact spelling in the listing wins over an earlier case-folded match.
    if (name == piece) return exact;
    if (folded.empty() && EqualsNoCase(name, piece)) folded = JoinPath(folder, name);
  }
  return folded;
}

}  // namespace port
