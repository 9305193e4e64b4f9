#pragma once

#include <optional>
#include <string>

#include "platform/named_lock.h"
#include "updater/flow.h"
#include "updater/services.h"

namespace upd {

// The updater's system services on Windows. The mutexes are the platform's named locks (the
// game's is held while it runs); the installed version is the file version resource of
// "TOTTLES.EXE" beside the updater; the temporary folder is "TottlesUpdate" in the user's
// temporary folder; SHA-256 comes from the system's cryptography provider (CNG); documents,
// installers and addresses are opened with the shell's "open" verb. Paths are UTF-8 here and
// UTF-16 at every system call.
class Win32System : public System {
 public:
  // exeFolder: the updater's folder with its trailing separator.
  explicit Win32System(std::string exeFolder);
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  // Takes the updater's own single-instance mutex for the life of this object; false when
  // another updater holds it.
  [[nodiscard]] bool AcquireUpdaterMutex();

  [[nodiscard]] std::optional<Version> InstalledVersion() override;
  [[nodiscard]] bool GameRunning() override;
  [[nodiscard]] std::optional<std::string> TempFolder() override;
  [[nodiscard]] std::unique_ptr<OutputFile> CreateFile(const std::string& path) override;
  void RemoveFile(const std::string& path) override;
  std::string Sha256OfFile(const std::string& path) override;
  [[nodiscard]] bool StartFile(const std::string& path, const std::string& workingFolder) override;
  void OpenAddress(const std::string& address) override;

 private:
  std::string exeFolder_;
  port::NamedLock updaterLock_;
  std::string tempFolder_;
};

// The configuration from the registry: "UpdateURL" and "WebPage" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quillworks\Tottles Duvevuzuz Game (x64), each taken only as
// RegistryText takes it; the built-in defaults for what is missing or refused.
Config LoadRegistryConfig();

// The command line's words (UTF-8), the program's name first.
std::vector<std::string> CommandLineWords();

}  // namespace upd
