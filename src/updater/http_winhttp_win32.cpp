/*
 * Implements the HTTP client on Windows with WinHTTP. The constructor opens one session for the
 * client's life, sets its protocols and time-outs, and keeps the error number if no session could
 * be opened. Get makes a new connection and request for each hop, with WinHTTP's own redirect
 * handling switched off. It sends the request, reads the status, and follows a redirect status
 * itself through RedirectTarget. Any other status gives a WinHttpResponse, which takes ownership
 * of that hop's connection and request handles and reads the body from them. Failures become
 * HttpError values through LastError, with WinHTTP's message text.
 */
#include "updater/http_winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/wide_text_win32.h"
#include "updater/texts.h"
#include "updater/win_values.h"

namespace upd {
namespace {

// QueryHeader builds a u16string straight from a wstring's iterators, which copies each unit
// without loss only because the two character types are the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr int kResolveTimeoutMs = 15000;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kSendTimeoutMs = 30000;
constexpr int kReceiveTimeoutMs = 60000;
// Longer values cannot be a length or an address the updater would follow.
constexpr DWORD kMaxHeaderChars = 8192;
#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
// Defined here only when winhttp.h lacks the name, so the constructor's first WinHttpOpen still
// compiles.
constexpr DWORD WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY = 4;
#endif
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
// Defined here only when winhttp.h lacks the flag; the session then simply fails to set it and
// falls back to TLS 1.2.
constexpr DWORD WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 = 0x00002000;
#endif

// Deleter for Internet. std::unique_ptr never calls it on a null pointer, so a failed open is
// never closed.
struct InternetCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// WinHTTP's own text for its error numbers, the system's for the rest.
std::string ErrorText(DWORD code) {
  // FORMAT_MESSAGE_MAX_WIDTH_MASK joins the message onto one line. A text longer than the buffer
  // is not formatted, and length stays 0.
  std::array<wchar_t, 512> buffer{};
  DWORD flags = FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  DWORD length = 0;
  if (HMODULE winhttp = GetModuleHandleW(L"winhttp.dll")) {
    length = FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, winhttp, code, 0, buffer.data(),
                            static_cast<DWORD>(buffer.size()), nullptr);
  }
  // No message in either table leaves length 0 and gives an empty text.
  if (length == 0) {
    length = FormatMessageW(flags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer.data(),
                            static_cast<DWORD>(buffer.size()), nullptr);
  }
  // Keeps the view inside the buffer whatever count FormatMessageW reports.
  length = std::min<DWORD>(length, static_cast<DWORD>(buffer.size()));
  return port::Utf8FromWide(std::wstring_view(buffer.data(), length));
}

HttpError LastError() {
  DWORD code = GetLastError();
  // A handle closed under a waiting call reports this; it only happens on cancel.
  if (code == ERROR_WINHTTP_OPERATION_CANCELLED) return {HttpErrorKind::Cancelled, 0, ""};
  // The Windows error number goes into HttpError.code unchanged, with its text from ErrorText.
  return {HttpErrorKind::Connection, static_cast<long>(code), ErrorText(code)};
}

// A header's text, none when it is absent or too long to be meant.
std::optional<std::u16string> QueryHeader(HINTERNET request, DWORD query) {
  // A value longer than kMaxHeaderChars makes WinHttpQueryHeaders fail for lack of room, so the
  // header counts as absent.
  std::wstring buffer(kMaxHeaderChars, L'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  // The byte count returned excludes the terminating null. Halving it gives the characters
  // actually written, and the string is cut to that length.
  buffer.resize(std::min<size_t>(bytes / sizeof(wchar_t), buffer.size()));
  return std::u16string(buffer.begin(), buffer.end());
}

class WinHttpResponse : public HttpResponse {
 public:
  // Owns both handles so that Read can go on using the request after Get has returned. The
  // connection is held for as long as the request.
  WinHttpResponse(Internet connection, Internet request, int status,
                  std::optional<uint64_t> contentLength)
      : connection_(std::move(connection)),
        request_(std::move(request)),
        status_(status),
        contentLength_(contentLength) {}

  int Status() const override { return status_; }
  std::optional<uint64_t> ContentLength() const override { return contentLength_; }

  HttpRead Read(std::span<uint8_t> buffer) override {
    // DWORD is 32 bits on Windows, so a larger buffer is filled at most ULONG_MAX bytes per call.
    DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size(), ULONG_MAX));
    DWORD got = 0;
    if (!WinHttpReadData(request_.get(), buffer.data(), want, &got)) return {0, LastError()};
    // A connection that ends before the promised length is a failure, not the end of the body.
    received_ += got;
    // Example: Content-Length 1000, 600 bytes received, then a read of 0 bytes gives a connection
    // error instead of an end of body. Without a Content-Length, 0 bytes always ends the body.
    if (got == 0 && contentLength_ && received_ < *contentLength_) {
      return {0, HttpError{HttpErrorKind::Connection, ERROR_WINHTTP_CONNECTION_ERROR,
                           ErrorText(ERROR_WINHTTP_CONNECTION_ERROR)}};
    }
    return {got, std::nullopt};
  }

 private:
  Internet connection_;
  Internet request_;
  int status_;
  std::optional<uint64_t> contentLength_;
  uint64_t received_ = 0;
};

}  // namespace

WinHttpClient::WinHttpClient() {
  std::wstring agent = port::WideFromUtf8(kUserAgent);
  // The automatic proxy access type is tried first. automaticProxy_ records whether it was
  // accepted.
  session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
  automaticProxy_ = session_ != nullptr;
  // Systems before Windows 8.1 know only the configured proxy.
  if (!session_) {
    session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
  // startError_ comes from the second WinHttpOpen. Get reports it as StartFailed on every call.
  if (!session_) {
    startError_ = GetLastError();
    return;
  }
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  // tls13_ records whether the system accepted TLS 1.2 and 1.3 together.
  tls13_ =
      WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
  if (!tls13_) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    // The result of this second attempt is not checked.
    WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
  }
  // All four values are in milliseconds and apply to every request made from this session.
  WinHttpSetTimeouts(session_, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                     kReceiveTimeoutMs);
}

WinHttpClient::~WinHttpClient() {
  if (session_) WinHttpCloseHandle(session_);
}

HttpResult WinHttpClient::Get(const UrlParts& url, std::string_view extraHeaders,
                              const std::atomic<bool>& cancel) {
  // A client without a session reports StartFailed, with the recorded error number and no text.
  if (!session_) return HttpError{HttpErrorKind::StartFailed, static_cast<long>(startError_), ""};
  std::wstring headers = port::WideFromUtf8(extraHeaders);
  UrlParts at = url;
  // Each pass is one request. A redirect replaces `at` and loops, and leaving the pass closes that
  // hop's request and connection handles.
  for (int hop = 0;; ++hop) {
    // The cancel flag is read here, once before each hop's request.
    if (cancel) return HttpError{HttpErrorKind::Cancelled, 0, ""};
    // Only HTTPS is ever requested; the caller and RedirectTarget have made sure of it.
    if (at.scheme != "https") {
      return HttpError{HttpErrorKind::Connection, ERROR_WINHTTP_REDIRECT_FAILED,
                       ErrorText(ERROR_WINHTTP_REDIRECT_FAILED)};
    }
    std::wstring host = port::WideFromUtf8(at.host);
    // WinHTTP wants an IPv6 host without its brackets.
    if (host.size() > 2 && host.front() == L'[') host = host.substr(1, host.size() - 2);
    Internet connection(WinHttpConnect(session_, host.c_str(), at.port, 0));
    if (!connection) return LastError();
    std::wstring path = port::WideFromUtf8(at.pathAndQuery);
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        WINHTTP_FLAG_SECURE));
    if (!request) return LastError();
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // The redirect policy comes first. Only when it cannot be set is the older disable flag tried;
    // failing both ends the call, so WinHTTP never follows a Location on its own.
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never))) {
      // Without the policy, WinHTTP's own redirects are switched off by the older flag.
      DWORD disable = WINHTTP_DISABLE_REDIRECTS;
      if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable,
                            sizeof(disable))) {
        return LastError();
      }
    }
    // The header length is given in wide characters, after conversion from UTF-8.
    if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
      return LastError();
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    // WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP write the status as a DWORD into status.
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return LastError();
    }
    // A missing or too-long Location, or one that RedirectTarget rejects, gives next as none.
    if (IsRedirectStatus(static_cast<int>(status))) {
      std::optional<std::u16string> location = QueryHeader(request.get(), WINHTTP_QUERY_LOCATION);
      std::optional<UrlParts> next =
          location ? RedirectTarget(at, Utf8FromUtf16(*location)) : std::nullopt;
      // A redirect at hop h is followed only while h + 1 is below kMaxRedirects, so counting the
      // first, at most kMaxRedirects requests are made.
      if (!next || hop + 1 >= kMaxRedirects) {
        return HttpError{HttpErrorKind::Connection, ERROR_WINHTTP_REDIRECT_FAILED,
                         ErrorText(ERROR_WINHTTP_REDIRECT_FAILED)};
      }
      at = *next;
      continue;
    }
    std::optional<uint64_t> length;
    // Content-Length stays unknown when the header is absent, too long, or when ParseContentLength
    // gives none.
    if (auto text = QueryHeader(request.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
      length = ParseContentLength(*text);
    }
    return std::unique_ptr<HttpResponse>(std::make_unique<WinHttpResponse>(
        std::move(connection), std::move(request), static_cast<int>(status), length));
  }
}

}  // namespace upd
