#pragma once

#include <memory>
#include <optional>
#include <string>

#include "updater/services.h"

namespace upd {

// What the environment asks of a test build. A build configured without TOT_TEST_HOOKS (the
// default, and the package) links the version that reads nothing and always answers empty.
struct TestHooks {
  // TOTUPDT_CA_FILE: a certificate file trusted instead of the system's.
  std::optional<std::string> caFile;
  // TOTUPDT_DIALOG_SCRIPT: dialogs answered from that file, one answer a line, each dialog
  // printed to standard output as "kind|icon|main|content|buttons|answer".
  std::unique_ptr<Ui> ui;
};

TestHooks ReadTestHooks();

}  // namespace upd
