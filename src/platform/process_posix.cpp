/*
 * Gives the process functions their POSIX form. The executable's path comes from the
 * /proc/self/exe link, and child programs are started with posix_spawn, with their standard
 * streams set up by file actions. Spawn serves both RunProgram and StartProgram. RunProgram then
 * drains the captured pipe until the deadline and polls waitpid every 10 ms; at the deadline it
 * either kills and reaps the child or hands it to a detached reaper thread. StartProgram hands the
 * child to the reaper at once, so neither path leaves an unreaped child. Elevation is never
 * offered.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace port {

std::string ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminating null and cuts a long path silently, so a result that fills the
  // whole 4096-byte buffer may be cut and is treated as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  // e.g. "/opt/game/run" gives "/opt/game/"; a path with no slash, the empty one included, gives
  // nothing.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::optional<std::string> GetEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void SleepMilliseconds(uint32_t ms) {
  // e.g. 1500 ms becomes 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the unslept remainder back into ts, so a signal only resumes the sleep for
  // what is left.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace {

struct Spawned {
  pid_t pid = -1;
  int outFd = -1;
};

// Points standard input and standard error at the null device, and standard output at the null
// device or the write end of a new pipe. Returns the pid and the pipe's read end (-1 without
// capture), or nothing on an empty argv or a failed spawn.
std::optional<Spawned> Spawn(std::span<const std::string> argv, const std::string& folder,
                             bool capture) {
  if (argv.empty()) return std::nullopt;
  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action still gives it the write end
  // as fd 1, because dup2 does not carry the flag over.
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // A name without a slash is looked up on PATH by posix_spawnp; "./tool" or "/usr/bin/tool" is
  // run as given.
  bool search = argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                  : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end is closed whether or not the spawn worked, so the read end
  // sees end of file once the child's copy closes.
  if (capture) close(pipeFds[1]);
  if (rc != 0) {
    if (capture) close(pipeFds[0]);
    return std::nullopt;
  }
  return Spawned{pid, capture ? pipeFds[0] : -1};
}

// Reaps the child whenever it ends, on a thread of its own, so that nobody waits for it.
void ReapInBackground(pid_t pid) {
  // The body uses only the copied pid, so it may outlive the caller after Detach.
  Thread reaper([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  });
  reaper.Detach();
}

using Clock = std::chrono::steady_clock;

// Reads the child's output until it closes or the deadline passes.
void ReadOutput(int fd, Clock::time_point deadline, size_t maxOutput, std::string& output) {
  for (;;) {
    // The time left is recomputed on each turn and used as the poll time-out, so waiting for data
    // never runs past the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pollfd ready{fd, POLLIN, 0};
    int n = poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // Zero is a time-out, and a negative result other than EINTR is an error; both end the read.
    if (n <= 0) return;
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of file: every copy of the write end has been closed.
    if (got <= 0) return;
    // Bytes past maxOutput are still read, so the child never blocks on a full pipe, but they are
    // dropped. e.g. maxOutput 1000, 900 kept, 512 read: only 100 are appended.
    size_t room = maxOutput > output.size() ? maxOutput - output.size() : 0;
    output.append(buffer, std::min(room, static_cast<size_t>(got)));
  }
}

}  // namespace

ProgramRun RunProgram(std::span<const std::string> argv, const ProgramOptions& options) {
  ProgramRun run;
  auto child = Spawn(argv, options.workingFolder, options.captureOutput);
  if (!child) return run;
  run.started = true;
  // One deadline covers both reading and waiting, so time spent reading leaves less for waitpid.
  const Clock::time_point deadline = Clock::now() + options.wait;
  // Reading before waiting keeps a child that writes more than the pipe holds from blocking on it
  // and never exiting.
  if (child->outFd >= 0) {
    ReadOutput(child->outFd, deadline, options.maxOutput, run.output);
    close(child->outFd);
  }
  for (;;) {
    int status = 0;
    pid_t got = waitpid(child->pid, &status, WNOHANG);
    if (got == child->pid) {
      // A child ended by a signal has not exited normally: exited stays false and exitCode stays
      // -1.
      run.exited = WIFEXITED(status);
      if (run.exited) run.exitCode = WEXITSTATUS(status);
      return run;
    }
    // An error other than EINTR returns at once with exited false.
    if (got < 0 && errno != EINTR) return run;
    // Checked after waitpid, so a zero wait still looks once at whether the child has already
    // ended.
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (options.killAtDeadline) {
    kill(child->pid, SIGKILL);
    // The killed child is reaped here, and the run reports neither exited nor stillRunning.
    while (waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else {
    run.stillRunning = true;
    ReapInBackground(child->pid);
  }
  return run;
}

bool StartProgram(std::span<const std::string> argv) {
  // Output is not captured and nothing waits; the reaper thread collects the child whenever it
  // ends.
  auto child = Spawn(argv, "", false);
  if (!child) return false;
  ReapInBackground(child->pid);
  return true;
}

bool CanRelaunchElevated() {
  return false;
}

bool RelaunchElevated(std::string_view, std::string_view) {
  return false;
}

}  // namespace port
