// TOTUPDT: checks the configured address for a newer version of the game and installs it.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "updater/config.h"
#include "updater/flow.h"
#include "updater/http_curl.h"
#include "updater/scripted_ui.h"
#include "updater/system_posix.h"
#include "updater/ui_sdl.h"

namespace {

std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Unattended runs (the tests) answer the dialogs from a file, one answer a line, and print each
// dialog as "kind|icon|main|content|buttons|answer".
std::unique_ptr<upd::Ui> MakeUi() {
  auto script = port::GetEnvironment("TOTUPDT_DIALOG_SCRIPT");
  if (!script || script->empty()) return std::make_unique<upd::SdlUi>();
  std::vector<std::string> answers;
  std::ifstream in(*script);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) answers.push_back(line);
  }
  return std::make_unique<upd::ScriptedUi>(answers, [](const upd::DialogRecord& r) {
    std::string buttons;
    for (const std::string& b : r.buttons)
      buttons += (buttons.empty() ? "" : ",") + b;
    std::printf("%s|%s|%s|%s|%s|%s\n", r.kind.c_str(), upd::IconName(r.icon).c_str(),
                OneLine(r.main).c_str(), OneLine(r.content).c_str(), buttons.c_str(),
                r.answer.c_str());
    std::fflush(stdout);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string exeFolder = port::ExecutableFolder();
  upd::PosixSystem system({.exeFolder = exeFolder, .tempBase = upd::SystemTempFolder()});
  if (!system.AcquireUpdaterMutex()) return 0;

  upd::Config config = upd::LoadConfig(exeFolder);
  if (auto url = upd::UrlFromCommandLine(argc, argv)) config.updateUrl = *url;

  upd::CurlOptions curl;
  // Lets a test trust its own throw-away certificate instead of the system's.
  if (auto ca = port::GetEnvironment("TOTUPDT_CA_FILE")) curl.caFile = *ca;
  upd::CurlClient http(curl);
  std::unique_ptr<upd::Ui> ui = MakeUi();
  return upd::RunUpdate({*ui, http, system}, config);
}
