/*
 * Provides the System services on POSIX, along with loading the configuration and parsing version
 * text. The installed version comes from running the game with "--version" and scanning its
 * output. The game's presence is checked through its named lock, and a named lock of its own keeps
 * a second updater out. The temporary folder is worked out on first use and cached: the user's
 * runtime folder if it works, otherwise a private folder with an unguessable name under the
 * temporary base. Only a folder made that second way is removed, if it is empty, when the object
 * is destroyed. Downloads are written with exclusive, owner-only creation and hashed with
 * OpenSSL's SHA-256, and files and addresses are opened through the configured opener program.
 */
#include "updater/system_posix.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"
#include "updater/config.h"
#include "updater/texts.h"

namespace upd {
namespace {

// Files are hashed one MiB at a time.
constexpr size_t kHashBlock = 1048576;
constexpr size_t kMaxVersionOutput = 4096;
// ReadSmallFile reads at most this many bytes. The rest of a longer configuration file is ignored.
constexpr size_t kMaxConfigBytes = 65536;
constexpr uint32_t kMaxVersionPart = 65535;
constexpr std::string_view kConfigName = "totupdt.ini";

class PosixFile : public OutputFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // Closes the descriptor if the caller never did. The result is lost here.
  ~PosixFile() override { Close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = write(fd_, bytes.data(), bytes.size());
      // A write interrupted by a signal is retried. A write of 0 bytes counts as failure, so the
      // loop cannot spin forever.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      // A partial write moves the span past the bytes written and writes the rest.
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
  }

  // Calling it again returns the same verdict. failed_ also remembers write failures, so Close
  // reports the whole file.
  bool Close() override {
    if (fd_ >= 0) {
      if (close(fd_) != 0) failed_ = true;
      fd_ = -1;
    }
    return !failed_;
  }

 private:
  int fd_;
  bool failed_ = false;
};

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxConfigBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount gives the bytes actually read, which is fewer than the buffer for a short file.
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

PosixSystem::PosixSystem(PosixSystemOptions options) : options_(std::move(options)) {
}

PosixSystem::~PosixSystem() {
  // A folder of this run's own making goes when it is empty (the installer, once started, stays).
  if (madeTempFolder_) {
    std::error_code ec;
    // std::filesystem::remove deletes only an empty folder. A failure is dropped through ec.
    std::filesystem::remove(tempFolder_, ec);
  }
}

bool PosixSystem::AcquireUpdaterMutex() {
  // A lock already held is kept rather than taken again.
  if (updaterLock_.Owned()) return true;
  updaterLock_ = port::NamedLock::Take(kUpdaterMutexName);
  // A lock that cannot be made (or is not the user's own) does not stop the update, as a failed
  // mutex does not.
  return updaterLock_.State() != port::LockState::Busy;
}

std::optional<Version> PosixSystem::InstalledVersion() {
  // The folder and the name are joined without a separator, so exeFolder is expected to end with
  // one.
  const std::string argv[] = {options_.exeFolder + "TOTTLES", "--version"};
  // A game that does not know "--version" would start playing: it must not outlive the wait.
  port::ProgramRun run = port::RunProgram(argv, {.workingFolder = "",
                                                 .wait = options_.versionTimeout,
                                                 .killAtDeadline = true,
                                                 .captureOutput = true,
                                                 .maxOutput = kMaxVersionOutput});
  // A run that timed out, was killed, or exited non-zero gives no version.
  if (!run.exited || run.exitCode != 0) return std::nullopt;
  return FindVersionInOutput(run.output);
}

bool PosixSystem::GameRunning() {
  return port::NamedLockHeld(kGameMutexName);
}

std::optional<std::string> PosixSystem::TempFolder() {
  // tempFolder_ is stored without the trailing slash and always returned with one.
  if (!tempFolder_.empty()) return tempFolder_ + "/";
  // Nobody else can make an entry in the user's runtime folder. In the shared temporary folder
  // a fixed name could be taken by another user first, so the folder gets a name nobody can
  // guess there.
  if (!options_.runtimeBase.empty()) {
    std::string folder = options_.runtimeBase;
    // Avoids a doubled slash when XDG_RUNTIME_DIR already ends with one.
    if (folder.back() != '/') folder += '/';
    folder += "TottlesUpdate";
    // If this fails, the code falls through to the temporary base.
    if (port::EnsurePrivateFolder(folder)) {
      tempFolder_ = folder;
      return tempFolder_ + "/";
    }
  }
  std::optional<std::string> made = port::MakePrivateFolderIn(options_.tempBase, "TottlesUpdate");
  if (!made) return std::nullopt;
  tempFolder_ = *made;
  // Only this branch sets madeTempFolder_, so a folder in the runtime folder is never removed by
  // the destructor.
  madeTempFolder_ = true;
  return tempFolder_ + "/";
}

std::unique_ptr<OutputFile> PosixSystem::CreateFile(const std::string& path) {
  // The old file is removed first so that O_EXCL can succeed. Any other unlink error gives null.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  // O_EXCL together with O_NOFOLLOW makes the open fail if anything, a symbolic link included,
  // takes the name after the unlink. 0600 leaves the file readable only by its owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

void PosixSystem::RemoveFile(const std::string& path) {
  unlink(path.c_str());
}

std::string PosixSystem::Sha256OfFile(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the final part of the path.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<uint8_t> block(kHashBlock);
  while (ok) {
    ssize_t n = read(fd, block.data(), block.size());
    // Interrupted reads are retried. A read error clears ok, and a read of 0 bytes ends the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-256 digest is 32 bytes. Any other length, or any earlier failure, gives the empty
  // string.
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first. Example: byte 0x3f gives "3f".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool PosixSystem::StartFile(const std::string& path, const std::string& workingFolder) {
  const std::string argv[] = {options_.opener, path};
  port::ProgramRun run = port::RunProgram(argv, {.workingFolder = workingFolder,
                                                 .wait = options_.openerTimeout,
                                                 .killAtDeadline = false,
                                                 .captureOutput = false,
                                                 .maxOutput = 0});
  // The opener counts as started if it is still running at openerTimeout or has exited with 0.
  return run.stillRunning || (run.exited && run.exitCode == 0);
}

void PosixSystem::OpenAddress(const std::string& address) {
  // Called from the dialogs: the browser may take its time, the dialog must not.
  const std::string argv[] = {options_.opener, address};
  (void)port::StartProgram(argv);
}

// Finds the first number with at least two dot-separated parts. Example: "Tottles 1.2.3" gives 1,
// 2 and 3, while "v10 build" gives none because 10 has one part.
std::optional<Version> FindVersionInOutput(std::string_view output) {
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] < '0' || output[i] > '9') continue;
    // A digit after a digit or a dot is inside an earlier number, so a version cannot start in the
    // middle of one.
    if (i > 0 && ((output[i - 1] >= '0' && output[i - 1] <= '9') || output[i - 1] == '.')) {
      continue;
    }
    Version version;
    size_t part = 0;
    size_t j = i;
    bool ok = true;
    for (;;) {
      size_t start = j;
      uint32_t value = 0;
      // At most six digits are read per part. Example: "70000.1" reads 70000, which is above
      // kMaxVersionPart, so the candidate is rejected; a part of seven or more digits is rejected
      // by the following digit check.
      while (j < output.size() && output[j] >= '0' && output[j] <= '9' && j - start < 6) {
        value = value * 10 + static_cast<uint32_t>(output[j] - '0');
        ++j;
      }
      if (value > kMaxVersionPart || (j < output.size() && output[j] >= '0' && output[j] <= '9')) {
        ok = false;
        break;
      }
      version.parts[part] = value;
      // A part goes on only across a dot followed by a digit, and only while slots remain. "1.2."
      // stops at 2, and parts past the last slot are ignored.
      bool more = j + 1 < output.size() && output[j] == '.' && output[j + 1] >= '0' &&
                  output[j + 1] <= '9' && part + 1 < version.parts.size();
      if (!more) break;
      ++part;
      ++j;
    }
    if (ok && part >= 1) return version;
    // The scan resumes after the rejected candidate. The loop's ++i then moves past it, and a
    // following ".1" is skipped because of the preceding dot.
    i = j;
  }
  return std::nullopt;
}

Config LoadConfig(const std::string& exeFolder) {
  std::vector<std::string> files;
  if (!exeFolder.empty()) files.push_back(exeFolder + std::string(kConfigName));
  std::string configHome;
  if (auto xdg = port::GetEnvironment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    configHome = *xdg;
  } else if (auto home = port::GetEnvironment("HOME"); home && !home->empty()) {
    configHome = *home + "/.config";
  }
  if (!configHome.empty()) {
    files.push_back(configHome + "/Tottles Duvevuzuz Game/" + std::string(kConfigName));
  }
  Config config;
  for (const std::string& file : files) {
    auto text = ReadSmallFile(file);
    // A file that is missing or cannot be opened is skipped.
    if (!text) continue;
    ConfigValues values = ParseConfigFile(*text);
    if (config.updateUrl.empty() && values.updateUrl) config.updateUrl = *values.updateUrl;
    if (config.webPage.empty() && values.webPage) config.webPage = *values.webPage;
  }
  if (config.updateUrl.empty()) config.updateUrl = kDefaultUpdateUrl;
  if (config.webPage.empty()) config.webPage = kDefaultWebPage;
  return config;
}

std::string SystemTempFolder() {
  // An unset or empty TMPDIR gives "/tmp".
  if (auto tmp = port::GetEnvironment("TMPDIR"); tmp && !tmp->empty()) return *tmp;
  return "/tmp";
}

}  // namespace upd
