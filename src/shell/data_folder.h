#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/launch_options.h"

namespace port {

class Dialogs;

// Settles options.dataDir when --data was not given: searches the places of FindDataFolder
// with the system's mount table, folder listing and folder chooser, and remembers a folder it
// found or was given in settings.ini of `settingsFolder` ([Data] folder=), where the next start
// looks first; after a chosen folder that does not serve it asks through `dialogs` whether to
// choose again. When nothing serves, dataDir keeps what it had. Returns the lines for the log,
// which is not open yet.
std::vector<std::string> SettleDataFolder(LaunchOptions& options, std::string_view settingsFolder,
                                          Dialogs& dialogs);

}  // namespace port
