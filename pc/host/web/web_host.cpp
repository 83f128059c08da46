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
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/hosts.h"
#include "pc/host/web/web_audio.h"
#include "pc/host/web/web_keys.h"
#include "pc/synth/sink.h"

namespace pc::host {
namespace {

// Input is looked at this often even while the program never waits, and a
// wait yields to the browser at least this often.
constexpr int64_t kPollIntervalNs = 10'000'000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// How far the machine's time may run ahead of the browser's clock.
constexpr int64_t kAheadNs = 4'000'000;

// The browser's clock in nanoseconds.
int64_t BrowserNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// Hands the browser its turn for `ms` milliseconds, or until the page has
// input for the program (krl.wake). A browser holds a timer set from
// within a timer's own callback, again and again, to 4 ms at the least;
// krl.sleep sets it from a message the page sends itself, so a program's
// 1 ms delays last 1 ms, as on the PC.
EM_JS(void, krl_web_yield, (double ms), {
  Asyncify.handleSleep(function(wakeUp) { krl.sleep(wakeUp, ms); });
});

void Yield(int64_t ns) { krl_web_yield(static_cast<double>(ns) / 1e6); }

class WebHost;
WebHost* g_web = nullptr;

class WebHost : public Host {
 public:
  WebHost(const Settings& s, std::unique_ptr<Host> script)
      : script_(std::move(script)), start_(BrowserNs()) {
    if (s.sound) audio_ = WebAudio::Open(s.volume_percent);
    EM_ASM({ krl.started($0); }, s.aspect_43);
    g_web = this;
  }
  ~WebHost() override {
    if (g_web == this) g_web = nullptr;
  }

  int64_t HostNs() override {
    return script_ ? script_->HostNs() : std::max(BrowserNs() - start_, ahead_ns_);
  }

  bool WaitUntil(int64_t t_ns) override {
    for (;;) {
      int64_t left = t_ns - (BrowserNs() - start_);
      if (left <= 0) break;
      // A short wait (a program watching the beam's bits, line by line)
      // is not worth the browser's turn: the machine runs on ahead of the
      // browser's clock, at most kAheadNs, and waits once for all of them.
      if (left < kAheadNs) {
        ahead_ns_ = std::max(ahead_ns_, t_ns);
        break;
      }
      Yield(left);
      if (audio_) audio_->Pump(HostNs());
      if (typed_ || moved_) {
        typed_ = moved_ = false;
        return true;
      }
    }
    if (script_) script_->WaitUntil(t_ns);
    return false;
  }

  int64_t NextEventNs() override {
    int64_t own = last_poll_ns_ + kPollIntervalNs;
    return script_ ? std::min(own, script_->NextEventNs()) : own;
  }
  // A wait yields to the browser and ends when a key or the mouse comes.
  int64_t NextWakeNs() override { return script_ ? script_->NextWakeNs() : kNever; }

  void Poll(int64_t now_ns) override {
    last_poll_ns_ = now_ns;
    if (script_) script_->Poll(now_ns);
    // A program that never waits still lets the browser draw and take
    // events, once a frame.
    if (BrowserNs() - last_yield_ns_ > 14'000'000) {
      Yield(0);
      last_yield_ns_ = BrowserNs();
    }
    if (audio_) audio_->Pump(now_ns);
  }

  bool InputStarved(bool blocking) override {
    return script_ ? script_->InputStarved(blocking) : false;
  }
  bool InputExhausted() const override { return script_ && script_->InputExhausted(); }

  bool WantsFrames() const override { return true; }
  bool ShowsPixels(bool) const override { return false; }

  void Present(const Frame& frame) override {
    int first = 0, end = frame.height;
    bool resized = !presented_ || frame.width != last_.width || frame.height != last_.height;
    if (!resized) ChangedRows(last_, frame, first, end);
    last_ = frame;
    if (!resized && first >= end) return;
    presented_ = true;
    pixels_.resize(static_cast<size_t>(frame.width) * frame.height);
    // The canvas's ImageData: R, G, B, A bytes in memory order.
    PixelFormat32 rgba{0, 8, 16, 0xFF000000u};
    DrawFrame(frame, pixels_.data(), frame.width * 4, rgba, 1, first, end);
    EM_ASM({ krl.show($0, $1, $2, $3, $4, $5); }, pixels_.data(), frame.width, frame.height,
           first, end, frame.graphics);
  }

  void Beep() override {
    if (audio_) audio_->Beep();
  }
  opl::Sink* AudioSink() override { return audio_ ? audio_->Sink() : nullptr; }

  void Finish(const Frame& last, int exit_code) override {
    presented_ = false;
    Present(last);
    if (audio_) audio_->Finish(HostNs());
    const std::string& report = ErrorReport();
    EM_ASM({ krl.ended($0, UTF8ToString($1)); }, exit_code, report.c_str());
  }

  // From the page.
  void Key(uint16_t code) {
    if (code == 0) return;
    TypeKey(code);
    typed_ = true;
  }
  void MouseAt(double fx, double fy, int buttons) {
    // fx, fy: the pointer's place over the canvas, 0 to 1.
    int min_x, max_x, min_y, max_y;
    mouse::Range(min_x, max_x, min_y, max_y);
    int x = min_x + static_cast<int>(std::floor(fx * (max_x - min_x + 1)));
    int y = min_y + static_cast<int>(std::floor(fy * (max_y - min_y + 1)));
    mouse::MoveTo(std::clamp(x, min_x, max_x), std::clamp(y, min_y, max_y));
    if (buttons >= 0) mouse::SetButtons(static_cast<uint16_t>(buttons & 7));
    moved_ = true;
  }
  bool KeysWaiting() const { return KeysUntaken(); }
  void AudioStarted() {
    if (audio_) audio_->Started(HostNs());
  }

 private:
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
  std::vector<uint32_t> pixels_;
};

}  // namespace

std::unique_ptr<Host> CreateWindow(const Settings& settings, std::string& error) {
  std::unique_ptr<Host> script;
  if (!settings.keys.empty()) {
    script = CreateHeadless(settings, error, /*own_signals=*/false);
    if (!script) return nullptr;
  }
  return std::make_unique<WebHost>(settings, std::move(script));
}

std::unique_ptr<Host> CreateTerminal(const Settings&, std::string& error) {
  error = "a page has no terminal: the program runs in its canvas";
  return nullptr;
}

}  // namespace pc::host

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE int krl_web_key(const char* key, const char* code, int mods) {
  uint16_t c = pc::host::WebKeyCode(key, code, mods);
  if (c == 0 || !pc::host::g_web) return c != 0;
  pc::host::g_web->Key(c);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void krl_web_paste(const char* text) {
  if (!pc::host::g_web) return;
  std::vector<uint16_t> codes;
  pc::host::WebPasteCodes(text, codes);
  for (uint16_t c : codes) pc::host::g_web->Key(c);
}

EMSCRIPTEN_KEEPALIVE void krl_web_mouse(double fx, double fy, int buttons) {
  if (pc::host::g_web) pc::host::g_web->MouseAt(fx, fy, buttons);
}

EMSCRIPTEN_KEEPALIVE int krl_web_known_setting(const char* name) {
  return pc::KnownSetting(name);
}

// Machine time in milliseconds (-1 without a machine), for a page that
// waits for a program to get somewhere.
EMSCRIPTEN_KEEPALIVE double krl_web_machine_ms() {
  return pc::MachineRunning() ? static_cast<double>(pc::MachineNs()) / 1e6 : -1;
}

// Keys typed that the program has not taken yet.
EMSCRIPTEN_KEEPALIVE int krl_web_keys_waiting() {
  return pc::host::g_web && pc::MachineRunning() && pc::host::g_web->KeysWaiting();
}

EMSCRIPTEN_KEEPALIVE void krl_web_audio_started() {
  if (pc::host::g_web) pc::host::g_web->AudioStarted();
}

}
