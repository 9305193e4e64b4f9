#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The text of this process's mount table (/proc/self/mountinfo on Linux); nothing when the
// system has none or it cannot be read.
[[nodiscard]] std::optional<std::string> ReadMountTable();

// The sub-folders of a folder as full paths, sorted by name; empty when it cannot be listed.
[[nodiscard]] std::vector<std::string> ListSubfolders(std::string_view folder);

// The answer of a desktop folder chooser.
struct FolderChoice {
  enum class Outcome {
    Chosen,       // `folder` holds the player's pick
    Cancelled,    // the player closed the chooser
    Unavailable,  // no chooser could be shown
  };
  Outcome outcome = Outcome::Unavailable;
  std::string folder;
  std::string via;  // which chooser answered: "portal", "zenity" or "kdialog"
};

// Asks the player for a folder through the XDG desktop portal's file chooser (on the session
// bus), falling back to zenity and then kdialog when the portal is missing.
[[nodiscard]] FolderChoice ChooseFolderOnDesktop(std::string_view title);

// The portal half of ChooseFolderOnDesktop: Unavailable when there is no session bus, no portal
// or one too old to pick folders.
[[nodiscard]] FolderChoice ChooseFolderThroughPortal(std::string_view title);

// The local path of a "file://" URI (an empty or "localhost" host only), with its %XX escapes
// decoded; nothing for any other URI or a broken escape.
[[nodiscard]] std::optional<std::string> PathFromFileUri(std::string_view uri);

}  // namespace port
