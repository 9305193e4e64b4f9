/*
 * Runs a local HTTPS server for the tests: the constructor makes a one-day self-signed P-256
 * certificate for localhost with openssl, starts the Python script with certificate, key and
 * served folder, and reads the port from its first output line. Put writes files the server then
 * serves, Url builds addresses on that port, and the destructor closes the script's input and
 * waits for it to end.
 */
#include "https_server.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <stdexcept>

namespace upd_test {

// root_ is built from dir_, which the header declares first, so dir_ exists here.
HttpsServer::HttpsServer() : root_(dir_ / "www") {
  std::filesystem::create_directories(root_);
  auto cert = testing_support::RunProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
       "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext",
       "subjectAltName=DNS:localhost", "-keyout", (dir_ / "key.pem").string(), "-out",
       (dir_ / "cert.pem").string()});
  if (cert.exitCode != 0) throw std::runtime_error("openssl req failed: " + cert.err);
  testing_support::ProcessOptions options;
  // Input stays open so that closing it later tells the script to stop.
  options.keepInput = true;
  server_ = std::make_unique<testing_support::Process>(
      std::vector<std::string>{"/usr/bin/python3", HTTPS_SERVER_SCRIPT,
                               (dir_ / "cert.pem").string(), (dir_ / "key.pem").string(),
                               root_.string()},
      options);
  // The script's first line must be its port; std::stoi throws otherwise.
  port_ = std::stoi(server_->ReadLine());
}

HttpsServer::~HttpsServer() {
  server_->CloseInput();
  server_->Wait();
}

std::string HttpsServer::Url(std::string_view path) const {
  return "https://localhost:" + std::to_string(port_) + "/" + std::string(path);
}

void HttpsServer::Put(std::string_view name, std::string_view content) const {
  testing_support::WriteText(root_ / name, content);
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 gives 32 bytes, so 64 lower-case hex digits, high nibble first.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

void WriteScript(const std::filesystem::path& path, const std::string& body) {
  testing_support::WriteText(path, "#!/bin/sh\n" + body);
  // 0755 lets the script run as the game or the opener.
  chmod(path.c_str(), 0755);
}

}  // namespace upd_test
