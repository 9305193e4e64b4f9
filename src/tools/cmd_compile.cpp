/*
 * Compiles the one script text argument and prints its code bytes as spaced hex on one line, then
 * each module string under its hex offset.
 */
#include <cstdio>
#include <span>

#include "script/code_module.h"
#include "script/compile.h"
#include "tools/commands.h"

int CmdCompile(std::span<char*> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vrk compile TEXT\n");
    return 2;
  }
  bk::CodeModule module;
  bk::Compile(module, args[0]);
  for (size_t i = 0; i < module.code.size(); ++i) {
    std::printf(i == 0 ? "%02x" : " %02x", module.code[i]);
  }
  std::printf("\n");
  for (const auto& [offset, text] : module.strings) {
    std::printf("%04x: %s\n", offset, text.c_str());
  }
  return 0;
}
