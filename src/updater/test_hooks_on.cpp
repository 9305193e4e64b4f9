/*
 * Reads the test hooks from the environment: a certificate file, a dialog script whose answers
 * come from a file and whose dialogs are printed one per line to standard output, and the switch
 * that puts message boxes in place of task dialogs.
 */
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/process.h"
#include "updater/test_hooks.h"

namespace upd {
namespace {

// Turns each newline into the two characters backslash and n, so one dialog record never spans
// more than one output line.
std::string OneLine(const std::string& text) {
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

std::unique_ptr<DialogScript> ScriptedDialogs(const std::string& script) {
  std::vector<std::string> answers;
  std::ifstream in(script);
  for (std::string line; std::getline(in, line);) {
    // A script written on Windows keeps its CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped and take no answer.
    if (!line.empty()) answers.push_back(line);
  }
  return std::make_unique<DialogScript>(answers, [](const DialogRecord& r) {
    std::string buttons;
    for (const std::string& b : r.buttons)
      buttons += (buttons.empty() ? "" : ",") + b;
    std::printf("%s|%s|%s|%s|%s|%s\n", r.kind.c_str(), IconName(r.icon).c_str(),
                OneLine(r.main).c_str(), OneLine(r.content).c_str(), buttons.c_str(),
                r.answer.c_str());
    // Flushed at once so a reader of standard output gets each record while its dialog is shown,
    // even when output is a pipe.
    std::fflush(stdout);
  });
}

}  // namespace

TestHooks ReadTestHooks() {
  TestHooks hooks;
  hooks.caFile = port::GetEnvironment("TOTUPDT_CA_FILE");
  // A variable that is set but empty counts as unset.
  if (auto script = port::GetEnvironment("TOTUPDT_DIALOG_SCRIPT"); script && !script->empty()) {
    hooks.dialogs = ScriptedDialogs(*script);
  }
  // Only the exact value "1" turns it on.
  hooks.noTaskDialog = port::GetEnvironment("TOTUPDT_NO_TASK_DIALOG") == "1";
  return hooks;
}

}  // namespace upd
