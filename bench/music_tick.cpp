// The cost of one player tick: the player alone (register writes thrown
// away), and the whole INT 1Ch handler on a headless machine, where every
// register write goes through the ports with the card's status-read delays.
// Prints the mean, the 99th percentile, the first tick and the worst tick in
// microseconds (the worst includes whatever the host's scheduler does).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/player.h"
#include "music/tunes.h"
#include "pc/start/boot.h"
#include "pc/timer.h"

namespace {

using Clock = std::chrono::steady_clock;

void Discard(uint8_t, uint8_t) {}

void Report(const char* what, const char* tune, std::vector<double>& us) {
  double first = us.front();  // the first row loads every channel's instrument
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double u : us) sum += u;
  std::printf("%-8s %-8s ticks %6zu  mean %7.3f us  p99 %7.3f us  first %7.3f us  max %7.3f us\n",
              what, tune, us.size(), sum / us.size(), us[us.size() * 99 / 100], first, us.back());
}

struct Tune {
  const char* name;
  const uint8_t* bytes;
  size_t size;
};

}  // namespace

int main() {
  const Tune tunes[] = {{"reqgen", music::tunes::kRequestMusic, sizeof music::tunes::kRequestMusic},
                        {"appgen", music::tunes::kAppgenMusic, sizeof music::tunes::kAppgenMusic},
                        {"krlinfo", music::tunes::kInfoMusic, music::tunes::kInfoMusicSize}};
  constexpr int kTicks = 20000;
  for (const Tune& t : tunes) {
    music::Player player(Discard);
    player.Start(t.bytes, t.size);
    std::vector<double> us;
    us.reserve(kTicks);
    for (int i = 0; i < kTicks; ++i) {
      auto a = Clock::now();
      player.Tick();
      auto b = Clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    }
    Report("core", t.name, us);
  }
  for (const Tune& t : tunes) {
    pc::Settings settings;
    settings.time_limit_s = 0;
    std::string error;
    if (!pc::Boot(settings, error)) {
      std::fprintf(stderr, "bench_music_tick: %s\n", error.c_str());
      return 1;
    }
    music::PlayMusic(t.bytes, t.size);
    std::vector<double> us;
    us.reserve(kTicks);
    for (int i = 0; i < kTicks; ++i) {
      auto a = Clock::now();
      pc::timer::RunTick();
      auto b = Clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    }
    music::StopMusic();
    pc::Shutdown();
    Report("machine", t.name, us);
  }
  return 0;
}
