// Starts a private X server (Xvfb) for tests and benchmarks of the window
// host: it picks a free display itself and tells which one through a pipe.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace krltest {

// The display number of a new Xvfb (its process in `pid`), or -1.
inline int StartXvfb(pid_t& pid, int timeout_ms) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves,
    // and a program connecting during a reset (right after a short-lived
    // xdotool) finds no display.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[16] = {};
  int display = -1;
  pollfd p{fds[0], POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0 && read(fds[0], buf, sizeof buf - 1) > 0) display = std::atoi(buf);
  close(fds[0]);
  return display;
}

}  // namespace krltest
