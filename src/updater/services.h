#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "updater/update_info.h"

// The services the update flow needs from the system. The flow itself makes no system call;
// each platform supplies these, and the tests supply stand-ins.
namespace upd {

// Shared by a worker thread and the progress dialog. done and total are read by the dialog
// while the worker writes them; cancel goes the other way. result and error are written by the
// worker before it sets finished and read only after that.
struct Transfer {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};  // 0 = not known
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  bool result = false;
  std::string error;
  bool overLimit = false;      // the transfer was stopped because more than its limit arrived
  bool userCancelled = false;  // written and read on the interface thread only
};

// An address split into its parts; the scheme is lower case, the port explicit.
struct UrlParts {
  std::string scheme;
  std::string host;
  uint16_t port = 0;
  std::string pathAndQuery;  // starts with "/"; the fragment is dropped
};

enum class HttpErrorKind {
  StartFailed,  // the HTTP library could not be started
  Connection,   // connecting, sending or receiving failed
  Cancelled,    // the transfer's cancel flag was seen while waiting for the network
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Connection;
  long code = 0;     // the library's error number
  std::string text;  // the library's message for it
};

struct HttpRead {
  size_t bytes = 0;  // 0 = the body has ended
  std::optional<HttpError> error;
};

class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual int Status() const = 0;
  [[nodiscard]] virtual std::optional<uint64_t> ContentLength() const = 0;
  // Reads the next piece of the body into buffer, at most buffer.size() bytes.
  [[nodiscard]] virtual HttpRead Read(std::span<uint8_t> buffer) = 0;
};

using HttpResult = std::variant<std::unique_ptr<HttpResponse>, HttpError>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends a GET over HTTPS with the user agent and the extra header lines ("Name: value\r\n"
  // each), and returns once the status is known. Redirects are followed only to HTTPS. cancel
  // may end a wait for the network early.
  [[nodiscard]] virtual HttpResult Get(const UrlParts& url, std::string_view extraHeaders,
                                       const std::atomic<bool>& cancel) = 0;
};

enum class Icon { Error, Warning, Information };

inline constexpr int kInstallButton = 100;
inline constexpr int kWebPageButton = 102;
inline constexpr int kRetryButton = 103;
inline constexpr int kCloseButton = 8;

struct MessageDialog {
  Icon icon = Icon::Information;
  std::string main;
  std::string content;
  bool offerWebPage = false;
  std::optional<std::string> retry;  // "label\nnote" of the retry command link
};

struct OfferDialog {
  std::string main;
  std::string content;       // may hold an <a href="whatsnew"> link
  std::string plainContent;  // the same without the link
  bool hasWhatsNew = false;
};

struct ProgressDialog {
  std::string main;
  std::string content;
  bool marquee = false;  // an endless bar instead of a percentage
};

// What a progress dialog shows at one timer tick.
struct ProgressView {
  bool finished = false;               // the worker is done: close the dialog
  std::optional<int> bar;              // 0..1000, none for an endless bar or an unknown total
  std::optional<std::string> content;  // new content text, none to keep the old
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Returns the button chosen: kRetryButton, kWebPageButton or anything else for close.
  virtual int ShowMessage(const MessageDialog& dialog) = 0;
  // True when the user chose to download and install. openLink is called with a link's target
  // (or "whatsnew") whenever the user follows one; the dialog stays open.
  [[nodiscard]] virtual bool ShowOffer(
      const OfferDialog& dialog, const std::function<void(std::string_view target)>& openLink) = 0;
  // Shows the dialog until tick() reports the work finished, calling it about ten times a
  // second. Cancel must not close the dialog: it calls PressCancel(transfer) and goes on
  // ticking.
  virtual void ShowProgress(const ProgressDialog& dialog, Transfer& transfer,
                            const std::function<ProgressView()>& tick) = 0;
};

// A file being written; Close reports whether everything reached it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  [[nodiscard]] virtual bool Write(std::span<const uint8_t> bytes) = 0;
  [[nodiscard]] virtual bool Close() = 0;
};

class System {
 public:
  virtual ~System() = default;
  // The installed game's version, none when it cannot be read.
  [[nodiscard]] virtual std::optional<Version> InstalledVersion() = 0;
  // True while the game holds its single-instance mutex (or it cannot be checked because
  // access is denied).
  [[nodiscard]] virtual bool GameRunning() = 0;
  // The updater's temporary folder with a trailing separator, created when missing; none when
  // it cannot be made safely.
  [[nodiscard]] virtual std::optional<std::string> TempFolder() = 0;
  // Creates the file, replacing an old one, not shared with other programs; null on failure.
  [[nodiscard]] virtual std::unique_ptr<OutputFile> CreateFile(const std::string& path) = 0;
  virtual void RemoveFile(const std::string& path) = 0;
  // SHA-256 of the file as 64 lower-case hexadecimal digits, empty on any failure.
  virtual std::string Sha256OfFile(const std::string& path) = 0;
  // Opens the file as the system opens a document, from the given working folder; true when
  // it was started.
  [[nodiscard]] virtual bool StartFile(const std::string& path,
                                       const std::string& workingFolder) = 0;
  // Opens the address in the user's browser.
  virtual void OpenAddress(const std::string& address) = 0;
};

// Sets the user's cancel: the dialog keeps running until the worker has finished.
inline void PressCancel(Transfer& transfer) {
  transfer.userCancelled = true;
  transfer.cancel = true;
}

}  // namespace upd
