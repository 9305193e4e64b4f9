/*
 * Turns an address into checked parts and streams an HTTPS body into memory or a file. SplitUrl
 * checks every character, lowercases the scheme, refuses user names, splits a bracketed or plain
 * host from the port and path, and fills the default port. Download calls SplitUrl, refuses
 * anything but https, makes one Get, checks the status, then reads pieces of up to kBlockSize
 * bytes in a loop. Before keeping each piece it enforces the byte limit, and it updates
 * transfer.total and transfer.done, which the progress display reads. Every failure becomes a user
 * message in transfer.error through Fail or FailWith.
 */
#include "updater/download.h"

namespace upd {
namespace {

// The largest piece read at once; the progress bar moves once per piece.
constexpr size_t kBlockSize = 262144;
// Sent with every request so that caches along the way do not answer with an old copy.
constexpr std::string_view kExtraHeaders = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
constexpr std::string_view kCancelled = "You have chosen to stop the download.";

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// An all-whitespace string first loses everything after position 0, which empties it; the second
// erase then removes nothing.
std::string Trimmed(std::string text) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t end = text.find_last_not_of(kSpace);
  text.erase(end == std::string::npos ? 0 : end + 1);
  size_t begin = text.find_first_not_of(kSpace);
  text.erase(0, begin == std::string::npos ? text.size() : begin);
  return text;
}

// Returns false so that callers can write `return Fail(...)`.
bool Fail(Transfer& transfer, std::string message) {
  transfer.error = std::move(message);
  return false;
}

// A connection error falls out of the switch and reaches the general message, which carries the
// code and the trimmed text.
bool FailWith(Transfer& transfer, const HttpError& error) {
  switch (error.kind) {
    case HttpErrorKind::Cancelled:
      return Fail(transfer, std::string(kCancelled));
    case HttpErrorKind::StartFailed:
      return Fail(transfer, "Windows' internet functions could not be started.");
    case HttpErrorKind::Connection:
      break;
  }
  return Fail(transfer, "Failed to connect to update server (error " + std::to_string(error.code) +
                            "). " + Trimmed(error.text) +
                            "\n\nPlease verify your internet connection and restart the update "
                            "process.");
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view address) {
  for (char c : address) {
    auto u = static_cast<unsigned char>(c);
    // Control characters, space, DEL and backslash reject the whole address before any splitting.
    if (u <= 0x20 || u == 0x7F || c == '\\') return std::nullopt;
  }
  size_t colon = address.find("://");
  // A position of 0 means an empty scheme, as in "://host".
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  for (char c : address.substr(0, colon)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.')) {
      return std::nullopt;
    }
    parts.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view rest = address.substr(colon + 3);
  rest = rest.substr(0, rest.find('#'));
  size_t pathStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, pathStart);
  std::string_view path = pathStart == std::string_view::npos ? "" : rest.substr(pathStart);
  // User names in addresses only serve to disguise the host.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The host keeps its brackets. "[]" is rejected further down because its size is 2.
    host = authority.substr(0, close + 1);
    for (char c : host.substr(1, host.size() - 2)) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                c == ':' || c == '.';
      if (!ok) return std::nullopt;
    }
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      // Anything after ']' must be a port, so "[::1]x" is rejected.
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
    if (host.size() <= 2) return std::nullopt;
  } else {
    // Only the first ':' splits, so "h:1:2" gives the port "1:2", which the digit check then
    // rejects.
    size_t portColon = authority.find(':');
    if (portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    for (char c : host) {
      if (!IsHostChar(c)) return std::nullopt;
    }
  }
  parts.host = host;

  if (!port.empty()) {
    uint32_t value = 0;
    // At most 5 digits (99999) fit in value, so the loop cannot overflow; the range check follows.
    if (port.size() > 5) return std::nullopt;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    parts.port = static_cast<uint16_t>(value);
  } else {
    // Any other scheme gets port 0; Download refuses such addresses anyway.
    parts.port = parts.scheme == "https" ? 443 : parts.scheme == "http" ? 80 : 0;
  }
  parts.pathAndQuery = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  return parts;
}

bool Download(HttpClient& client, std::string_view address, Transfer& transfer,
              std::vector<uint8_t>* memory, OutputFile* file, uint64_t limit) {
  std::optional<UrlParts> url = SplitUrl(address);
  if (!url) return Fail(transfer, "Illegal address (" + std::string(address) + ")");
  if (url->scheme != "https") {
    return Fail(transfer, "The updater is only taking https:// addresses (address used: " +
                              std::string(address) + ").");
  }

  HttpResult got = client.Get(*url, kExtraHeaders, transfer.cancel);
  if (auto* error = std::get_if<HttpError>(&got)) return FailWith(transfer, *error);
  // Safe once the error case is ruled out: the variant then holds the response.
  HttpResponse& response = *std::get<std::unique_ptr<HttpResponse>>(got);

  int status = response.Status();
  if (status == 404)
    return Fail(transfer, "Couldn't find the update file from the server (404 Not Found)");
  if (status != 200) {
    return Fail(transfer,
                "The update server answered with an error (" + std::to_string(status) + ").");
  }
  // Without a declared length, total keeps whatever the caller set.
  if (auto length = response.ContentLength()) transfer.total = *length;

  std::vector<uint8_t> block(kBlockSize);
  // In memory mode the bytes already in the vector count toward the limit: with 100 held and a
  // limit of 65536, only 65436 more are accepted.
  uint64_t received = memory ? memory->size() : 0;
  for (;;) {
    if (transfer.cancel) return Fail(transfer, std::string(kCancelled));
    HttpRead read = response.Read(block);
    if (read.error) return FailWith(transfer, *read.error);
    // Zero bytes without an error marks the end of the body, which is success.
    if (read.bytes == 0) return true;
    std::span<const uint8_t> piece(block.data(), read.bytes);
    // Checked before anything is kept, so a server that sends without end fills neither memory
    // nor the disk.
    if (received > limit || piece.size() > limit - received) {
      transfer.overLimit = true;
      return Fail(transfer, memory ? "The update file seems to be larger than usual."
                                   : "File size does not match compared to what was declared.");
    }
    received += piece.size();
    if (memory) {
      memory->insert(memory->end(), piece.begin(), piece.end());
    } else if (!file || !file->Write(piece)) {
      return Fail(transfer, "Download failed to save (is it locked or the disk full?).");
    }
    // done counts only this transfer's bytes, while received also counts bytes the vector held
    // beforehand.
    transfer.done += piece.size();
  }
}

}  // namespace upd
