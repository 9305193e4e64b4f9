#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "updater/services.h"

namespace upd {

struct Config {
  std::string updateUrl;  // address of the update description
  std::string webPage;    // page opened by the web-page buttons and by links
};

struct Services {
  Ui& ui;
  HttpClient& http;
  System& system;
};

// Runs a work function on a new thread while the progress dialog is shown; returns after the
// dialog has closed and the thread has been joined. work returns the transfer's result and
// must not touch the dialog.
void RunWithProgress(Ui& ui, const ProgressDialog& dialog, Transfer& transfer,
                     const std::function<bool()>& work);

// What the progress dialog shows now: finished once the worker is done; in percentage mode with
// a known total, the bar at done × 1000 ÷ total and the progress text.
ProgressView CurrentProgress(const Transfer& transfer, bool marquee);

// Shows a message dialog; the web-page button also opens the configured page. Returns the
// button chosen.
int ShowMessageDialog(const Services& services, const Config& config, const MessageDialog& dialog);

// Opens the address only when it is a web address.
void OpenWebPage(System& system, std::string_view address);

// The whole update: check, compare, offer, wait for the game, download, verify, start. Returns
// the process exit code: 0 when up to date, declined, or the installer was started; 1 when
// something failed or the user cancelled a transfer.
int RunUpdate(const Services& services, const Config& config);

}  // namespace upd
