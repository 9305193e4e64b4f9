#pragma once

#include "updater/services.h"

namespace upd {

// HTTPS through WinHTTP: the system's automatic proxy configuration (the default one where the
// system has none), TLS 1.2 and 1.3 only (1.2 alone where 1.3 cannot be set), certificates
// checked against the system's store, the updater's time-outs (15 s to resolve, 15 s to
// connect, 30 s to send, 60 s to receive). WinHTTP's own redirects are off: each Location is
// followed here, at most kMaxRedirects times, and only to HTTPS.
class WinHttpClient : public HttpClient {
 public:
  WinHttpClient();
  ~WinHttpClient() override;
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  [[nodiscard]] HttpResult Get(const UrlParts& url, std::string_view extraHeaders,
                               const std::atomic<bool>& cancel) override;

  // Whether the session uses the automatic proxy configuration, and whether TLS 1.3 was
  // allowed too (for the log of a test run).
  bool AutomaticProxy() const { return automaticProxy_; }
  bool Tls13() const { return tls13_; }

 private:
  void* session_ = nullptr;  // HINTERNET
  bool automaticProxy_ = false;
  bool tls13_ = false;
  unsigned long startError_ = 0;
};

}  // namespace upd
