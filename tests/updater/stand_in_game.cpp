// The game as the Windows updater sees it: TOTTLES.EXE with a file version resource (see
// stand_in_game.rc), and, started as "stand_in_game hold NAME", a holder of the named mutex NAME
// that prints "locked" once it has it and lets go when its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/named_lock.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "hold") return 0;
  port::NamedLock lock = port::NamedLock::Take(argv[2]);
  if (!lock.Owned()) {
    std::printf("not locked\n");
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
