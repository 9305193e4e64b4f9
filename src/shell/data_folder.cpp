#include "shell/data_folder.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "shell/data_search.h"
#include "shell/folders.h"
#include "shell/settings.h"

namespace port {
namespace {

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

bool AskChooseAgain(std::string_view message) {
  enum Button { kCancel, kAgain };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAgain, "Choose again"},
  };
  std::string title(kAppName);
  std::string text(message);
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_WARNING;
  box.title = title.c_str();
  box.message = text.c_str();
  box.numbuttons = SDL_arraysize(buttons);
  box.buttons = buttons;
  int pressed = kCancel;
  // A box that cannot be shown cannot be answered: the search ends there.
  return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == kAgain;
}

std::string Absolute(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(folder), ec);
  return ec ? folder : Utf8FromPath(path.lexically_normal());
}

}  // namespace

std::vector<std::string> SettleDataFolder(LaunchOptions& options, std::string_view settingsFolder) {
  DataSearchServices services;
  services.programFolder = ExecutableFolder();
  services.rememberedFolder =
      IniValue(ReadIni(SettingsPath(settingsFolder)), kDataSection, "folder");
  services.mountTable = ReadMountTable;
  services.listFolders = ListSubfolders;
  services.user = GetEnvironment("USER");
  if (!services.user || services.user->empty()) services.user = GetEnvironment("LOGNAME");
  services.chooseFolder = AskDesktop;
  services.askChooseAgain = AskChooseAgain;

  DataSearchResult result = FindDataFolder(services);
  if (result.folder) {
    options.dataDir = *result.folder;
    if (result.remember && !settingsFolder.empty()) {
      StoreSettings(settingsFolder, kDataSection, {{"folder", Absolute(*result.folder)}});
    }
  } else {
    result.report.push_back("data search: nothing found; trying " + options.dataDir);
  }
  return result.report;
}

}  // namespace port
