// Runs a program on a pseudo-terminal of a given size, as a user would run
// it in a terminal: the test is the terminal, reads what the program draws
// and types keys.
#pragma once
#include "tests/common/run_program.h"
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hoststest {

inline int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

class PtyProgram {
 public:
  PtyProgram(const std::string& program, const std::vector<std::string>& args, int columns,
             int rows, std::map<std::string, std::string> env = {}) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    tcgetattr(slave_, &before_);
    if (!env.count("KRLPC_HOST")) env["KRLPC_HOST"] = "terminal";
    if (!env.count("TERM")) env["TERM"] = "xterm-256color";
    if (!env.count("COLORTERM")) env["COLORTERM"] = "truecolor";
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      close(slave_);
      krltest::ExecWithSettings(program, args, env);
    }
  }

  ~PtyProgram() {
    if (pid_ > 0 && exit_code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Everything the program wrote to the terminal so far.
  const std::string& output() const { return output_; }

  void Type(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }

  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Reads until `done` holds for the output (true) or the time is up.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeout_ms = 5000) {
    int64_t end = NowMs() + timeout_ms;
    while (!done(output_)) {
      int64_t left = end - NowMs();
      if (left <= 0) return false;
      ReadSome(static_cast<int>(left));
    }
    return true;
  }
  bool ReadUntilContains(const std::string& text, int timeout_ms = 5000) {
    return ReadUntil([&](const std::string& out) { return out.find(text) != std::string::npos; },
                     timeout_ms);
  }

  // As ReadUntil, but takes at most `bytes_per_second` from the terminal,
  // as a slow link would.
  bool ReadSlowlyUntil(const std::function<bool(const std::string&)>& done, int bytes_per_second,
                       int timeout_ms) {
    int64_t start = NowMs(), end = start + timeout_ms;
    size_t taken = 0;
    while (!done(output_)) {
      int64_t now = NowMs();
      if (now >= end) return false;
      size_t allowed = static_cast<size_t>((now - start) * bytes_per_second / 1000);
      if (taken >= allowed) {
        timespec ts{0, 5'000'000};
        nanosleep(&ts, nullptr);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[4096];
      size_t want = std::min(sizeof buf, allowed - taken);
      ssize_t n = read(master_, buf, want);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
    }
    return true;
  }

  // Waits for the program to end, reading its output; the exit code, or -1.
  int Wait(int timeout_ms = 10000) {
    int64_t end = NowMs() + timeout_ms;
    while (exit_code_ < 0 && NowMs() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      ReadSome(20);
    }
    while (ReadSome(50)) {
    }
    return exit_code_;
  }

  // The terminal's settings now are those it had before the program ran.
  bool SettingsRestored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_lflag == before_.c_lflag && now.c_cflag == before_.c_cflag &&
           now.c_cc[VMIN] == before_.c_cc[VMIN] && now.c_cc[VTIME] == before_.c_cc[VTIME] &&
           now.c_cc[VQUIT] == before_.c_cc[VQUIT] && now.c_cc[VINTR] == before_.c_cc[VINTR];
  }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  termios before_{};
  std::string output_;
};

}  // namespace hoststest
