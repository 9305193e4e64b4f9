/*
 * Takes exactly DATA and OUT, else prints usage and exits 2; otherwise returns PrepareOnConsole's
 * code.
 */
#include "base/print.h"
#include "prepare/prepare_assets.h"
#include "tools/commands.h"

int CmdPrepare(std::span<char*> args) {
  if (args.size() != 2) {
    port::PrintTo(stderr, "usage: vrk prepare DATA OUT\n");
    return 2;
  }
  return port::PrepareOnConsole(args[0], args[1]);
}
