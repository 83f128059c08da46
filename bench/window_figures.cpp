// Figures for the kit's programs in the window, on a private Xvfb with
// SDL's dummy audio driver (sound on):
//   - the request generator on its package menu (music on, blocked in a key
//     read), the application generator's role menu untouched and with a
//     tile spinning (Enter on it, every frame redrawn), its questionnaire
//     (a role chosen, then Space), the show of the
//     info program, and the application generator's /500 screen (a spin on
//     the key test, nothing else): CPU use of one core,
//     the X server's, wake-ups a second (context switches of all the
//     program's threads), resident memory and threads;
//   - the request generator's start in the window: from its start to its
//     first frame handed to the display (and the floor's, below);
//   - how far its music's card writes land from the timer tick's time;
//   - `./krl reqgen` with the kit built: the time from the command to the
//     program's own start (its process image replacing the script's).
// Usage: bench_window_figures [seconds per figure, default 5] [BASELINE]
// BASELINE: the source folder of another build of the kit (its build/bin
// and krl); its figures are taken in turn with these, three rounds each,
// and medians printed side by side. Each figure also stands against the
// floor, window_floor: the kit's sound format playing silence and a window
// that only waits (idle cases), or sends at 70 Hz one changed row, the
// rectangle of a tile or the whole picture (animated cases).
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <fcntl.h>
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/xvfb.h"
#include "bench/process.h"

namespace {

std::string ReadText(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return "";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// A field of /proc/PID/status (or of a thread's), as a number.
long StatusField(const std::string& status_path, const char* name) {
  std::string s = ReadText(status_path);
  size_t p = s.find(std::string(name) + ":");
  return p == std::string::npos ? -1 : std::atol(s.c_str() + p + std::strlen(name) + 1);
}

// Context switches of all the process's threads so far.
long Wakeups(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  long n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string st = dir + "/" + e->d_name + "/status";
    n += std::max(0L, StatusField(st, "voluntary_ctxt_switches")) +
         std::max(0L, StatusField(st, "nonvoluntary_ctxt_switches"));
  }
  closedir(d);
  return n;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const char* folder) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecWith(args, env);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    SleepMs(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct Figure {
  double cpu = NAN, x = NAN, wakeups = NAN, rss_mb = NAN, threads = NAN;
};

struct Case {
  const char* name;
  const char* program;
  double warm_up_ms;
  const char* keys;  // pressed after the warm-up (xdotool's names), or none
  const char* arg = nullptr;  // the program's one argument
  const char* floor = nullptr;  // what the floor sends at 70 Hz (window_floor's argument)
};

Figure Measure(const Case& c, const std::string& bin, int display, pid_t server, double seconds,
               const char* folder) {
  Figure f;
  std::string disp = "DISPLAY=:" + std::to_string(display);
  std::vector<std::string> args = {bin + "/" + c.program};
  if (c.arg) args.push_back(c.arg);
  pid_t pid = Spawn(args, {disp, "KRLPC_HOST=window", "SDL_AUDIODRIVER=dummy"}, folder);
  if (pid <= 0) return f;
  SleepMs(c.warm_up_ms);
  if (c.keys) {
    std::string cmd = disp + " xdotool search --onlyvisible --name " + c.program +
                      " windowfocus --sync %1 key --delay 300 " + c.keys + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xdotool could not send %s\n", c.keys);
    SleepMs(1000);
  }
  double cpu0 = CpuSeconds(pid), x0 = CpuSeconds(server);
  long w0 = Wakeups(pid);
  double t0 = NowMs();
  SleepMs(seconds * 1000);
  double cpu1 = CpuSeconds(pid), x1 = CpuSeconds(server);
  long w1 = Wakeups(pid);
  double wall = (NowMs() - t0) / 1000;
  std::string status = "/proc/" + std::to_string(pid) + "/status";
  long rss_kb = StatusField(status, "VmRSS");
  long threads = StatusField(status, "Threads");
  if (cpu0 >= 0 && cpu1 >= 0 && rss_kb > 0) {
    f.cpu = 100 * (cpu1 - cpu0) / wall;
    f.x = 100 * (x1 - x0) / wall;
    f.wakeups = (w1 - w0) / wall;
    f.rss_mb = rss_kb / 1024.0;
    f.threads = static_cast<double>(threads);
  }
  Stop(pid);
  return f;
}

// Milliseconds from starting `program` in the window to its first frame
// handed to the display (the probe preloaded into it notes the time).
double FirstFrameMs(const std::string& bin, const char* program, int display,
                    const char* folder) {
  std::string file = std::string(folder) + "/first-frame";
  unlink(file.c_str());
  double t0 = NowMs();
  pid_t pid = Spawn({bin + "/" + program},
                    {"DISPLAY=:" + std::to_string(display), "KRLPC_HOST=window",
                     "SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" KRL_BIN_DIR "/first_frame_probe.so",
                     "KRL_FIRST_FRAME_FILE=" + file},
                    folder);
  if (pid <= 0) return NAN;
  double at = NAN;
  while (NowMs() - t0 < 10000 && std::isnan(at)) {
    std::string text = ReadText(file);
    if (!text.empty() && text.back() == '\n') at = std::atof(text.c_str()) - t0;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return at;
    usleep(200);
  }
  Stop(pid);
  return at;
}

// How far the card writes of the request generator's music (made on the
// BIOS timer tick) land from the tick's own time, in microseconds: the
// program run `seconds` in the window with KRLPC_OPL_LOG, each burst of
// writes set against the grid of ticks (the first burst's place on it).
// Median, 90th percentile and largest.
std::vector<double> TickJitterUs(const std::string& bin, int display, double seconds,
                                 const char* folder) {
  std::string log = std::string(folder) + "/opl.log";
  unlink(log.c_str());
  pid_t pid = Spawn({bin + "/reqgen"},
                    {"DISPLAY=:" + std::to_string(display), "KRLPC_HOST=window",
                     "SDL_AUDIODRIVER=dummy", "KRLPC_OPL_LOG=" + log},
                    folder);
  if (pid <= 0) return {};
  SleepMs(seconds * 1000);
  Stop(pid);
  const double tick_us = 65536.0 * 1e6 / 1193182.0;
  std::vector<double> bursts;
  double last = -1e18;
  std::string text = ReadText(log);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    double t = std::atof(text.c_str() + at);
    if (t - last > 5000) bursts.push_back(t);
    last = t;
    at = end + 1;
  }
  // The first bursts are the program's start; the last its exit chain.
  if (bursts.size() < 12) return {};
  bursts.erase(bursts.begin(), bursts.begin() + 5);
  bursts.pop_back();
  double phase = std::fmod(bursts[0], tick_us);
  std::vector<double> off;
  for (double b : bursts) {
    double d = std::fmod(b - phase, tick_us);
    off.push_back(std::min(d, tick_us - d));
  }
  std::sort(off.begin(), off.end());
  return {off[off.size() / 2], off[off.size() * 9 / 10], off.back()};
}

// Milliseconds from starting `krl reqgen` to the program's own image
// replacing the script's (headless, so nothing else is measured).
double KrlStartMs(const std::string& source, const char* folder) {
  double t0 = NowMs();
  pid_t pid = Spawn({source + "/krl", "reqgen"}, {"KRLPC_HOST=headless"}, folder);
  if (pid <= 0) return NAN;
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  double at = NAN;
  char buf[4096];
  while (NowMs() - t0 < 30000) {
    ssize_t n = readlink(exe.c_str(), buf, sizeof buf - 1);
    if (n > 0) {
      buf[n] = 0;
      if (std::strstr(buf, "/bin/reqgen")) {
        at = NowMs() - t0;
        break;
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return NAN;
    usleep(100);
  }
  Stop(pid);
  return at;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  std::vector<std::string> sources = {KRL_SOURCE_DIR};
  if (argc > 2) sources.push_back(argv[2]);
  const int rounds = sources.size() > 1 ? 3 : 1;
  char folder[] = "/tmp/krl-window-figures-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  pid_t server = -1;
  int display = krltest::StartXvfb(server, 5000);
  if (display < 0) {
    std::printf("no Xvfb\n");
    return 1;
  }
  const Case cases[] = {
      {"reqgen menu idle", "reqgen", 4000, nullptr},
      {"appgen role menu, no key", "appgen", 8000, nullptr, nullptr, "row"},
      {"appgen role menu, tile spinning", "appgen", 8000, "Return", nullptr, "tile"},
      {"appgen questionnaire (a role chosen, Space)", "appgen", 8000, "Return space", nullptr,
       "frame"},
      {"krlinfo show", "krlinfo", 4000, nullptr},
      {"appgen /500, spinning on the key test", "appgen", 3000, nullptr, "/500"}};
  std::printf("Window on Xvfb, sound on (dummy driver), %.0f s a figure, median of %d rounds\n",
              seconds, rounds);
  for (const Case& c : cases) {
    std::vector<std::vector<Figure>> got(sources.size() + 1);
    const Case floor = {"floor", "window_floor", 2000, nullptr, c.floor};
    for (int r = 0; r < rounds; ++r) {
      for (size_t s = 0; s < sources.size(); ++s) {
        got[s].push_back(Measure(c, sources[s] + "/build/bin", display, server, seconds, folder));
      }
      got[sources.size()].push_back(Measure(floor, KRL_BIN_DIR, display, server, seconds, folder));
    }
    std::printf("%s\n", c.name);
    for (size_t s = 0; s <= sources.size(); ++s) {
      auto med = [&](double Figure::*field) {
        std::vector<double> v;
        for (const Figure& f : got[s]) v.push_back(f.*field);
        return Median(v);
      };
      std::string label = s == 0 ? "this" : s < sources.size() ? "baseline" : "floor";
      if (s == sources.size() && floor.arg) label += std::string(" ") + floor.arg;
      std::printf("  %-11s %6.2f %% of a core + %5.2f %% X server, %6.0f wake-ups/s, %5.1f MB, "
                  "%2.0f threads\n",
                  label.c_str(), med(&Figure::cpu), med(&Figure::x),
                  med(&Figure::wakeups), med(&Figure::rss_mb), med(&Figure::threads));
    }
  }
  std::printf("reqgen in the window: start to its first frame\n");
  {
    std::vector<std::vector<double>> first(sources.size() + 1);
    for (int r = 0; r < 7; ++r) {
      for (size_t s = 0; s < sources.size(); ++s) {
        first[s].push_back(FirstFrameMs(sources[s] + "/build/bin", "reqgen", display, folder));
      }
      first[sources.size()].push_back(FirstFrameMs(KRL_BIN_DIR, "window_floor", display, folder));
    }
    for (size_t s = 0; s <= sources.size(); ++s) {
      std::printf("  %-9s %7.1f ms (median of 7)\n",
                  s == 0 ? "this" : s == sources.size() ? "floor" : "baseline", Median(first[s]));
    }
  }
  std::printf("reqgen's music in the window: card writes from the timer tick's time\n");
  for (size_t s = 0; s < sources.size(); ++s) {
    std::vector<double> j = TickJitterUs(sources[s] + "/build/bin", display, 4 * seconds, folder);
    if (j.size() == 3) {
      std::printf("  %-9s median %5.0f us, 90%% within %5.0f us, largest %5.0f us\n",
                  s == 0 ? "this" : "baseline", j[0], j[1], j[2]);
    }
  }
  std::printf("./krl reqgen, kit built: to the program's start\n");
  std::vector<std::vector<double>> start(sources.size());
  for (size_t s = 0; s < sources.size(); ++s) KrlStartMs(sources[s], folder);  // builds if due
  for (int r = 0; r < 5; ++r) {
    for (size_t s = 0; s < sources.size(); ++s) start[s].push_back(KrlStartMs(sources[s], folder));
  }
  for (size_t s = 0; s < sources.size(); ++s) {
    std::printf("  %-9s %7.1f ms (median of 5)\n", s == 0 ? "this" : "baseline", Median(start[s]));
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::string clean = std::string("rm -rf ") + folder;
  if (std::system(clean.c_str()) != 0) std::printf("could not remove %s\n", folder);
  return 0;
}
