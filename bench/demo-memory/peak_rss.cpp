// vk-peak-rss PROGRAM ARGS...: runs PROGRAM (no shell), waits for it, and prints one line
// "peak RSS: N MiB" with the largest resident set it reached (the kernel's count, through
// wait4). Its exit code is the program's; 127 when it cannot be started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vk-peak-rss PROGRAM [ARGS...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("vk-peak-rss: fork");
    return 127;
  }
  if (child == 0) {
    execv(argv[1], argv + 1);
    std::perror("vk-peak-rss: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("vk-peak-rss: wait");
    return 127;
  }
  // ru_maxrss is in KiB on Linux.
  std::printf("peak RSS: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
