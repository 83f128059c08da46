#include "pc/host/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>

#include "pc/host/audio/audio_out.h"
#include "pc/synth/volume.h"

namespace pc::host {
namespace {

constexpr double kBeepHz = 1193182.0 / 1331;
constexpr double kBeepSeconds = 0.25;
// The speaker on the motherboard, heard well below the card (as the
// window's sound has it).
constexpr int kBeepLevel = 1500;
// A block handed to the page: 21 ms. Each is a message to the audio
// thread and a task there, so blocks are no shorter than the page's
// start-up queue needs.
constexpr size_t kBlockSamples = 1024;

}  // namespace

// A page always has Web Audio: what it plays is heard once the user has
// clicked or typed (the page says so until then).
bool AudioOut::DeviceFound() { return true; }

std::unique_ptr<WebAudio> WebAudio::Open(int volume_percent) {
  return std::make_unique<WebAudio>(volume_percent);
}

WebAudio::WebAudio(int volume_percent) : volume_percent_(volume_percent), renderer_(kRateHz) {
  renderer_.Reset(0);
}

void WebAudio::Beep() { beep_left_ = static_cast<int>(kRateHz * kBeepSeconds); }

void WebAudio::Write(int64_t t_ns, uint8_t reg, uint8_t value) {
  if (!started_) {
    regs_[reg] = value;
    written_[reg] = true;
    return;
  }
  renderer_.Write(t_ns, reg, value);
}

void WebAudio::Pump(int64_t now_ns) {
  if (!started_) {
    beep_left_ = 0;
    return;
  }
  size_t from = pending_.size();
  renderer_.RenderUntil(now_ns, pending_);
  const double step = kBeepHz / kRateHz;
  for (size_t i = from; i < pending_.size() && beep_left_ > 0; ++i, --beep_left_) {
    phase_ += step;
    if (phase_ >= 1) phase_ -= 1;
    int v = pending_[i] + (phase_ < 0.5 ? kBeepLevel : -kBeepLevel);
    pending_[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  }
  Hand(false);
}

void WebAudio::Started(int64_t now_ns) {
  if (started_) return;
  // The chip from its registers as the program left them: the timers'
  // registers aside, and the notes' key-on bits last, once every voice is
  // set up.
  renderer_.Reset(now_ns);
  started_ = true;
  auto replay = [&](int reg) {
    if (written_[reg]) renderer_.Write(now_ns, static_cast<uint8_t>(reg), regs_[reg]);
  };
  for (int reg = 0; reg < 256; ++reg) {
    if ((reg >= 0x02 && reg <= 0x04) || (reg >= 0xB0 && reg <= 0xB8)) continue;
    replay(reg);
  }
  for (int reg = 0xB0; reg <= 0xB8; ++reg) replay(reg);
  EM_ASM({ krl.soundFrom($0); }, static_cast<double>(renderer_.now_ns()) / 1e6);
}

void WebAudio::Finish(int64_t now_ns) {
  Pump(now_ns);
  Hand(true);
}

void WebAudio::Hand(bool all) {
  if (!started_) {
    pending_.clear();
    return;
  }
  size_t n = all ? pending_.size() : pending_.size() / kBlockSamples * kBlockSamples;
  if (n == 0) return;
  synth::ApplyVolume(pending_.data(), n, volume_percent_);
  // Web Audio's samples: floats from -1 to 1.
  block_.resize(n);
  for (size_t i = 0; i < n; ++i) block_[i] = static_cast<float>(pending_[i]) * (1.0f / 32768);
  EM_ASM({ krl.sound($0, $1); }, block_.data(), n);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
}

}  // namespace pc::host
