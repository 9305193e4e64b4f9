#pragma once

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

#include "updater/services.h"

namespace upd_test {

// A canned answer of the stand-in HTTP client.
struct Reply {
  int status = 200;
  std::string body;
  bool sendLength = true;
  std::optional<upd::HttpError> error = std::nullopt;  // from Get
  bool waitForCancel = false;  // the body trickles until the transfer is cancelled
  uint64_t flood = 0;          // not 0: a body of this many made-up bytes instead of `body`
};

class FakeResponse : public upd::HttpResponse {
 public:
  FakeResponse(Reply reply, const std::atomic<bool>& cancel, uint64_t& served)
      : reply_(std::move(reply)), cancel_(cancel), served_(served) {}
  int Status() const override { return reply_.status; }
  std::optional<uint64_t> ContentLength() const override {
    if (!reply_.sendLength) return std::nullopt;
    return reply_.flood > 0 ? reply_.flood : reply_.body.size();
  }
  upd::HttpRead Read(std::span<uint8_t> buffer) override {
    if (reply_.waitForCancel) {
      for (int i = 0; i < 5000 && !cancel_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      buffer[0] = 'x';
      return {1, std::nullopt};
    }
    if (reply_.flood > 0) {
      // The bytes themselves do not matter; only how many were sent.
      size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), reply_.flood - pos_));
      pos_ += n;
      served_ += n;
      return {n, std::nullopt};
    }
    size_t n = std::min(buffer.size(), reply_.body.size() - pos_);
    std::memcpy(buffer.data(), reply_.body.data() + pos_, n);
    pos_ += n;
    served_ += n;
    return {n, std::nullopt};
  }

 private:
  Reply reply_;
  const std::atomic<bool>& cancel_;
  uint64_t& served_;
  size_t pos_ = 0;
};

// Serves replies by host and path ("host/path"); anything else is a 404.
class FakeHttp : public upd::HttpClient {
 public:
  std::map<std::string, Reply> replies;
  std::vector<std::string> requested;
  uint64_t served = 0;  // body bytes read by the client, over all requests

  upd::HttpResult Get(const upd::UrlParts& url, std::string_view,
                      const std::atomic<bool>& cancel) override {
    std::string key = url.host + url.pathAndQuery;
    requested.push_back(key);
    auto it = replies.find(key);
    Reply reply = it == replies.end() ? Reply{404, "", true, std::nullopt, false} : it->second;
    if (reply.error) return *reply.error;
    return std::unique_ptr<upd::HttpResponse>(
        std::make_unique<FakeResponse>(reply, cancel, served));
  }
};

class FakeFile : public upd::OutputFile {
 public:
  FakeFile(std::map<std::string, std::string>& files, std::string path, bool failWrites,
           uint64_t& written, bool keep)
      : files_(files),
        path_(std::move(path)),
        failWrites_(failWrites),
        written_(written),
        keep_(keep) {}
  bool Write(std::span<const uint8_t> bytes) override {
    if (failWrites_) return false;
    written_ += bytes.size();
    if (keep_) files_[path_].append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  bool Close() override { return true; }

 private:
  std::map<std::string, std::string>& files_;
  std::string path_;
  bool failWrites_;
  uint64_t& written_;
  bool keep_;
};

// The system as the flow sees it, in memory.
class FakeSystem : public upd::System {
 public:
  std::optional<upd::Version> installed;
  std::deque<bool> gameRunning;  // answers in turn; then false
  std::optional<std::string> tempFolder = std::string("/tmp/upd/");
  bool createFails = false;
  bool writeFails = false;
  bool keepWrites = true;  // false: files only count what was written to them
  uint64_t written = 0;    // bytes written to files, over all files
  bool startSucceeds = true;
  std::string sha;  // what Sha256OfFile answers for any file
  std::map<std::string, std::string> files;
  std::vector<std::string> started;
  std::vector<std::string> opened;
  std::vector<std::string> removed;

  std::optional<upd::Version> InstalledVersion() override { return installed; }
  bool GameRunning() override {
    if (gameRunning.empty()) return false;
    bool running = gameRunning.front();
    gameRunning.pop_front();
    return running;
  }
  std::optional<std::string> TempFolder() override { return tempFolder; }
  std::unique_ptr<upd::OutputFile> CreateFile(const std::string& path) override {
    if (createFails) return nullptr;
    files[path].clear();
    return std::make_unique<FakeFile>(files, path, writeFails, written, keepWrites);
  }
  void RemoveFile(const std::string& path) override {
    removed.push_back(path);
    files.erase(path);
  }
  std::string Sha256OfFile(const std::string& path) override {
    return files.count(path) ? sha : std::string();
  }
  bool StartFile(const std::string& path, const std::string&) override {
    started.push_back(path);
    return startSucceeds;
  }
  void OpenAddress(const std::string& address) override { opened.push_back(address); }
};

}  // namespace upd_test
