// CPU cost of waiting on the real clock: a program polling 3DAh for every
// frame, and one waiting for a key, each for 10 s of real time on a host
// that only sleeps. Prints the process's CPU use in percent of one core.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <memory>

#include "pc/machine/host.h"
#include "pc/host/realclock.h"
#include "pc/machine/machine.h"
#include "pc/pc.h"

namespace {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A real clock and nothing else: sleeps as the window and terminal hosts do.
class SleepingHost : public pc::host::Host {
 public:
  int64_t HostNs() override { return clock_.NowNs(); }
  bool WaitUntil(int64_t t) override {
    clock_.SleepUntil(t);
    return false;
  }
  int64_t NextEventNs() override { return HostNs() + 10'000'000; }
  void Poll(int64_t) override {}
  bool WantsFrames() const override { return false; }

 private:
  pc::host::RealClock clock_;
};

double Measure(const char* what, void (*loop)(int64_t end_ns)) {
  SleepingHost host;
  pc::Settings s;
  s.host = pc::HostKind::kWindow;  // a real-clock host: no time limit
  std::unique_ptr<pc::Machine> machine = pc::CreateMachine(s, host);
  double cpu0 = CpuSeconds();
  int64_t t0 = MonotonicNs();
  loop(10'000'000'000);
  double cpu = CpuSeconds() - cpu0;
  double wall = static_cast<double>(MonotonicNs() - t0) / 1e9;
  pc::DestroyMachine(std::move(machine));
  double pct = 100.0 * cpu / wall;
  std::printf("%-40s %6.2f%% of one core (%.3f s CPU in %.1f s)\n", what, pct, cpu, wall);
  return pct;
}

void FrameLoop(int64_t end_ns) {
  // The usual frame: wait for the retrace to begin, then for it to end.
  while (pc::NowNs() < end_ns) {
    while (!(pc::In(0x3DA) & 8)) {
    }
    while (pc::In(0x3DA) & 8) {
    }
  }
}

// Waiting for a key between millisecond pauses, as menus that flash
// something do.
void KeyLoop(int64_t end_ns) {
  while (pc::NowNs() < end_ns) {
    if (pc::console::KeyPressed()) pc::console::ReadKey();
    pc::console::Delay(1);
  }
}


// Spinning on the key check alone, as "wait until a key is waiting" does.
void KeySpin(int64_t end_ns) {
  while (pc::NowNs() < end_ns) {
    for (int i = 0; i < 1000; ++i) pc::console::KeyPressed();
  }
}

}  // namespace

int main() {
  Measure("3DAh-polling frame loop, 10 s", FrameLoop);
  Measure("key-waiting loop (KeyPressed, Delay 1), 10 s", KeyLoop);
  Measure("key-waiting spin (KeyPressed only), 10 s", KeySpin);
  return 0;
}
