/*
 * Drives the whole update as a series of dialogs over the Ui, HttpClient and System services.
 * RunUpdate calls CheckForUpdate, which fetches and parses the update description plus an optional
 * what's-new document. It then compares versions, saves the what's-new text to a temporary file
 * that TempFileGuard removes, shows the offer, waits until the game is closed, has
 * DownloadInstaller fetch and verify the installer, and starts it. Each network step goes through
 * RunWithProgress: the work runs on a worker thread while the UI thread polls CurrentProgress from
 * the shared Transfer. Retry loops build a fresh Transfer for every attempt.
 */
#include "updater/flow.h"

#include <vector>

#include "platform/thread.h"
#include "updater/download.h"
#include "updater/texts.h"

namespace upd {
namespace {

constexpr std::string_view kRetryDownload =
    "Restart download\nWe'll try to redownload the update again";

// hasWhatsNew is true only when the second download succeeded; whatsNew is then its bytes.
struct CheckResult {
  UpdateInfo info;
  std::vector<uint8_t> whatsNew;
  bool hasWhatsNew = false;
};

// The what's-new file lives only as long as the updater runs.
class TempFileGuard {
 public:
  explicit TempFileGuard(System& system) : system_(system) {}
  // Runs on every return from RunUpdate after Set, including after the installer has been started.
  ~TempFileGuard() {
    if (!path_.empty()) system_.RemoveFile(path_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Set(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }

 private:
  System& system_;
  std::string path_;
};

bool WriteWhole(System& system, const std::string& path, std::span<const uint8_t> bytes) {
  std::unique_ptr<OutputFile> file = system.CreateFile(path);
  if (!file) return false;
  // Close runs even after a failed write, so the handle is released before RemoveFile; the result
  // is false if either step failed.
  bool ok = file->Write(bytes);
  ok = file->Close() && ok;
  if (!ok) system.RemoveFile(path);
  return ok;
}

// Step 2: returns the exit code when the flow ends here.
std::optional<int> CheckForUpdate(const Services& services, const Config& config,
                                  CheckResult& check) {
  for (;;) {
    // Reset on each attempt so that nothing from a failed round carries over.
    check = {};
    Transfer transfer;
    ProgressDialog dialog{"Checking for updates...", "Contacting the update server.", true};
    RunWithProgress(services.ui, dialog, transfer, [&] {
      std::vector<uint8_t> ini;
      if (!Download(services.http, config.updateUrl, transfer, &ini, nullptr, kIniMemoryLimit)) {
        return false;
      }
      check.info =
          ParseUpdateIni(std::string_view(reinterpret_cast<const char*>(ini.data()), ini.size()));
      // The what's-new document is fetched only when the description names a version and an
      // installer and its readme address starts with https.
      if (!check.info.version.empty() && !check.info.install.empty() &&
          check.info.readme.starts_with("https://")) {
        // The same transfer, so that Cancel also stops this one; its failure is no failure.
        check.hasWhatsNew = Download(services.http, check.info.readme, transfer, &check.whatsNew,
                                     nullptr, kWhatsNewMemoryLimit);
        // Drops any partial bytes from a failed or oversized read.
        if (!check.hasWhatsNew) check.whatsNew.clear();
        transfer.error.clear();
      }
      return true;
    });
    // A cancelled transfer ends with 1 and no retry prompt.
    if (transfer.userCancelled) return 1;
    if (transfer.result) break;
    int answer = ShowMessageDialog(services, config,
                                   {Icon::Error, "Failed to fetch updates", transfer.error, true,
                                    std::string(kRetryDownload)});
    if (answer != kRetryButton) return 1;
  }
  // The flow also ends with 1 after a successful download when IsComplete rejects the parsed
  // description.
  if (!IsComplete(check.info)) {
    ShowMessageDialog(services, config,
                      {Icon::Error, "Failed to fetch updates",
                       "Failed to gather update information from server.", true, std::nullopt});
    return 1;
  }
  return std::nullopt;
}

// Steps 7 to 8: returns the installer's path once it is downloaded and verified, or the exit
// code when the flow ends.
std::variant<std::string, int> DownloadInstaller(const Services& services, const Config& config,
                                                 const UpdateInfo& info,
                                                 const std::optional<std::string>& folder) {
  System& system = services.system;
  // Without a folder this is a bare file name, used only in the error message, because no file is
  // created.
  std::string path = folder.value_or("") + InstallerFileName(info.install);
  for (;;) {
    // Without a safe temporary folder there is nowhere to put the file.
    std::unique_ptr<OutputFile> file = folder ? system.CreateFile(path) : nullptr;
    if (!file) {
      ShowMessageDialog(
          services, config,
          {Icon::Error, "Failed to download update",
           "Failed to download to " + path + " (is it locked or in use?).", true, std::nullopt});
      return 1;
    }
    Transfer transfer;
    ProgressDialog dialog{"Downloading...", "Starting download.", false};
    // Seeding total shows "0 of size" before the server answers. The declared size also becomes
    // the limit below, so a longer body sets overLimit.
    if (info.hasSize) {
      transfer.total = info.size;
      dialog.content = ProgressText(0, info.size);
    }
    RunWithProgress(services.ui, dialog, transfer, [&] {
      return Download(services.http, info.install, transfer, nullptr, file.get(),
                      info.hasSize ? info.size : kUndeclaredInstallerLimit);
    });
    // Close is always called, but its failure replaces only a success, so an earlier download
    // error keeps its own message.
    if (!file->Close() && transfer.result) {
      transfer.result = false;
      transfer.error = "Download failed to save (is it locked or the disk full?).";
    }
    // The handle is released before the file is hashed or removed.
    file.reset();

    MessageDialog failure{Icon::Error, "Failed to download update", "", true,
                          std::string(kRetryDownload)};
    // Branch order matters: cancel first, then plain errors, then size problems (overLimit counts
    // although result is false), then the checksum. With a declared size of 1000 and 900 bytes
    // done, the size branch is chosen.
    if (transfer.userCancelled) {
      failure.icon = Icon::Information;
      failure.content = "You have chosen to stop the download.";
    } else if (!transfer.result && !transfer.overLimit) {
      failure.content = transfer.error;
    } else if (transfer.overLimit || (info.hasSize && transfer.done != info.size)) {
      failure.main = "Corrupted download.";
      failure.content =
          "File size does not match compared to what was declared.\n\nThe file has been "
          "removed. Please try again.";
    } else if (!info.sha256.empty() && system.Sha256OfFile(path) != info.sha256) {
      failure.main = "Invalid checksum";
      failure.content =
          "The update retrieved does not correspond to the expected checksum.\n\nThe file has "
          "been removed. Please try again.";
    } else {
      return path;
    }
    // Each failure branch removes the partial file before asking whether to retry.
    system.RemoveFile(path);
    if (ShowMessageDialog(services, config, failure) != kRetryButton) return 1;
  }
}

}  // namespace

// With total 2000 and done 500 the bar is 500 × 1000 ÷ 2000 = 250. In marquee mode, or with total
// 0, the bar and text stay at their defaults.
ProgressView CurrentProgress(const Transfer& transfer, bool marquee) {
  ProgressView view;
  view.finished = transfer.finished.load();
  uint64_t total = transfer.total;
  if (!marquee && total > 0) {
    uint64_t done = transfer.done;
    // The clamp fills the bar when done passes total, while the text still shows the real count.
    uint64_t clamped = done > total ? total : done;
    // done × 1000 would overflow only past 16 EiB ÷ 1000; divide first for such totals.
    uint64_t per = total > UINT64_MAX / 1000 ? clamped / (total / 1000) : clamped * 1000 / total;
    view.bar = static_cast<int>(per > 1000 ? 1000 : per);
    view.content = ProgressText(done, total);
  }
  return view;
}

void RunWithProgress(Ui& ui, const ProgressDialog& dialog, Transfer& transfer,
                     const std::function<bool()>& work) {
  // The worker captures by reference; every captured object outlives it because Join follows.
  port::Thread worker([&] {
    transfer.result = work();
    transfer.finished = true;
  });
  // The UI thread stays in ShowProgress and polls through the callback. The Join afterwards makes
  // sure work has ended before transfer and dialog can go out of scope.
  ui.ShowProgress(dialog, transfer, [&] { return CurrentProgress(transfer, dialog.marquee); });
  worker.Join();
}

int ShowMessageDialog(const Services& services, const Config& config, const MessageDialog& dialog) {
  int answer = services.ui.ShowMessage(dialog);
  // The answer is returned even when the page was opened, so callers still see the button.
  if (answer == kWebPageButton) OpenWebPage(services.system, config.webPage);
  return answer;
}

void OpenWebPage(System& system, std::string_view address) {
  if (IsWebAddress(address)) system.OpenAddress(std::string(address));
}

int RunUpdate(const Services& services, const Config& config) {
  System& system = services.system;
  CheckResult check;
  if (auto exit = CheckForUpdate(services, config, check)) return *exit;
  const UpdateInfo& info = check.info;

  std::optional<Version> installed = system.InstalledVersion();
  Version offered = ParseVersion(info.version);
  // An unknown installed version always gets the offer; equal versions count as up to date and
  // exit with 0.
  if (installed && !(offered > *installed)) {
    ShowMessageDialog(
        services, config,
        {Icon::Information, "Tottles Duvevuzuz Game (x64) is up to date!",
         "You're running the latest version! There is no need to update.", false, std::nullopt});
    return 0;
  }

  // With no folder, no what's-new file is written and DownloadInstaller reports an error.
  std::optional<std::string> folder = system.TempFolder();
  TempFileGuard whatsNew(system);
  // The opener may pick a handler by the bytes rather than the name: anything but text or RTF
  // (a program saved as ".txt") is not handed on.
  if (check.hasWhatsNew && folder && IsTextDocument(check.whatsNew)) {
    std::string path = *folder + "whatsnew" + WhatsNewExtension(info.readme);
    // The path is handed to the guard only after a successful write; WriteWhole removes the file
    // itself on failure.
    if (WriteWhole(system, path, check.whatsNew)) whatsNew.Set(path);
  }

  OfferText text = MakeOfferText(offered, installed.has_value(),
                                 info.hasSize ? std::optional(info.size) : std::nullopt,
                                 !whatsNew.Path().empty());
  OfferDialog offer{"New update available!", text.content, text.plainContent,
                    !whatsNew.Path().empty()};
  // Handles links chosen in the offer. *folder is valid here because a what's-new path exists only
  // when a folder did.
  bool install = services.ui.ShowOffer(offer, [&](std::string_view target) {
    if (target == "whatsnew" && !whatsNew.Path().empty()) {
      // The offer stays on screen whether or not the document opened: there is nothing else
      // to offer in its place.
      static_cast<void>(system.StartFile(whatsNew.Path(), *folder));
    } else {
      OpenWebPage(system, target);
    }
  });
  if (!install) return 0;

  // Repeats until the game is closed or the user declines, which exits with 0.
  while (system.GameRunning()) {
    int answer =
        ShowMessageDialog(services, config,
                          {Icon::Warning, "Before we can continue...",
                           "You need to close Tottles Duvevuzuz Game before proceeding.", false,
                           std::string("Try again\nOnce fully closed, the update will continue.")});
    if (answer != kRetryButton) return 0;
  }

  auto downloaded = DownloadInstaller(services, config, info, folder);
  if (auto* exit = std::get_if<int>(&downloaded)) return *exit;
  const std::string& path = std::get<std::string>(downloaded);

  // Reaching here means DownloadInstaller created the file, which it does only when folder has a
  // value.
  if (system.StartFile(path, *folder)) return 0;
  // The installer stays on disk so that the user can run it by hand.
  ShowMessageDialog(
      services, config,
      {Icon::Error, "Failed to open installer",
       "We've downloaded the update to:\n" + path + "\n\nPlease run the installer manually.", false,
       std::nullopt});
  return 1;
}

}  // namespace upd
