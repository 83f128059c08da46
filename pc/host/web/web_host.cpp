// The web host's workings (pc/host/web/web_host.h) and what the page
// calls.
#include "pc/host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pc/devices/capture.h"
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

WebHost* g_web = nullptr;

}  // namespace

WebHost::WebHost(const Settings& s, std::unique_ptr<Host> script)
    : script_(std::move(script)), start_(BrowserNs()) {
  if (s.sound) audio_ = WebAudio::Open(s.volume_percent);
  EM_ASM({ krl.started($0); }, s.aspect_43);
  g_web = this;
}

WebHost::~WebHost() {
  if (g_web == this) g_web = nullptr;
}

int64_t WebHost::HostNs() {
  return script_ ? script_->HostNs() : std::max(BrowserNs() - start_, ahead_ns_);
}

bool WebHost::WaitUntil(int64_t t_ns) {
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
    YieldFor(left);
    if (audio_) audio_->Pump(HostNs());
    if (typed_ || moved_) {
      typed_ = moved_ = false;
      return true;
    }
  }
  if (script_) script_->WaitUntil(t_ns);
  return false;
}

int64_t WebHost::NextEventNs() {
  int64_t own = last_poll_ns_ + kPollIntervalNs;
  return script_ ? std::min(own, script_->NextEventNs()) : own;
}

int64_t WebHost::NextWakeNs() { return script_ ? script_->NextWakeNs() : kNever; }

void WebHost::Poll(int64_t now_ns) {
  last_poll_ns_ = now_ns;
  if (script_) script_->Poll(now_ns);
  // A program that never waits still lets the browser draw and take
  // events, once a frame.
  if (BrowserNs() - last_yield_ns_ > 14'000'000) YieldFor(0);
  if (audio_) audio_->Pump(now_ns);
}

void WebHost::Present(const Frame& frame) {
  int first = 0, end = frame.height;
  bool resized = !presented_ || frame.width != last_.width || frame.height != last_.height;
  if (!resized) ChangedRows(last_, frame, first, end);
  last_ = frame;
  if (!resized && first >= end) return;
  presented_ = true;
  const int w = frame.width;
  pixels_.resize(static_cast<size_t>(w) * frame.height);
  drawn_.resize(pixels_.size());
  // The canvas's ImageData: R, G, B, A bytes in memory order.
  PixelFormat32 rgba{0, 8, 16, 0xFF000000u};
  DrawFrame(frame, drawn_.data(), w * 4, rgba, 1, first, end);
  // The rectangle of pixels that did change: the rows the comparison at
  // the source finds take in every row a palette change touches (a blink
  // palette over a small tile); the page puts only what shows anew, and
  // nothing when the picture is the same.
  int x0 = 0, x1 = w, y0 = 0, y1 = frame.height;
  if (resized) {
    pixels_ = drawn_;
  } else {
    x0 = w, x1 = 0, y0 = end, y1 = first;
    for (int y = first; y < end; ++y) {
      const uint32_t* from = &drawn_[static_cast<size_t>(y) * w];
      uint32_t* to = &pixels_[static_cast<size_t>(y) * w];
      int a = 0, b = w;
      while (a < w && from[a] == to[a]) ++a;
      if (a == w) continue;
      while (b > a && from[b - 1] == to[b - 1]) --b;
      std::copy(from + a, from + b, to + a);
      x0 = std::min(x0, a);
      x1 = std::max(x1, b);
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
    if (y0 >= y1) return;
  }
  EM_ASM({ krl.show($0, $1, $2, $3, $4, $5, $6, $7); }, pixels_.data(), w, frame.height, x0, y0,
         x1, y1, frame.graphics);
}

void WebHost::Finish(const Frame& last, int exit_code) {
  presented_ = false;
  Present(last);
  if (audio_) audio_->Finish(HostNs());
  const std::string& report = ErrorReport();
  EM_ASM({ krl.ended($0, UTF8ToString($1)); }, exit_code, report.c_str());
  Hold(last);
}

void WebHost::MouseAt(double fx, double fy, int buttons) {
  // fx, fy: the pointer's place over the canvas, 0 to 1.
  int min_x, max_x, min_y, max_y;
  mouse::Range(min_x, max_x, min_y, max_y);
  int x = min_x + static_cast<int>(std::floor(fx * (max_x - min_x + 1)));
  int y = min_y + static_cast<int>(std::floor(fy * (max_y - min_y + 1)));
  mouse::MoveTo(std::clamp(x, min_x, max_x), std::clamp(y, min_y, max_y));
  if (buttons >= 0) mouse::SetButtons(static_cast<uint16_t>(buttons & 7));
  moved_ = true;
}

void WebHost::Hold(const Frame& last) {
  if (last.graphics) return;
  bool blinks = last.cursor_shown;
  for (int i = 1; i < 4000 && !blinks; i += 2) blinks = last.screen[i] & 0x80;
  if (!blinks) return;
  std::fflush(stdout);
  static Frame f;
  f = last;
  const int64_t machine_at_end = MachineNs(), browser_at_end = BrowserNs();
  for (;;) {
    int64_t phase = FrameShownNs((f.frame_number / 8 + 1) * 8);
    Yield(std::max<int64_t>(phase - MachineNs(), 0));
    FollowClock(machine_at_end + BrowserNs() - browser_at_end);
    if (FrameAt(MachineNs()) / 8 == f.frame_number / 8) continue;
    CaptureFrame(f);
    Present(f);
  }
}

void WebHost::YieldFor(int64_t ns) {
  Yield(ns);
  last_yield_ns_ = BrowserNs();
}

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
