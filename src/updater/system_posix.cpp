#include "updater/system_posix.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/instance.h"
#include "platform/process.h"
#include "updater/config.h"
#include "updater/texts.h"

extern char** environ;

namespace upd {
namespace {

constexpr size_t kHashBlock = 1048576;
constexpr size_t kMaxVersionOutput = 4096;
constexpr size_t kMaxConfigBytes = 65536;
constexpr uint32_t kMaxVersionPart = 65535;
constexpr std::string_view kConfigName = "totupdt.ini";

class PosixFile : public OutputFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { Close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
  }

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

struct Spawned {
  pid_t pid = -1;
  int outFd = -1;
};

// Starts argv[0] with its arguments, never through a shell. Standard input and error go to
// /dev/null; standard output to a pipe when capture is set, else /dev/null.
std::optional<Spawned> Spawn(const std::vector<std::string>& argv, const std::string& folder,
                             bool capture) {
  int pipeFds[2] = {-1, -1};
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // A bare name is looked up on PATH as a desktop would; a path is taken as it stands.
  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                  : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (capture) close(pipeFds[1]);
  if (rc != 0) {
    if (capture) close(pipeFds[0]);
    return std::nullopt;
  }
  return Spawned{pid, capture ? pipeFds[0] : -1};
}

// Waits for the child until the deadline; its exit code, or none when it did not exit
// normally or is still running.
std::optional<int> WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline,
                             bool& stillRunning) {
  stillRunning = false;
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      stillRunning = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxConfigBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

PosixSystem::PosixSystem(PosixSystemOptions options) : options_(std::move(options)) {
}

PosixSystem::~PosixSystem() {
  if (updaterLockFd_ >= 0) close(updaterLockFd_);
}

bool PosixSystem::AcquireUpdaterMutex() {
  if (updaterLockFd_ >= 0) return true;
  std::string path = port::InstanceLockPath(kUpdaterMutexName);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A lock that cannot be made at all does not stop the update, as a failed mutex does not.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  updaterLockFd_ = fd;
  return true;
}

std::optional<Version> PosixSystem::InstalledVersion() {
  std::string game = options_.exeFolder + "TOTTLES";
  if (access(game.c_str(), X_OK) != 0) return std::nullopt;
  auto child = Spawn({game, "--version"}, "", true);
  if (!child) return std::nullopt;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.versionTimeoutMs);
  std::string output;
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) break;
    pollfd fd{child->outFd, POLLIN, 0};
    int ready = poll(&fd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    ssize_t n = read(child->outFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < kMaxVersionOutput) output.append(buffer, static_cast<size_t>(n));
  }
  close(child->outFd);
  bool running = false;
  std::optional<int> code = WaitUntil(child->pid, deadline, running);
  if (running) {
    // A game that does not know "--version" would start playing: it must not outlive this.
    kill(child->pid, SIGKILL);
    waitpid(child->pid, nullptr, 0);
    return std::nullopt;
  }
  if (code != 0) return std::nullopt;
  return FindVersionInOutput(output);
}

bool PosixSystem::GameRunning() {
  std::string path = port::InstanceLockPath(kGameMutexName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == EACCES;
  // A shared lock conflicts with the game's exclusive one and is let go at once.
  bool running = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return running;
}

std::optional<std::string> PosixSystem::TempFolder() {
  // One folder per user: the shared temporary folder must not let another user plant or swap
  // the installer.
  std::string folder = options_.tempBase;
  if (folder.empty()) return std::nullopt;
  if (folder.back() != '/') folder += '/';
  folder += "TottlesUpdate-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return std::nullopt;
  }
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder + "/";
}

std::unique_ptr<OutputFile> PosixSystem::CreateFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

void PosixSystem::RemoveFile(const std::string& path) {
  unlink(path.c_str());
}

std::string PosixSystem::Sha256OfFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<uint8_t> block(kHashBlock);
  while (ok) {
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool PosixSystem::StartFile(const std::string& path, const std::string& workingFolder) {
  auto child = Spawn({options_.opener, path}, workingFolder, false);
  if (!child) return false;
  bool running = false;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.openerTimeoutMs);
  std::optional<int> code = WaitUntil(child->pid, deadline, running);
  return running || code == 0;
}

void PosixSystem::OpenAddress(const std::string& address) {
  if (auto child = Spawn({options_.opener, address}, "", false)) {
    bool running = false;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.openerTimeoutMs);
    (void)WaitUntil(child->pid, deadline, running);
  }
}

std::optional<Version> FindVersionInOutput(std::string_view output) {
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] < '0' || output[i] > '9') continue;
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
      while (j < output.size() && output[j] >= '0' && output[j] <= '9' && j - start < 6) {
        value = value * 10 + static_cast<uint32_t>(output[j] - '0');
        ++j;
      }
      if (value > kMaxVersionPart || (j < output.size() && output[j] >= '0' && output[j] <= '9')) {
        ok = false;
        break;
      }
      version.parts[part] = value;
      bool more = j + 1 < output.size() && output[j] == '.' && output[j + 1] >= '0' &&
                  output[j + 1] <= '9' && part + 1 < version.parts.size();
      if (!more) break;
      ++part;
      ++j;
    }
    if (ok && part >= 1) return version;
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
  if (auto tmp = port::GetEnvironment("TMPDIR"); tmp && !tmp->empty()) return *tmp;
  return "/tmp";
}

}  // namespace upd
