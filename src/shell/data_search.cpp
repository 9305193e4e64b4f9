/*
 * Finds the folder that holds the book's data by trying places in a fixed order and adding a
 * report line for each. Search runs the steps in this order: the program folder with a PROGRAM
 * entry, the current folder, the remembered folder, mounted optical discs, removable media under
 * the login name, and then the folder chooser. The first place that serves ends the search. The
 * remember flag ends up set only when a folder is found after the remembered one was absent or
 * failed.
 */
#include "shell/data_search.h"

#include <array>

#include "base/file_io.h"
#include "platform/files.h"

namespace port {
namespace {

// A mountinfo line has ten fields or so; a longer one is not a mount table line.
constexpr size_t kMaxMountFields = 64;
// Mount types of optical discs and their images.
constexpr std::array<std::string_view, 2> kDiscFileSystems = {"iso9660", "udf"};

// Undoes the kernel's escapes of blank, tab, line feed and backslash ("\040" and so on); an
// escape cut short or not in octal stays as written.
std::string UnescapeMountField(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      // Three octal digits give at most 0777 = 511, so a NUL or a value beyond a byte is copied
      // literally. "My\040Disc" becomes "My Disc", and "\0401" becomes " 1".
      int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // A NUL would cut the path short at the file system.
      if (value > 0 && value < 256) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Runs of blanks yield no empty fields, and splitting stops once 65 fields are collected, so an
  // overlong line is cut short rather than split fully.
  while (start < line.size() && fields.size() <= kMaxMountFields) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

class Search {
 public:
  explicit Search(const DataSearchServices& services) : services_(services) {}

  // True when `folder` serves; the report says either way.
  bool Try(std::string_view place, const std::string& folder) {
    std::string missing = MissingBookPart(folder);
    if (missing.empty()) {
      result_.folder = folder;
      Note(std::string(place) + " " + folder + ": found");
      return true;
    }
    Note(std::string(place) + " " + folder + ": " + missing);
    return false;
  }

  void Note(const std::string& line) { result_.report.push_back("data search: " + line); }

  bool MountedDiscs() {
    auto table = services_.mountTable ? services_.mountTable() : std::nullopt;
    if (!table) {
      Note("mounted discs: no mount table");
      return false;
    }
    bool anyDisc = false;
    for (const MountEntry& mount : ParseMountInfo(*table)) {
      bool disc = false;
      for (std::string_view type : kDiscFileSystems)
        disc = disc || mount.fsType == type;
      if (!disc) continue;
      anyDisc = true;
      // Disc mounts are tried in table order, and the first one whose folder serves ends the
      // search.
      if (Try("disc (" + mount.fsType + ")", mount.mountPoint)) return true;
    }
    if (!anyDisc) Note("mounted discs: no ISO 9660 or UDF file system is mounted");
    return false;
  }

  bool MediaFolders() {
    if (!services_.user || services_.user->empty()) {
      Note("removable media: the login name is unknown");
      return false;
    }
    // Every subfolder under each root plus the login name is a candidate; an empty or unavailable
    // listing only adds a report line.
    for (std::string_view root : {"/media/", "/run/media/"}) {
      std::string parent = std::string(root) + *services_.user;
      std::vector<std::string> folders =
          services_.listFolders ? services_.listFolders(parent) : std::vector<std::string>{};
      if (folders.empty()) Note("removable media " + parent + ": nothing there");
      for (const std::string& folder : folders) {
        if (Try("removable media", folder)) return true;
      }
    }
    return false;
  }

  bool Chooser() {
    if (!services_.chooseFolder) {
      Note("folder chooser: not offered");
      return false;
    }
    // Asks again after each folder that does not serve. It stops when one serves, when the player
    // cancels, when no chooser exists, or when the player declines to choose again.
    for (;;) {
      ChooserAnswer answer = services_.chooseFolder(kChooserTitle);
      if (answer.outcome == ChooserAnswer::Outcome::Unavailable) {
        Note("folder chooser: none available (no desktop portal, zenity or kdialog)");
        return false;
      }
      if (answer.outcome == ChooserAnswer::Outcome::Cancelled) {
        Note("folder chooser: cancelled by the player");
        return false;
      }
      if (Try("chosen folder", answer.folder)) return true;
      std::string message = "The folder " + answer.folder + " cannot be used: it has " +
                            MissingBookPart(answer.folder) +
                            ".\n\nChoose the folder of the Tottles Duvevuzuz disc (or of a copy "
                            "of it) that holds the PROGRAM folder with the OUTLINE file.";
      if (!services_.askChooseAgain || !services_.askChooseAgain(message)) {
        Note("folder chooser: the player gave up");
        return false;
      }
    }
  }

  DataSearchResult Run() {
    const std::string& program = services_.programFolder;
    // Unlike MissingBookPart, this check needs only a PROGRAM or program entry to exist, in one of
    // those two spellings; it does not look for an OUTLINE file.
    if (!program.empty() && (StatPath(JoinPath(program, "PROGRAM")).exists ||
                             StatPath(JoinPath(program, "program")).exists)) {
      Note("program folder " + program + ": found");
      result_.folder = program;
      return result_;
    }
    Note("program folder " + (program.empty() ? std::string("(unknown)") : program) +
         ": no PROGRAM folder");
    if (Try("current folder", services_.currentFolder)) return result_;

    // Set before the remembered folder is tried so that any later find is saved. It is cleared
    // again when the remembered folder itself serves, since that folder is already stored, and
    // when nothing serves.
    result_.remember = true;
    if (services_.rememberedFolder.empty()) {
      Note("remembered folder: none in settings.ini");
    } else if (Try("remembered folder", services_.rememberedFolder)) {
      result_.remember = false;
      return result_;
    }
    if (MountedDiscs() || MediaFolders() || Chooser()) return result_;
    result_.remember = false;
    return result_;
  }

 private:
  const DataSearchServices& services_;
  DataSearchResult result_;
};

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
    start = end + 1;
    // id, parent, device, root, mount point, options, optional fields..., "-", type, source.
    constexpr size_t kMountPointField = 4;
    constexpr size_t kFirstOptionalField = 6;
    // The optional fields vary in number, so the "-" separator is searched for from field 6
    // onward; the field after it is the type and field 4 is the mount point. A line with no
    // separator, or with nothing after it, adds nothing. Example: "36 35 98:0 /mnt1 /mnt/a rw
    // master:1 - iso9660 /dev/sr0 ro" gives mount point /mnt/a and type iso9660.
    for (size_t i = kFirstOptionalField; i + 1 < fields.size(); ++i) {
      if (fields[i] != "-") continue;
      mounts.push_back(
          {UnescapeMountField(fields[kMountPointField]), UnescapeMountField(fields[i + 1])});
      break;
    }
  }
  return mounts;
}

std::string MissingBookPart(std::string_view folder) {
  // Returns an empty text when the folder serves, and otherwise the first missing part, which the
  // chooser's message quotes. Names are matched ignoring case, and OUTLINE must be something other
  // than a folder.
  if (!StatPath(folder).directory) return "no such folder";
  std::string program = FindPathNoCase(folder, "PROGRAM");
  if (program.empty() || !StatPath(program).directory) return "no PROGRAM folder";
  std::string outline = FindPathNoCase(program, "OUTLINE");
  if (outline.empty() || StatPath(outline).directory)
    return "no OUTLINE file in its PROGRAM folder";
  return {};
}

DataSearchResult FindDataFolder(const DataSearchServices& services) {
  return Search(services).Run();
}

}  // namespace port
