// Starting a program of the tests in the background with some settings,
// its standard output and error going to files, and waiting for it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pty_program.h"
#include "tests/common/run_program.h"

namespace hoststest {

class Spawned {
 public:
  Spawned(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::filesystem::path& cwd)
      : out_(io_ / "stdout"), err_(io_ / "stderr") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Spawned() {
    if (pid_ > 0 && code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code, or -1 when the program is still running after the time
  // (Wait(0) only looks).
  int Wait(int timeout_ms = 10000) {
    int64_t end = NowMs() + timeout_ms;
    while (code_ < 0) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (NowMs() >= end) break;
      usleep(10'000);
    }
    return code_;
  }
  std::string out() const { return krltest::ReadFile(out_); }
  std::string err() const { return krltest::ReadFile(err_); }

 private:
  krltest::TempDir io_;
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// The output of a shell command, or "" when it failed.
inline std::string Command(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? out : std::string();
}

}  // namespace hoststest
