// TOTUPDT: checks the configured address for a newer version of the game and installs it.
#include <memory>
#include <string>

#include "platform/process.h"
#include "updater/config.h"
#include "updater/flow.h"
#include "updater/http_curl.h"
#include "updater/scripted_ui.h"
#include "updater/system_posix.h"
#include "updater/test_hooks.h"
#include "updater/ui_sdl.h"

// Objects are destroyed in reverse order, so ui and http go before system, and system's lock and
// temporary folder outlive the whole flow.
int main(int argc, char** argv) {
  std::string exeFolder = port::ExecutableFolder();
  // When XDG_RUNTIME_DIR is unset, runtimeBase is empty and TempFolder uses only tempBase.
  upd::PosixSystem system({.exeFolder = exeFolder,
                           .runtimeBase = port::GetEnvironment("XDG_RUNTIME_DIR").value_or(""),
                           .tempBase = upd::SystemTempFolder()});
  // Another running updater holds the lock, so this one exits with 0 and does nothing.
  if (!system.AcquireUpdaterMutex()) return 0;

  upd::Config config = upd::LoadConfig(exeFolder);
  if (auto url = upd::UrlFromCommandLine(argc, argv)) config.updateUrl = *url;

  upd::TestHooks hooks = upd::ReadTestHooks();
  upd::CurlOptions curl;
  if (hooks.caFile) curl.caFile = *hooks.caFile;
  upd::CurlClient http(curl);
  std::unique_ptr<upd::Ui> ui;
  // A dialog script from the test hooks replaces the SDL dialogs.
  if (hooks.dialogs) {
    ui = std::make_unique<upd::ScriptedUi>(std::move(hooks.dialogs));
  } else {
    ui = std::make_unique<upd::SdlUi>();
  }
  return upd::RunUpdate({*ui, http, system}, config);
}
