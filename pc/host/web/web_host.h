// The web host: the programs in a browser page. The renderer's picture goes
// into the page's canvas at its own size (720 x 400 text, 320 x 200 mode
// 13h), which the page scales by whole numbers (mode 13h optionally to the
// 4:3 shape of a monitor, KRLPC_ASPECT=4:3). Keys come from the page's
// keydown events, a paste from its clipboard event, the mouse from the
// pointer over the canvas. A wait hands the browser its turn (the program's
// stack is unwound and rewound around it), so the page stays live while a
// program blocks on a key.
//
// The machine's time is the browser's clock. With a key script (the page's
// `keys`) it is the script's timeline instead, as headless runs it, paced
// by the browser's clock: the same script shows the same screens at the
// same machine times as a headless run, at the speed a user would see.
// When the program ends, the page names its exit code and its last picture
// stays on the canvas.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/host/hosts.h"
#include "pc/host/web/web_audio.h"

namespace pc::host {

class WebHost : public Host {
 public:
  WebHost(const Settings& s, std::unique_ptr<Host> script);
  ~WebHost() override;

  int64_t HostNs() override;
  bool WaitUntil(int64_t t_ns) override;
  int64_t NextEventNs() override;
  // A wait yields to the browser and ends when a key or the mouse comes.
  int64_t NextWakeNs() override;
  void Poll(int64_t now_ns) override;

  bool InputStarved(bool blocking) override {
    return script_ ? script_->InputStarved(blocking) : false;
  }
  bool InputExhausted() const override { return script_ && script_->InputExhausted(); }

  bool WantsFrames() const override { return true; }
  bool ShowsPixels(bool) const override { return false; }

  void Present(const Frame& frame) override;

  void Beep() override {
    if (audio_) audio_->Beep();
  }
  opl::Sink* AudioSink() override { return audio_ ? audio_->Sink() : nullptr; }

  void Finish(const Frame& last, int exit_code) override;

  // From the page.
  void Key(uint16_t code) {
    if (code == 0) return;
    TypeKey(code);
    typed_ = true;
  }
  void MouseAt(double fx, double fy, int buttons);
  bool KeysWaiting() const { return KeysUntaken(); }
  void AudioStarted() {
    if (audio_) audio_->Started(HostNs());
  }

 private:
  // The program has ended and its last picture stays on the page. On a
  // text screen the cursor and blinking characters go on blinking, as the
  // window holds its last screen: machine time follows the browser's
  // clock and nothing else runs; the page wakes only at the blink phases
  // (every 8 frames), and not at all for a screen with nothing blinking.
  // The run never returns from here: the page's part of the end is done.
  void Hold(const Frame& last);

  void YieldFor(int64_t ns);

  std::unique_ptr<Host> script_;
  int64_t start_;
  int64_t ahead_ns_ = 0;  // machine time the program has waited for, ahead of the clock
  int64_t last_poll_ns_ = 0;
  int64_t last_yield_ns_ = 0;
  std::unique_ptr<WebAudio> audio_;
  Frame last_;
  bool presented_ = false;
  bool typed_ = false;  // a key, since the last wait
  bool moved_ = false;  // the mouse, since the last wait
  std::vector<uint32_t> pixels_;  // the picture the page has been given
  std::vector<uint32_t> drawn_;   // the rows drawn anew, before the comparison
};

}  // namespace pc::host
