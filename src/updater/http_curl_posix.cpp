/*
 * Implements HttpClient on libcurl's multi interface so that the caller pulls the body piece by
 * piece. CurlClient pairs the global init and cleanup. Get builds a CurlResponse, whose Start sets
 * up an easy handle (https only, peer and host verification, TLS versions, timeouts, write
 * callback), attaches it to its own multi handle and pumps until the status is known. OnWrite
 * stores one piece and pauses libcurl while that piece is unread. Read hands out the stored bytes,
 * and Pump resumes, performs and polls until data or the end arrives, checking the cancel flag on
 * every round.
 */
#include "updater/http_curl.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

#include "updater/texts.h"

namespace upd {
namespace {

// Matches the largest piece the updater reads, so one callback fills one read.
constexpr long kCurlBufferSize = 262144;
// The longest a poll waits before the loop checks the cancel flag again.
constexpr int kPollMs = 100;
constexpr long kMaxRedirects = 10;
// Lowest version in the low bits, highest in the max bits, as CURLOPT_SSLVERSION expects.
constexpr long kTlsVersions =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
// For a TLS library that cannot offer 1.3.
constexpr long kTls12Only =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlResponse : public HttpResponse {
 public:
  explicit CurlResponse(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  // Detaches the easy handle while both handles still exist; the member deleters then free them.
  ~CurlResponse() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
  }
  CurlResponse(const CurlResponse&) = delete;
  CurlResponse& operator=(const CurlResponse&) = delete;

  std::optional<HttpError> Start(const UrlParts& url, std::string_view extraHeaders,
                                 const CurlOptions& options) {
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) return HttpError{HttpErrorKind::StartFailed, 0, ""};
    // Splits on CRLF and skips empty pieces, so the trailing CRLF of kExtraHeaders adds nothing
    // and its two headers become two list entries.
    while (!extraHeaders.empty()) {
      size_t end = extraHeaders.find("\r\n");
      std::string line(extraHeaders.substr(0, end));
      extraHeaders = end == std::string_view::npos ? "" : extraHeaders.substr(end + 2);
      if (line.empty()) continue;
      // Once a list exists, curl_slist_append returns the same head. release followed by reset
      // keeps one owner without freeing it; on failure the old list stays owned by headers_.
      curl_slist* grown = curl_slist_append(headers_.get(), line.c_str());
      if (!grown) return HttpError{HttpErrorKind::StartFailed, 0, ""};
      (void)headers_.release();
      headers_.reset(grown);
    }
    // The address is rebuilt from checked parts, so libcurl never sees anything the updater
    // did not accept.
    address_ = url.scheme + "://" + url.host + ":" + std::to_string(url.port) + url.pathAndQuery;
    userAgent_ = std::string(kUserAgent);
    CURL* e = easy_.get();
    // Emptied so that ErrorOf can tell whether libcurl wrote a message.
    errorBuffer_[0] = '\0';
    // The chain stops at the first option that fails; SSLVERSION first asks for 1.2 to 1.3 and
    // falls back to 1.2 only.
    bool ok =
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_URL, address_.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent_.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        (curl_easy_setopt(e, CURLOPT_SSLVERSION, kTlsVersions) == CURLE_OK ||
         curl_easy_setopt(e, CURLOPT_SSLVERSION, kTls12Only) == CURLE_OK) &&
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.receiveTimeoutS) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kCurlBufferSize) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlResponse::OnWrite) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (ok && !options.caFile.empty()) {
      ok = curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
    }
    if (!ok || curl_multi_add_handle(multi_.get(), e) != CURLM_OK) {
      return HttpError{HttpErrorKind::StartFailed, 0, ""};
    }
    // The status is known once the first piece of the body or the end has arrived.
    if (auto error = Pump()) return error;
    // The transfer finished with an error before any body arrived.
    if (ended_ && result_ != CURLE_OK) return ErrorOf(result_);
    long status = 0;
    // If the query fails, status stays 0, which Download reports as a server error.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    curl_off_t length = -1;
    // libcurl reports -1 when no length is known, which leaves contentLength_ empty.
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      contentLength_ = static_cast<uint64_t>(length);
    }
    return std::nullopt;
  }

  int Status() const override { return status_; }
  std::optional<uint64_t> ContentLength() const override { return contentLength_; }

  // While stored bytes remain, Pump returns at once and Read only copies. A 262144-byte piece read
  // into a 100000-byte buffer takes three calls: 100000, 100000, 62144.
  HttpRead Read(std::span<uint8_t> buffer) override {
    if (auto error = Pump()) return {0, error};
    if (ended_ && pendingPos_ == pending_.size()) {
      if (result_ != CURLE_OK) return {0, ErrorOf(result_)};
      return {0, std::nullopt};
    }
    size_t n = std::min(buffer.size(), pending_.size() - pendingPos_);
    std::memcpy(buffer.data(), pending_.data() + pendingPos_, n);
    pendingPos_ += n;
    return {n, std::nullopt};
  }

 private:
  // Called from inside curl_multi_perform on the reading thread; assign replaces the whole stored
  // buffer, which is empty by then.
  static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* response = static_cast<CurlResponse*>(self);
    // Hold libcurl back until the reader has taken the previous piece; it offers this one again
    // after the pause ends.
    if (response->pendingPos_ < response->pending_.size()) {
      response->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    size_t bytes = size * count;
    response->pending_.assign(data, data + bytes);
    response->pendingPos_ = 0;
    return bytes;
  }

  // Drives the transfer until a piece of the body is waiting or it has ended.
  std::optional<HttpError> Pump() {
    // Nothing is waiting when pendingPos_ has reached the end of pending_.
    while (pendingPos_ == pending_.size() && !ended_) {
      if (cancel_) return HttpError{HttpErrorKind::Cancelled, 0, ""};
      // Resuming can deliver the held piece at once, so the loop condition is checked again before
      // performing.
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        continue;
      }
      int running = 0;
      CURLMcode code = curl_multi_perform(multi_.get(), &running);
      if (code != CURLM_OK)
        return HttpError{HttpErrorKind::Connection, code, curl_multi_strerror(code)};
      int queued = 0;
      // Drains every queued message; a DONE message records the transfer's final result.
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
          ended_ = true;
          result_ = message->data.result;
        }
      }
      if (pendingPos_ < pending_.size() || ended_) break;
      // No running transfer and no DONE message is also treated as the end.
      if (running == 0) {
        ended_ = true;
        break;
      }
      // Waits for socket activity for at most kPollMs.
      code = curl_multi_poll(multi_.get(), nullptr, 0, kPollMs, nullptr);
      if (code != CURLM_OK)
        return HttpError{HttpErrorKind::Connection, code, curl_multi_strerror(code)};
    }
    return std::nullopt;
  }

  HttpError ErrorOf(CURLcode code) const {
    // Prefers libcurl's detailed message over the generic text for the code.
    std::string text = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    return HttpError{HttpErrorKind::Connection, static_cast<long>(code), text};
  }

  const std::atomic<bool>& cancel_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
  std::string address_;
  std::string userAgent_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::vector<uint8_t> pending_;
  size_t pendingPos_ = 0;
  bool paused_ = false;
  bool ended_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::optional<uint64_t> contentLength_;
};

}  // namespace

CurlClient::CurlClient(CurlOptions options) : options_(std::move(options)) {
  // On failure every Get returns StartFailed.
  started_ = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

CurlClient::~CurlClient() {
  // Cleanup only follows a successful init, so the two calls stay paired.
  if (started_) curl_global_cleanup();
}

HttpResult CurlClient::Get(const UrlParts& url, std::string_view extraHeaders,
                           const std::atomic<bool>& cancel) {
  if (!started_) return HttpError{HttpErrorKind::StartFailed, 0, ""};
  auto response = std::make_unique<CurlResponse>(cancel);
  // On a start error the response is destroyed here and only the error is returned.
  if (auto error = response->Start(url, extraHeaders, options_)) return *error;
  return std::unique_ptr<HttpResponse>(std::move(response));
}

}  // namespace upd
