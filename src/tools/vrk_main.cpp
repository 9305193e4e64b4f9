// vrk: the book toolchain. Reads, renders and builds the game's resource archives and runs
// its script language, for people who study or mod the books.
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "movies/library_log.h"
#include "tools/commands.h"

namespace {

// A null run marks an entry that is listed in the usage text but handled in main.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(std::span<char*> args);
};

// The usage text lists the commands in this order.
constexpr Command kCommands[] = {
    {"help", "vrk help", nullptr},
    {"list", "vrk list [--json] ARCHIVE", CmdList},
    {"extract", "vrk extract ARCHIVE TYPE ID OUTFILE", CmdExtract},
    {"bitmap", "vrk bitmap ARCHIVE ID OUT.png [--palette ARCHIVE2:PALID]", CmdBitmap},
    {"page", "vrk page ARCHIVE ID", CmdPage},
    {"anim",
     "vrk anim ARCHIVE ID OUTDIR [--palette ARCHIVE2:PALID]\n"
     "      plays ANI ID once and writes each frame as OUTDIR/frame_0001.png, ...",
     CmdAnim},
    {"movie",
     "vrk movie ARCHIVE ID OUTDIR [--prepared DIR]\n"
     "      writes the composed picture at each sample time of tMOV ID as OUTDIR/frame_000000.png, "
     "...",
     CmdMovie},
    {"build", "vrk build MANIFEST OUT.VRK", CmdBuild},
    {"compile", "vrk compile TEXT", CmdCompile},
    {"eval", "vrk eval [--json] [--seed N] TEXT", CmdEval},
    {"prepare",
     "vrk prepare DATA OUT\n"
     "      converts the movies and sounds of the archives under DATA into OUT/movies, OUT/sounds",
     CmdPrepare},
};

int Usage(FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
  }
  // Help asked for on standard output succeeds; usage printed on standard error for a bad call
  // exits 2.
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  qtshim::RouteLibraryLog();
  if (argc < 2) return Usage(stderr);
  std::string_view name = argv[1];
  // Handled before the table search because the help entry has no run function.
  if (name == "help" || name == "--help" || name == "-h") return Usage(stdout);
  for (const Command& command : kCommands) {
    if (command.name == name && command.run) {
      // The subcommand sees only the arguments after its name, without the program name or the
      // subcommand.
      return command.run(std::span<char*>(argv + 2, static_cast<size_t>(argc - 2)));
    }
  }
  // Also reached for "help" spelled any other way, since entries with no run function never match.
  std::fprintf(stderr, "vrk: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
