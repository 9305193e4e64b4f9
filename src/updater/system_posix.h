#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"
#include "updater/flow.h"
#include "updater/services.h"

namespace upd {

struct PosixSystemOptions {
  std::string exeFolder = "";    // the updater's folder with its trailing "/"; the game lives there
  std::string runtimeBase = "";  // the user's runtime folder ($XDG_RUNTIME_DIR), may be empty
  std::string tempBase = "";     // the system's temporary folder
  // The program that opens documents and addresses as the desktop does; found on PATH.
  std::string opener = "xdg-open";
  // The game's "--version" is killed after this.
  std::chrono::milliseconds versionTimeout{5000};
  // An opener of the installer still running after this counts as started.
  std::chrono::milliseconds openerTimeout{10000};
};

// The updater's system services on Linux. The named mutexes are the platform's named locks,
// the game's own rule included; the installed version is what "TOTTLES --version" prints. The
// temporary folder is "TottlesUpdate" in the runtime folder when there is one, else a new
// folder "TottlesUpdate.XXXXXX" in the temporary folder, removed at the end when empty.
class PosixSystem : public System {
 public:
  explicit PosixSystem(PosixSystemOptions options);
  ~PosixSystem() override;
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  // Takes the updater's own single-instance lock for the life of this object; false when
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
  PosixSystemOptions options_;
  port::NamedLock updaterLock_;
  std::string tempFolder_;  // without its trailing "/"; empty until made
  bool madeTempFolder_ = false;
};

// The first "N.N[.N[.N]]" in a program's output, each part at most 65535; none when there is
// none.
[[nodiscard]] std::optional<Version> FindVersionInOutput(std::string_view output);

// The configuration: "totupdt.ini" beside the updater, then
// "$XDG_CONFIG_HOME/Tottles Duvevuzuz Game/totupdt.ini" (XDG_CONFIG_HOME defaults to
// ~/.config); each value from the first file that has it, else the built-in default.
Config LoadConfig(const std::string& exeFolder);

// The folder the system keeps temporary files in: $TMPDIR, else /tmp.
std::string SystemTempFolder();

}  // namespace upd
