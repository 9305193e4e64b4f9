/*
 * Connects the system's services (executable folder, settings file, mount table, folder listing,
 * login name, desktop chooser and dialogs) to FindDataFolder. It then applies the result to the
 * launch options and saves a newly found folder in the settings.
 */
#include "shell/data_folder.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "shell/data_search.h"
#include "shell/dialogs.h"
#include "shell/folders.h"
#include "shell/settings.h"

namespace port {
namespace {

// Turns the desktop chooser's outcome into the search's answer; an unavailable chooser gives a
// default-constructed answer.
ChooserAnswer AskDesktop(std::string_view title) {
  FolderChoice choice = ChooseFolderOnDesktop(title);
  switch (choice.outcome) {
    case FolderChoice::Outcome::Chosen:
      return {ChooserAnswer::Outcome::Chosen, choice.folder};
    case FolderChoice::Outcome::Cancelled:
      return {ChooserAnswer::Outcome::Cancelled, {}};
    case FolderChoice::Outcome::Unavailable:
      break;
  }
  return {};
}

std::string Absolute(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(folder), ec);
  // On a filesystem error the folder is kept as given. Otherwise it is made absolute and lexically
  // normal, so a later start from another working folder reads the same place.
  return ec ? folder : Utf8FromPath(path.lexically_normal());
}

}  // namespace

std::vector<std::string> SettleDataFolder(LaunchOptions& options, std::string_view settingsFolder,
                                          Dialogs& dialogs) {
  DataSearchServices services;
  services.programFolder = ExecutableFolder();
  services.rememberedFolder =
      IniValue(ReadIni(SettingsPath(settingsFolder)), kDataSection, "folder");
  services.mountTable = ReadMountTable;
  services.listFolders = ListSubfolders;
  services.user = GetEnvironment("USER");
  // An unset or empty USER falls back to LOGNAME, because the removable-media step needs a login
  // name.
  if (!services.user || services.user->empty()) services.user = GetEnvironment("LOGNAME");
  services.chooseFolder = AskDesktop;
  services.askChooseAgain = [&dialogs](std::string_view message) {
    return dialogs.AskChooseAgain(message);
  };

  DataSearchResult result = FindDataFolder(services);
  if (result.folder) {
    options.dataDir = *result.folder;
    if (result.remember && !settingsFolder.empty()) {
      // A failed save is logged; the next start searches again.
      (void)StoreSettings(settingsFolder, kDataSection, {{"folder", Absolute(*result.folder)}});
    }
  } else {
    result.report.push_back("data search: nothing found; trying " + options.dataDir);
  }
  return result.report;
}

}  // namespace port
