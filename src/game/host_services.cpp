// Services the Game offers the book besides navigation: where its data files live.
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/print.h"
#include "base/text.h"
#include "game/game.h"
#include "platform/files.h"

namespace port {

namespace fs = std::filesystem;

std::string Game::ResolveScriptFile(const std::string& requested) {
  // The book names plain files; folder parts would let a book write anywhere, so only the
  // last component counts.
  std::string name = requested.substr(requested.find_last_of("/\\") + 1);
  std::string low = AsciiLower(name);
  std::string program = FindPathNoCase(options_.dataDir, "PROGRAM");
  if (program.empty()) program = JoinPath(options_.dataDir, "PROGRAM");

  if ((low == "playfile" || low == "globals") && options_.userDir != options_.dataDir) {
    std::string target = JoinPath(options_.userDir, AsciiUpper(name));
    std::error_code ec;
    if (!fs::exists(PathFromUtf8(target), ec)) {
      fs::create_directories(PathFromUtf8(options_.userDir), ec);
      std::string source = FindPathNoCase(program, name);
      if (!source.empty()) {
        fs::copy_file(PathFromUtf8(source), PathFromUtf8(target), fs::copy_options::none, ec);
        // The copy takes the source's mode, and a disc's files are read-only: the player's
        // copy must take the book's saves.
        if (!ec && !ClearReadOnly(target)) {
          PrintTo(stderr, "[engine] %s stays read-only: the book cannot save into it\n",
                  target.c_str());
        }
      }
    }
    return target;
  }
  std::string found = FindPathNoCase(program, name);
  return found.empty() ? JoinPath(program, name) : found;
}

}  // namespace port
