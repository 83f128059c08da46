// Figures for the window and terminal hosts:
//   - CPU use (user + system, of one core) of bench_host_workload idling on
//     a static text screen (blocked in a key read, and polling the retrace
//     every frame) and animating mode 13h every frame, and of the request
//     generator on its menu and the application generator on its role menu
//     when they are built, in the window under a private Xvfb and in the
//     terminal on a pseudo-terminal;
//   - the time from a key to the frame that shows it: in the terminal from
//     the key's bytes written to the terminal to the glyph read back; in
//     the window from the key's arrival at the host's wait to the end of
//     presenting the frame that shows it.
// Usage: bench_host_figures [seconds per CPU figure, default 5]
// (HOST_FIGURES_ALL=1 also lists every key-to-frame time)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/common/xvfb.h"
#include "pc/host/hosts.h"
#include "pc/keyboard.h"
#include "pc/machine/machine.h"
#include "pc/pc.h"
#include "pc/video/render.h"
#include "bench/process.h"

namespace {

const std::string kWorkload = std::string(KRL_BIN_DIR) + "/bench_host_workload";
constexpr double kFrameMs = 1000.0 * 449 * 800 / 25'175'000;

struct Child {
  pid_t pid = -1;
  int pty = -1;  // the terminal's master side, for terminal runs
  std::string output;

  // Reads what the program wrote to its terminal, for up to `ms`.
  void Drain(double ms) {
    double end = NowMs() + ms;
    do {
      if (pty < 0) {
        SleepMs(std::min(ms, 50.0));
        continue;
      }
      pollfd p{pty, POLLIN, 0};
      int left = std::max(0, static_cast<int>(end - NowMs()));
      if (poll(&p, 1, std::min(left, 50)) > 0) {
        char buf[65536];
        ssize_t got = read(pty, buf, sizeof buf);
        if (got > 0) output.append(buf, static_cast<size_t>(got));
      }
    } while (NowMs() < end);
  }

  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      Drain(20);
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        break;
      }
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (pty >= 0) close(pty);
    pid = -1;
    pty = -1;
  }
};

Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool terminal) {
  Child c;
  int master = -1, slave = -1;
  if (terminal) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return c;
  }
  c.pid = fork();
  if (c.pid == 0) {
    if (terminal) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master);
      close(slave);
    } else {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    ExecWith(args, env);
  }
  if (terminal) {
    close(slave);
    c.pty = master;
  }
  return c;
}

// A private X server; its display number, or -1.
struct Xvfb {
  pid_t pid = -1;
  int display = -1;

  bool Start() {
    display = krltest::StartXvfb(pid, 5000);
    return display >= 0;
  }
  ~Xvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// CPU use of a program, in percent of one core, after `warm_up_ms`.
void CpuFigure(const char* host, const char* mode, const std::vector<std::string>& env,
               bool terminal, double seconds, pid_t server = -1,
               const std::vector<std::string>& program = {}, double warm_up_ms = 1500) {
  Child c = Start(program.empty() ? std::vector<std::string>{kWorkload, mode} : program, env,
                  terminal);
  if (c.pid <= 0) {
    std::printf("  %-8s %-8s could not start\n", host, mode);
    return;
  }
  c.Drain(warm_up_ms);  // start-up and the first frames
  double cpu0 = CpuSeconds(c.pid), x0 = server > 0 ? CpuSeconds(server) : 0;
  double t0 = NowMs();
  c.Drain(seconds * 1000);
  double cpu1 = CpuSeconds(c.pid), x1 = server > 0 ? CpuSeconds(server) : 0;
  double wall = (NowMs() - t0) / 1000;
  if (cpu0 < 0 || cpu1 < 0) {
    std::printf("  %-8s %-12s ended early (cannot start the host?)\n", host, mode);
  } else if (server > 0) {
    std::printf("  %-8s %-12s %6.2f %% of a core   (the X server: %.2f %%)\n", host, mode,
                100 * (cpu1 - cpu0) / wall, 100 * (x1 - x0) / wall);
  } else {
    std::printf("  %-8s %-12s %6.2f %% of a core\n", host, mode, 100 * (cpu1 - cpu0) / wall);
  }
  c.Stop();
}

void PrintLatencies(const char* what, std::vector<double>& ms) {
  if (ms.empty()) {
    std::printf("  %-8s no measurements\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  if (std::getenv("HOST_FIGURES_ALL")) {
    for (double v : ms) std::printf(" %.1f", v);
    std::printf("\n");
  }
  std::printf("  %-8s median %.2f ms, 95%% %.2f ms, max %.2f ms over %zu keys (a frame is %.2f ms)\n",
              what, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size(), kFrameMs);
}

// Key to glyph on the terminal: a letter typed at a random moment, the time
// until its glyph comes back.
void TerminalLatency(int keys) {
  Child c = Start({kWorkload, "echo"}, {"KRLPC_HOST=terminal", "TERM=xterm-256color"}, true);
  c.Drain(1000);
  std::mt19937 rng(7);
  std::vector<double> ms;
  const char letters[] = "xyz";
  for (int i = 0; i < keys; ++i) {
    SleepMs(std::uniform_real_distribution<double>(0, 2 * kFrameMs)(rng));
    char key = letters[i % 3];
    size_t seen = c.output.size();
    double t0 = NowMs();
    if (write(c.pty, &key, 1) != 1) break;
    while (c.output.find(key, seen) == std::string::npos && NowMs() - t0 < 1000) c.Drain(0);
    ms.push_back(NowMs() - t0);
  }
  PrintLatencies("terminal", ms);
  c.Stop();
}

// The window host behind a host that hands it a key at chosen moments, as
// if it had just arrived in the host's wait, and notes when the frame that
// shows the key has been presented.
class KeyTimer : public pc::host::Host {
 public:
  explicit KeyTimer(std::unique_ptr<pc::host::Host> inner) : inner_(std::move(inner)) {}
  int64_t HostNs() override { return inner_->HostNs(); }
  bool WaitUntil(int64_t t_ns) override {
    if (key_at_ns_ >= 0 && key_at_ns_ < t_ns) {
      inner_->WaitUntil(key_at_ns_);
      if (inner_->HostNs() >= key_at_ns_) {
        pc::keyboard::Push(key_);
        pushed_ns_ = inner_->HostNs();
        key_at_ns_ = -1;
        return true;
      }
      return false;
    }
    return inner_->WaitUntil(t_ns);
  }
  int64_t NextEventNs() override { return inner_->NextEventNs(); }
  void Poll(int64_t now_ns) override { inner_->Poll(now_ns); }
  bool WantsFrames() const override { return inner_->WantsFrames(); }
  void Present(const pc::Frame& frame) override {
    inner_->Present(frame);
    if (pushed_ns_ >= 0 && frame.cells[0] == (key_ & 0xFF)) {
      latencies_ms_.push_back((inner_->HostNs() - pushed_ns_) / 1e6);
      pushed_ns_ = -1;
    }
  }
  void Finish(const pc::Frame& last, int exit_code) override {}

  void KeyAt(int64_t t_ns, uint16_t key) {
    key_at_ns_ = t_ns;
    key_ = key;
  }
  std::vector<double> latencies_ms_;

 private:
  std::unique_ptr<pc::host::Host> inner_;
  int64_t key_at_ns_ = -1;
  int64_t pushed_ns_ = -1;
  uint16_t key_ = 0;
};

void WindowLatency(int keys) {
  pc::Settings settings;
  settings.host = pc::HostKind::kWindow;
  settings.sound = false;
  std::string error;
  auto window = pc::host::CreateWindow(settings, error);
  if (!window) {
    std::printf("  window   %s\n", error.c_str());
    return;
  }
  KeyTimer timer(std::move(window));
  std::unique_ptr<pc::Machine> machine = pc::CreateMachine(settings, timer);
  pc::console::SetTextAttr(0x07);
  pc::console::ClrScr();
  std::mt19937 rng(7);
  for (int i = 0; i < keys; ++i) {
    int64_t due = timer.HostNs() + static_cast<int64_t>(
        std::uniform_real_distribution<double>(0, 2 * kFrameMs)(rng) * 1e6);
    uint16_t key = static_cast<uint16_t>(0x2D00 | ('x' + i % 3));
    timer.KeyAt(due, key);
    // The program: read a key, put it on the screen.
    char ch = pc::console::ReadKey();
    pc::TextBuffer()[0] = static_cast<uint8_t>(ch);
    // Let the frame that shows it come.
    pc::console::Delay(40);
  }
  pc::DestroyMachine(std::move(machine));
  PrintLatencies("window", timer.latencies_ms_);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  if (access(kWorkload.c_str(), X_OK) != 0) {
    std::printf("%s is not built\n", kWorkload.c_str());
    return 1;
  }
  std::printf("CPU use over %.0f s (bench_host_workload; idle = blocked in a key read on a static "
              "menu with music on the tick, poll = waiting for the retrace and polling the keyboard "
              "every frame, animate = mode 13h redrawn every frame)\n",
              seconds);
  // The programs run in a folder of their own (appgen keeps its music file
  // there while it runs).
  char folder[] = "/tmp/krl-host-figures-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::printf("cannot make a working folder\n");
    return 1;
  }
  Xvfb x;
  std::string display;
  if (x.Start()) {
    display = "DISPLAY=:" + std::to_string(x.display);
    for (const char* mode : {"idle", "poll", "animate"}) {
      CpuFigure("window", mode, {display, "KRLPC_HOST=window"}, false, seconds, x.pid);
    }
  } else {
    std::printf("  window   no Xvfb\n");
  }
  for (const char* mode : {"idle", "poll", "animate"}) {
    CpuFigure("terminal", mode, {"KRLPC_HOST=terminal", "TERM=xterm-256color", "COLORTERM=truecolor"},
              true, seconds);
  }
  // The kit's own programs where they are built: the request generator on
  // its package menu (music playing, blocked in a key read) and the
  // application generator's role menu, which draws every frame.
  const std::string reqgen = std::string(KRL_BIN_DIR) + "/reqgen";
  const std::string appgen = std::string(KRL_BIN_DIR) + "/appgen";
  if (access(reqgen.c_str(), X_OK) == 0) {
    if (!display.empty()) {
      CpuFigure("window", "reqgen menu", {display, "KRLPC_HOST=window"}, false, seconds, x.pid,
                {reqgen}, 4000);
    }
    CpuFigure("terminal", "reqgen menu", {"KRLPC_HOST=terminal", "TERM=xterm-256color"}, true,
              seconds, -1, {reqgen}, 4000);
  }
  if (access(appgen.c_str(), X_OK) == 0 && !display.empty()) {
    CpuFigure("window", "appgen roles", {display, "KRLPC_HOST=window"}, false, seconds, x.pid,
              {appgen}, 8000);
    // A program that has ended, its last text screen (cursor blinking)
    // held in the window until a key.
    CpuFigure("window", "ended, held", {display, "KRLPC_HOST=window"}, false, seconds, x.pid,
              {appgen, "/x"}, 1500);
  }
  std::printf("Key to frame\n");
  TerminalLatency(60);
  if (!display.empty()) {
    putenv(const_cast<char*>(display.c_str()));
    WindowLatency(60);
  }
  std::string clean = std::string("rm -rf ") + folder;
  if (std::system(clean.c_str()) != 0) std::printf("could not remove %s\n", folder);
  return 0;
}
