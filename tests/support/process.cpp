/*
 * Starts child programs with posix_spawn, sending standard input, output and error to pipes or to
 * /dev/null as ProcessOptions asks, and collects what the child writes. The constructor leaves the
 * parent holding only its own pipe ends in inFd_, outFd_ and errFd_. ReadLine pulls whole lines
 * from outFd_ into outBuffer_. Wait closes input, drains both pipes, reaps the child and caches
 * the result, so later calls and the destructor reuse it. KillForkedWorkAfter stands apart: it
 * forks the test process itself to cut work short with SIGKILL.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

// Copies the parent's environment minus each variable the options name, matched by exact,
// case-sensitive name, then appends those that carry a value; a name mapped to nothing is thereby
// removed.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (!options.env.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : options.env) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int errPipe[2];
  if (pipe(errPipe) != 0) throw std::runtime_error("pipe");
  const bool captureOut = !options.stdoutToDevNull && !options.stdoutClosed;
  if (captureOut && pipe(outPipe) != 0) throw std::runtime_error("pipe");
  // A pipe exists only when the child needs it; unused arrays keep -1 and are never touched.
  if (options.keepInput && pipe(inPipe) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions run in the child: its end moves onto descriptor 0, 1 or 2 and the parent's
  // end is closed there, so the child holds no copy of an end that must reach end of file.
  if (options.keepInput) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, inPipe[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdoutClosed) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (options.stdoutToDevNull) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = ChildEnvironment(options);
  std::vector<char*> env;
  for (std::string& e : envStrings)
    env.push_back(e.data());
  env.push_back(nullptr);

  // posix_spawn takes args[0] as a path and does no PATH search; the strings behind args and env
  // live in argv and envStrings until the call returns.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));

  // The parent closes the child's write ends so that its reads see end of file once the child
  // exits.
  close(errPipe[1]);
  errFd_ = errPipe[0];
  if (captureOut) {
    close(outPipe[1]);
    outFd_ = outPipe[0];
  }
  if (options.keepInput) {
    close(inPipe[0]);
    inFd_ = inPipe[1];
  }
}

Process::~Process() {
  if (!waited_) Wait();
}

std::string Process::ReadLine() {
  for (;;) {
    size_t nl = outBuffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = outBuffer_.substr(0, nl);
      outBuffer_.erase(0, nl + 1);
      return line;
    }
    // At end of output the unterminated remainder is returned: "a", newline, "b", then end gives
    // "a", then "b", then empty strings.
    if (outFd_ < 0) return std::exchange(outBuffer_, {});
    char buffer[256];
    ssize_t n = read(outFd_, buffer, sizeof buffer);
    if (n <= 0) return std::exchange(outBuffer_, {});
    outBuffer_.append(buffer, static_cast<size_t>(n));
  }
}

void Process::Signal(int signal) {
  if (!waited_) kill(pid_, signal);
}

void Process::CloseInput() {
  if (inFd_ >= 0) close(inFd_);
  inFd_ = -1;
}

ProcessResult Process::Wait() {
  if (waited_) return result_;
  waited_ = true;
  // Closing input first lets a child that reads standard input to its end finish; text ReadLine
  // buffered but never returned comes before the rest of the output.
  CloseInput();
  result_.out = std::exchange(outBuffer_, {});
  // Read both pipes to their ends; the child may fill either first.
  std::string out;
  std::string err;
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  int open = (outFd_ >= 0) + (errFd_ >= 0);
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  result_.out += out;
  result_.err = err;
  int status = 0;
  // exitCode keeps -1 when a signal ended the child, and signal stays 0 when it exited.
  waitpid(pid_, &status, 0);
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Process process(argv, options);
  return process.Wait();
}

bool KillForkedWorkAfter(const std::function<void()>& work, std::chrono::microseconds delay) {
  int started[2];
  if (pipe(started) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  // The child writes to the pipe before starting the work, so the parent's delay counts from the
  // work's start rather than from fork.
  if (pid == 0) {
    close(started[0]);
    char go = 1;
    (void)!write(started[1], &go, 1);
    work();
    // No destructors or exit handlers of the test process run in the copy.
    _exit(0);
  }
  close(started[1]);
  char go = 0;
  (void)!read(started[0], &go, 1);
  close(started[0]);
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  // The reap is retried when a signal interrupts waitpid.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testing_support
