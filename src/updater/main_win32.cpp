// TOTUPDT: checks the configured address for a newer version of the game and installs it.
#include <string>
#include <vector>

#include "platform/process.h"
#include "updater/config.h"
#include "updater/flow.h"
#include "updater/http_winhttp.h"
#include "updater/system_win32.h"
#include "updater/test_hooks.h"
#include "updater/ui_taskdialog.h"

// The command line is read as the system's UTF-16 text, not through argv.
int main() {
  upd::PrepareDialogs();
  upd::Win32System system(port::ExecutableFolder());
  if (!system.AcquireUpdaterMutex()) return 0;

  upd::Config config = upd::LoadRegistryConfig();
  std::vector<std::string> words = upd::CommandLineWords();
  std::vector<const char*> argv;
  for (const std::string& word : words)
    argv.push_back(word.c_str());
  if (auto url = upd::UrlFromCommandLine(static_cast<int>(argv.size()), argv.data())) {
    config.updateUrl = *url;
  }

  upd::TestHooks hooks = upd::ReadTestHooks();
  upd::WinHttpClient http;
  // The host window lives from here to the end of the flow, inside the mutex's life.
  upd::TaskDialogUi ui({.noTaskDialog = hooks.noTaskDialog, .driver = hooks.dialogs.get()});
  return upd::RunUpdate({ui, http, system}, config);
}
