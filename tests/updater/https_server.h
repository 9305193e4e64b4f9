#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/process.h"
#include "support/temp_dir.h"

namespace upd_test {

// The local HTTPS server of https_server.py with a certificate for "localhost" made at start
// and trusted by nobody but the tests that pass CaFile() on.
class HttpsServer {
 public:
  HttpsServer();
  ~HttpsServer();

  std::string Url(std::string_view path) const;
  const std::filesystem::path& Root() const { return root_; }
  std::string CaFile() const { return (dir_ / "cert.pem").string(); }
  void Put(std::string_view name, std::string_view content) const;

 private:
  testing_support::TempDir dir_{"updater https"};
  std::filesystem::path root_;
  std::unique_ptr<testing_support::Process> server_;
  int port_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

// A shell script at `path` running `body`, made executable.
void WriteScript(const std::filesystem::path& path, const std::string& body);

}  // namespace upd_test
