#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. The name may carry spaces and non-ASCII characters on purpose.
class TempDir {
 public:
  explicit TempDir(std::string_view hint = "tottles test");
  // The same under the folder `base` instead.
  TempDir(std::string_view hint, const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes a file (creating its folders) with the given text.
void WriteText(const std::filesystem::path& path, std::string_view text);
std::string ReadText(const std::filesystem::path& path);

// The names of a folder's entries, sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& folder);

// While it lives, every write to a regular file by this process fails (as on a full disk), for
// any user: the file-size limit is 0 and the signal that would end the process is ignored.
class FileWritesFail {
 public:
  FileWritesFail();
  ~FileWritesFail();
  FileWritesFail(const FileWritesFail&) = delete;
  FileWritesFail& operator=(const FileWritesFail&) = delete;

 private:
  unsigned long long oldLimit_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace testing_support
