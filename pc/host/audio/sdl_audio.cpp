// The SDL audio device. The program's thread stamps the card's register
// writes with machine time and pushes them into the synthesizer's stream;
// SDL's audio thread pulls samples from it a device buffer and a little more
// behind machine time (about 56 ms), so every write sounds at its exact
// sample. The buffer is as large as that allows: each one a wake-up of the
// audio thread and one pass of the synthesizer, about 24 a second. The
// speaker's beep goes the same way, stamped like the writes.
//
// A sound server (and a stand-in device) is asked for the chip's own rate,
// 49716 Hz: the chip's samples then go out as they are, and the server
// brings them to the card's rate with the resampler its user chose. A device
// opened directly gets 48 kHz through our own resampler, since the one of
// the sound library there interpolates plainly.
#include "pc/host/audio/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/host/realclock.h"
#include "pc/host/quiet.h"
#include "pc/opl.h"
#include "pc/synth/sink.h"
#include "pc/synth/stream.h"
#include "pc/synth/volume.h"

namespace pc::host {
namespace {

constexpr int kDeviceRateHz = 48000;
// 2048 samples are 41 ms a buffer at the chip's rate, 43 ms at 48 kHz.
constexpr int kBufferSamples = 2048;

// Drivers that take any rate and convert it well themselves (or play
// nothing).
bool TakesAnyRate(const char* driver) {
  static constexpr const char* kDrivers[] = {"pulseaudio", "pipewire", "disk", "dummy"};
  for (const char* d : kDrivers) {
    if (driver && !std::strcmp(driver, d)) return true;
  }
  return false;
}
// A buffer is asked for when the last one starts to play, and covers the
// machine time of its length from kLatencyNs ago: the program's writes
// must be in by then. The margin holds the program's lateness in making
// them and the audio thread's in asking (a few milliseconds each).
constexpr int64_t kMarginNs = 15'000'000;

class SdlAudio : public AudioOut, public opl::Sink {
 public:
  SdlAudio(const RealClock& clock, int volume_percent)
      : clock_(clock), volume_percent_(volume_percent) {}

  ~SdlAudio() override {
    if (device_) {
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  bool Start() {
    if (Quietly([] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }) != 0) return false;
    SDL_AudioSpec want{}, have{};
    const char* driver = SDL_GetCurrentAudioDriver();
    want.freq = TakesAnyRate(driver) ? synth::kChipRateHz : kDeviceRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SdlAudio::Callback;
    want.userdata = this;
    device_ = Quietly([&] {
      return SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    });
    // The file and null drivers are no sound device: only when asked for.
    const char* wanted = std::getenv("SDL_AUDIODRIVER");
    bool stand_in = driver && (!std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"));
    if (device_ && stand_in && !(wanted && std::strstr(wanted, driver))) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    if (!device_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    rate_hz_ = have.freq;
    latency_ns_ = static_cast<int64_t>(have.samples) * 1'000'000'000 / have.freq + kMarginNs;
    stream_ = std::make_unique<synth::Stream>(rate_hz_);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  opl::Sink* Sink() override {
    // The machine starts now: its time 0 is this moment of the host's clock.
    origin_ns_.store(clock_.NowNs(), std::memory_order_release);
    return this;
  }

  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override { stream_->Push(t_ns, reg, value); }
  void Beep(int64_t t_ns) override { stream_->PushBeep(t_ns); }

 private:
  static void Callback(void* user, Uint8* stream, int bytes) {
    static_cast<SdlAudio*>(user)->Fill(reinterpret_cast<int16_t*>(stream),
                                       bytes / static_cast<int>(sizeof(int16_t)));
  }

  void Fill(int16_t* out, int samples) {
    int64_t origin = origin_ns_.load(std::memory_order_acquire);
    if (origin >= 0) {
      // The stream plays machine time latency_ns_ ago; it follows the
      // device's clock drifting from the host's by trimming its ratio.
      stream_->Steer(clock_.NowNs() - origin - latency_ns_);
      stream_->Pull(out, samples);
    } else {
      std::fill(out, out + samples, int16_t{0});
    }
    synth::ApplyVolume(out, static_cast<size_t>(samples), volume_percent_);
  }

  const RealClock& clock_;
  int volume_percent_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = kDeviceRateHz;
  int64_t latency_ns_ = 0;  // machine time to the buffer being filled
  std::unique_ptr<synth::Stream> stream_;
  std::atomic<int64_t> origin_ns_{-1};
};

}  // namespace

namespace {
bool g_device_found = false;
}  // namespace

std::unique_ptr<AudioOut> AudioOut::Open(const RealClock& clock, int volume_percent) {
  auto audio = std::make_unique<SdlAudio>(clock, volume_percent);
  g_device_found = audio->Start();
  if (!g_device_found) return nullptr;
  return audio;
}

bool AudioOut::DeviceFound() { return g_device_found; }

}  // namespace pc::host
