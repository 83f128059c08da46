// The processes the benchmarks start: the start in a forked child, and
// the CPU time they have used; and the benchmarks' clock.
#pragma once
#include <dirent.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// In a forked child: `env` ("NAME=value") added to the environment, then
// args[0] started with args.
[[noreturn]] inline void ExecWith(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  for (const std::string& kv : env) putenv(const_cast<char*>(kv.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// CPU seconds of a process so far (all its threads): the scheduler's run
// time of each thread, to the nanosecond, from /proc/PID/task/*/schedstat;
// where the kernel keeps none, user + system time from /proc/PID/stat (in
// clock ticks, 10 ms); -1 when neither can be read. (Threads that have
// ended count no more in the first: the benchmarks time steady threads.)
inline double TicksCpuSeconds(pid_t pid);
inline double CpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  if (DIR* d = opendir(path)) {
    double total = 0;
    bool any = false;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string stat = std::string(path) + "/" + e->d_name + "/schedstat";
      if (std::FILE* f = std::fopen(stat.c_str(), "r")) {
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) {
          total += static_cast<double>(ns) * 1e-9;
          any = true;
        }
        std::fclose(f);
      }
    }
    closedir(d);
    if (any) return total;
  }
  return TicksCpuSeconds(pid);
}

inline double TicksCpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the name (which may hold anything, up to its last ')'):
  // state (3) ... utime (14), stime (15).
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Milliseconds on the monotonic clock.
inline double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline void SleepMs(double ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
  nanosleep(&ts, nullptr);
}
