#pragma once

#include <string>

#include "updater/services.h"

namespace upd {

// The updater's time-outs (15 s to resolve, 15 s to connect, 30 s to send, 60 s to receive) as
// far as libcurl has them: it has one limit for resolving, connecting and the TLS
// handshake together, which gets both 15 s steps, and none for sending, which the receive limit
// (a low-speed limit: below 1 byte a second for that long) covers too.
struct CurlOptions {
  long connectTimeoutMs = 30000;  // name resolution and connection together
  long receiveTimeoutS = 60;      // the longest a transfer may go without receiving a byte
  std::string caFile;             // trusted certificates instead of the system's, for tests
};

// HTTPS through libcurl: TLS 1.2 or 1.3 only, certificate and host name verified, proxies from
// the usual environment variables (https_proxy, no_proxy), redirects only to HTTPS. The body is
// pulled by Read: libcurl is paused while nobody reads.
class CurlClient : public HttpClient {
 public:
  explicit CurlClient(CurlOptions options = {});
  ~CurlClient() override;
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  [[nodiscard]] HttpResult Get(const UrlParts& url, std::string_view extraHeaders,
                               const std::atomic<bool>& cancel) override;

 private:
  CurlOptions options_;
  bool started_ = false;
};

}  // namespace upd
