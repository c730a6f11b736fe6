// ChildProcess: a program started by a test, its standard output read through a pipe.
// readLine waits for a line with an upper bound (poll, no sleep), so a test can wait for the
// child to report progress before acting on it (for instance killing it at a known point).
// The destructor kills (SIGKILL) and reaps a child that is still running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vktest {

// The command that runs one of our programs: `argv` itself, or in a cross build (arm64) the
// emulator and its options first (qemu-user: without binfmt the kernel cannot start an arm64
// program, so a test running under the emulator cannot start one directly either).
std::vector<std::string> programCommand(const std::vector<std::string>& argv);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program's path. False when it could not be started. In a cross build the
  // program runs through the emulator (see programCommand).
  bool start(const std::vector<std::string>& argv);
  // The next line of output without its "\n"; false on end of output or after `timeoutMs`.
  bool readLine(std::string& line, int timeoutMs);
  void kill(int signal);
  // Waits up to `timeoutMs` for the child to end; false if it is still running. `status` is
  // the waitpid status.
  bool wait(int timeoutMs, int* status = nullptr);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace vktest
