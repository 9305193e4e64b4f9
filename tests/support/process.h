#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exitCode = -1;  // when the process exited
  int signal = 0;     // when a signal ended it
  std::string out;    // standard output (unless it was sent to /dev/null)
  std::string err;    // standard error
};

struct ProcessOptions {
  // Variables to set (a value) or remove (nothing) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
  // Standard output goes to /dev/null instead of being captured (a "no console" start).
  bool stdoutToDevNull = false;
  // Standard output is closed in the child (a launcher that starts it with `1>&-`).
  bool stdoutClosed = false;
  // Standard input stays open to the parent until CloseInput()/Wait(); otherwise /dev/null.
  bool keepInput = false;
};

// A child process started from the test.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads one line of the child's standard output (blocking); empty at end of output.
  std::string ReadLine();
  void CloseInput();
  // Sends a signal to the child (SIGTERM asks an SDL program to quit).
  void Signal(int signal);
  ProcessResult Wait();

 private:
#ifdef _WIN32
  // The process and the parent's ends of its pipes (HANDLEs); standard error is read by a
  // thread of its own so that neither pipe can fill while the other is read.
  void* process_ = nullptr;
  void* inPipe_ = nullptr;
  void* outPipe_ = nullptr;
  void* errPipe_ = nullptr;
  std::thread errReader_;
  std::string errText_;
#else
  int pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
#endif
  std::string outBuffer_;
  bool waited_ = false;
  ProcessResult result_;
};

// Runs a program to its end with the given options.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

#ifndef _WIN32
// Runs `work` in a forked copy of this process (which must run no other threads) and ends the
// copy with SIGKILL `delay` after it began the work. True when the kill ended it, false when the
// work returned first.
bool KillForkedWorkAfter(const std::function<void()>& work, std::chrono::microseconds delay);
#endif

}  // namespace testing_support
