/*
 * Answers every test hook as empty, reading nothing from the environment.
 */
#include "updater/test_hooks.h"

namespace upd {

TestHooks ReadTestHooks() {
  return {};
}

}  // namespace upd
