/*
 * Runs a child process with its standard output on a pipe, reads that output by line within a time
 * limit, and signals and reaps the process. Reading moves bytes from out_ into buffer_ and sets
 * eof_ at the end, and wait() drains the pipe the same way before it reaps. A positive pid_ means
 * a child not yet reaped. The state has no lock.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

extern char** environ;

namespace vktest {

std::vector<std::string> programCommand(const std::vector<std::string>& argv) {
  std::vector<std::string> command;
  // Splitting at whitespace turns "emu -L /x" into three arguments, so no single option can
  // contain a space.
  std::istringstream words(VK_TEST_EMULATOR);
  for (std::string word; words >> word;) command.push_back(word);
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::start(const std::vector<std::string>& argv) {
  if (pid_ > 0 || argv.empty()) return false;
  int fds[2];
  // With O_CLOEXEC both original ends close in the child at exec; only the copy that adddup2 makes
  // on standard output stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const std::vector<std::string> command = programCommand(argv);
  std::vector<char*> args;
  for (const auto& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, command[0].c_str(), &actions, nullptr, args.data(), environ);
  // The parent's write end is closed next, whatever the outcome: while it was open, read() would
  // never report end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    // After a failed spawn the value of pid_ is unspecified, so it is reset before the destructor
    // could signal it.
    pid_ = -1;
    ::close(fds[0]);
    return false;
  }
  out_ = fds[0];
  return true;
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Buffered lines are served first, even with a timeout of 0 or after end of output.
    size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return true;
    }
    if (eof_ || out_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char chunk[4096];
    ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

void ChildProcess::kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

bool ChildProcess::wait(int timeoutMs, int* status) {
  if (pid_ <= 0) return true;
  // The child's end of the pipe closes when it exits: wait for end of output, then reap.
  std::string ignored;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!eof_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!readLine(ignored, static_cast<int>(left.count())) && !eof_) break;
  }
  int st = 0;
  // After end of output this blocks until the child is gone. Otherwise WNOHANG gives 0 for a
  // running child, and pid_ is kept for a later call.
  pid_t done = ::waitpid(pid_, &st, eof_ ? 0 : WNOHANG);
  if (done != pid_) return false;
  pid_ = -1;
  if (status) *status = st;
  return true;
}

}  // namespace vktest
