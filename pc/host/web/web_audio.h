// The web host's sound: the card's register writes rendered by the
// synthesizer on the program's side, in machine time, and handed to the
// page's AudioWorklet in blocks (no memory is shared with the audio
// thread). Browsers let a page play only after a key or a click: until
// then nothing is rendered, the card's registers are only kept, and sound
// starts from them (a note held then is struck anew) on a reset chip.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/opl.h"
#include "pc/synth/sink.h"
#include "pc/synth/stream.h"

namespace pc::host {

class WebAudio : public opl::Sink {
 public:
  static constexpr int kRateHz = 48000;

  static std::unique_ptr<WebAudio> Open(int volume_percent);
  explicit WebAudio(int volume_percent);

  // The BIOS beep, a quarter second of 896 Hz square wave in the output.
  void Beep();
  opl::Sink* Sink() { return this; }
  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override;
  // Renders up to machine time now_ns and hands what was rendered to the
  // page once there is a block of it.
  void Pump(int64_t now_ns);
  // The page's audio has started: what plays from now on is heard.
  void Started(int64_t now_ns);
  // The run ended: the rest is handed over.
  void Finish(int64_t now_ns);

 private:
  void Hand(bool all);
  // Until sound starts: the last value written to each register, and which
  // were written.
  uint8_t regs_[256] = {};
  bool written_[256] = {};

  int volume_percent_;
  synth::Renderer renderer_;
  std::vector<int16_t> pending_;
  std::vector<float> block_;  // the samples handed over, as the page plays them
  bool started_ = false;
  int beep_left_ = 0;
  double phase_ = 0;
};

}  // namespace pc::host
