#pragma once

#include <memory>
#include <optional>
#include <string>

#include "updater/scripted_ui.h"

namespace upd {

// What the environment asks of a test build. A build configured without TOT_TEST_HOOKS (the
// default, and the package) links the version that reads nothing and always answers empty.
struct TestHooks {
  // TOTUPDT_CA_FILE: a certificate file trusted instead of the system's (libcurl only; WinHTTP
  // trusts the system's store).
  std::optional<std::string> caFile;
  // TOTUPDT_DIALOG_SCRIPT: dialogs answered from that file, one answer a line, each dialog
  // printed to standard output as "kind|icon|main|content|buttons|answer". The Linux build
  // shows nothing; the Windows build shows its real dialogs and presses their buttons.
  std::unique_ptr<DialogScript> dialogs;
  // TOTUPDT_NO_TASK_DIALOG=1: the message boxes stand in for the task dialogs, as on a system
  // without them (Windows only).
  bool noTaskDialog = false;
};

TestHooks ReadTestHooks();

}  // namespace upd
