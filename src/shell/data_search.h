#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// One line of the mount table: where a file system is mounted and its type.
struct MountEntry {
  std::string mountPoint;
  std::string fsType;
};

// Reads the text of /proc/self/mountinfo: the fifth field of a line is the mount point (with
// its octal escapes such as "\040" for a blank undone), the field after the lone "-" the type.
// Lines that do not have that shape are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// What keeps `folder` from being a data folder, in words for the player and the log ("no
// PROGRAM folder", "no OUTLINE file in its PROGRAM folder"), or empty when it holds
// PROGRAM/OUTLINE (letter case ignored).
std::string MissingBookPart(std::string_view folder);

// What a folder chooser said.
struct ChooserAnswer {
  enum class Outcome { Chosen, Cancelled, Unavailable };
  Outcome outcome = Outcome::Unavailable;
  std::string folder;
};

// Everything the data-folder search asks of the system, so that tests hand in their own.
struct DataSearchServices {
  std::string programFolder;        // the program's own folder; empty when unknown
  std::string currentFolder = ".";  // where the program was started from
  std::string rememberedFolder;     // settings.ini [Data] folder; empty when none
  std::function<std::optional<std::string>()> mountTable;                 // nothing: no mount table
  std::function<std::vector<std::string>(std::string_view)> listFolders;  // sub-folders
  std::optional<std::string> user;  // login name, for /media/<user> and /run/media/<user>
  // Shows the folder chooser with this title; empty when there is none (a console run).
  std::function<ChooserAnswer(std::string_view title)> chooseFolder;
  // Tells the player why the chosen folder was refused; true to choose again.
  std::function<bool(std::string_view message)> askChooseAgain;
};

struct DataSearchResult {
  std::optional<std::string> folder;  // nothing when no place served
  // Found by a search or the chooser: worth remembering for the next start.
  bool remember = false;
  std::vector<std::string> report;  // one log line per place looked at
};

// The chooser's title: it says what to pick.
inline constexpr std::string_view kChooserTitle =
    "Where is the Tottles Duvevuzuz disc? Choose the folder that holds PROGRAM and VRK";

// Looks for the data folder in order: the program's folder when it holds a PROGRAM entry; then
// the first of these that holds PROGRAM/OUTLINE: the current folder, the remembered folder,
// the mount points of ISO 9660 and UDF file systems, the folders under /media/<user> and
// /run/media/<user>, and a folder the player chooses.
DataSearchResult FindDataFolder(const DataSearchServices& services);

}  // namespace port
