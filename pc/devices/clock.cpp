// Machine time. One clock drives the beam, the timer tick and the waits.
// Hosts give their clock (real, or virtual for headless); pc adds the time
// spent in hardware and never lets machine time run backwards. Interrupts
// (the timer tick and its INT 1Ch hooks) run on the program's thread,
// inside pc calls, at their due times unless interrupts are off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pc/devices/capture.h"
#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"
#include "pc/record/recorder.h"

namespace pc {
namespace {

// How far machine time may run ahead of a host's clock: by the time its
// hardware takes (Spend), and on a host that sleeps for real by a short
// wait, the rest of a vertical retrace a frame loop waits out before it
// waits for the next one, say. Machine time moves on at once, and the host
// sleeps at the next wait that would take it further ahead, once for both.
constexpr int64_t kAheadNs = 2'000'000;


// Time of tick number k (1-based) since the machine started.
int64_t TickTime(const Machine& m, int64_t k) {
  return m.start_ns + static_cast<int64_t>(std::llround(static_cast<double>(k) * kTickNs));
}

// Next start of vertical retrace (line 400) at or after t.
int64_t NextFrameStart(const Machine& m, int64_t t) {
  double lines = static_cast<double>(t - m.start_ns) / kLineNs;
  double frame = std::floor(lines / kLinesPerFrame);
  double at = (frame * kLinesPerFrame + kVisibleLines) * kLineNs;
  if (at < static_cast<double>(t - m.start_ns)) at += kLinesPerFrame * kLineNs;
  return m.start_ns + static_cast<int64_t>(std::ceil(at));
}

// When frames go to the host: at the start of vertical retrace, the frame
// the beam has just drawn. The terminal, which draws the display as it is
// at its link's pace, gets it at the end of the retrace instead, as the
// beam starts on the next frame: what a program put up in the retrace (a
// palette set and a picture copied just after waiting for it, as programs
// do) shows then, as a monitor shows it from its top line a moment later,
// not a whole refresh later. A capture takes the frames as scanned.
int64_t NextPresent(const Machine& m, int64_t t) {
  int64_t at = NextFrameStart(m, t);
  if (m.settings.host == HostKind::kTerminal && !m.recorder) {
    at += static_cast<int64_t>(std::ceil((kLinesPerFrame - kVisibleLines) * kLineNs));
  }
  return at;
}

const uint8_t* ShownText(const Machine& m) {
  return &m.memory[0xB8000 + m.vga.crtc.start_address * 2];
}

bool CursorShown(const Machine& m) {
  const VgaCrtc& c = m.vga.crtc;
  return m.vga.mode == 3 && !(c.cursor_start & 0x20) &&
         (c.cursor_start & 0x1F) <= (c.cursor_end & 0x1F);
}

bool BlinkingCharacters(const Machine& m) {
  if (m.vga.mode != 3) return false;
  const uint8_t* text = ShownText(m);
  for (int i = 1; i < 4000; i += 2) {
    if (text[i] & 0x80) return true;
  }
  return false;
}

// Whether the picture changes with the blink phases: the cursor is on, or
// a character has its blink attribute.
bool BlinkMatters(const Machine& m) { return CursorShown(m) || BlinkingCharacters(m); }

// Everything the renderer draws a frame from. A frame whose state equals
// the last presented one's would look the same and is not drawn again, so a
// program polling a static screen costs no drawing.
void DisplayState(const Machine& m, int64_t frame, std::vector<uint8_t>& out) {
  out.clear();
  auto add = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const VgaCrtc& c = m.vga.crtc;
  const uint8_t head[] = {m.vga.mode,
                          m.vga.dac.pel_mask,
                          c.cursor_start,
                          c.cursor_end,
                          static_cast<uint8_t>(c.cursor_location),
                          static_cast<uint8_t>(c.cursor_location >> 8),
                          static_cast<uint8_t>(c.start_address),
                          static_cast<uint8_t>(c.start_address >> 8),
                          static_cast<uint8_t>(m.vga.char_height),
                          m.inline_tty,
                          static_cast<uint8_t>(CursorShown(m) && (frame / 8) % 2),
                          static_cast<uint8_t>(BlinkingCharacters(m) && (frame / 16) % 2)};
  add(head, sizeof head);
  add(&m.memory[0xB8000], 4000);
  if (m.vga.mode == 0x13) {
    add(&m.memory[0xA0000], 64000);
  } else {
    add(ShownText(m), 4000);
    add(m.vga.font.data(), m.vga.font.size());
  }
  // The DAC as the frame shows it: at its top and as changed during the
  // shown lines. Changes made in the retrace (a program that sets its
  // palette after waiting for the retrace, every frame) belong to the next
  // frame, which starts with them.
  if (m.vga.log_frame == frame && !m.vga.changes.empty()) {
    add(m.vga.frame_start_rgb.data(), m.vga.frame_start_rgb.size());
    for (const DacChange& c : m.vga.changes) {
      if (c.line < kVisibleLines) add(&c, sizeof c);
    }
  } else {
    add(m.vga.dac.rgb.data(), m.vga.dac.rgb.size());
  }
}

// The first frame at which a blink phase (every 8 frames) differs from the
// last presented frame's: a still screen with a blinking cursor needs a
// frame only then.
int64_t NextBlinkFrame(const Machine& m) {
  int64_t f = FrameAt(m.beam.next_frame_ns);
  if (f / 8 == m.beam.presented_frame / 8) f = (f / 8 + 1) * 8;
  return std::max(m.beam.next_frame_ns, FrameShownNs(f));
}

void PresentIfDue(Machine& m) {
  if (m.now_ns < m.beam.next_frame_ns) return;
  m.beam.next_frame_ns = NextPresent(m, m.now_ns + 1);
  const bool to_host = m.host->WantsFrames();
  if (!to_host && !m.recorder) return;
  // A capture takes every frame: those since the last drawn one showed its
  // picture.
  if (m.recorder) m.recorder->Until(FrameAt(m.now_ns));
  // Frames are drawn only when something may have changed (a program call
  // since the last one, a blink phase, or palette changes made during the
  // last frame's scan-out, which the next frame shows from its top line),
  // and then only when the display state differs from the last frame's.
  // The frame being scanned out now (waits may have passed several).
  int64_t frame = FrameAt(m.now_ns);
  bool blink_changed = BlinkMatters(m) && (frame / 8) != (m.beam.presented_frame / 8);
  if (m.spin.calls == m.beam.presented_calls && !blink_changed && !m.beam.present_again) return;
  m.beam.presented_calls = m.spin.calls;
  m.beam.presented_frame = frame;
  const int64_t now_frame = FrameAt(m.now_ns);
  m.beam.present_again = m.vga.log_frame == now_frame && !m.vga.changes.empty();
  std::vector<uint8_t>& state = m.beam.display;
  DisplayState(m, now_frame, state);
  if (state == m.beam.presented_display) return;
  m.beam.presented_display.swap(state);
  Frame& f = m.beam.scanned;
  Frame& as_is = m.beam.as_is;
  // The frame as the beam scanned it out: in the frame of a mode set, the
  // old mode down to where the set began. A capture and the window show
  // it, and the new mode's picture in the next frame whatever else
  // happens; the terminal, drawing at its link's pace, gets the display as
  // it is instead.
  CaptureScannedFrame(f);
  const bool mode_set = f.blank_from >= 0 || m.vga.switch_frame == frame;
  const Frame* shown = &f;
  if (mode_set && to_host && m.host->ShowsPixels(true)) {
    CaptureFrame(as_is);
    shown = &as_is;
  }
  if (mode_set && (m.recorder || shown == &f)) {
    m.beam.present_again = true;
    m.beam.presented_display.clear();
  }
  // The picture is drawn only for a capture or a host that shows pixels.
  if (m.recorder || (to_host && m.host->ShowsPixels(f.graphics))) {
    DrawPicture(f);
  } else {
    f.rgb.clear();
  }
  if (shown == &as_is && m.host->ShowsPixels(as_is.graphics)) DrawPicture(as_is);
  if (to_host) m.host->Present(*shown);
  if (m.recorder) m.recorder->Picture(f.frame_number, f);
}

// A sleep that nothing interrupts before the next frame's retrace (no
// timer tick, no input it wakes for, no wake the host asked for) leaves the
// screen as it is now: that frame is presented at once instead of at a
// wake of its own, which a show that changes the screen and then waits
// would otherwise add to each of its steps. The frame is the same, shown
// up to a frame early.
void PresentAhead(Machine& m, int64_t until_ns) {
  const int64_t due = m.beam.next_frame_ns;
  if (m.recorder || !m.host->WantsFrames() || due <= m.now_ns || until_ns < due) return;
  if (m.spin.calls == m.beam.presented_calls && !m.beam.present_again) return;
  if (m.interrupts && m.pit.next_tick_ns <= due) return;
  if (m.host->NextWakeNs() <= due) return;
  const int64_t now = m.now_ns;
  m.now_ns = due;
  PresentIfDue(m);
  m.now_ns = now;
}

void RunDue(Machine& m) {
  if (m.now_ns >= m.host_next_event_ns) {
    m.host->Poll(m.now_ns);
    m.host_next_event_ns = m.host->NextEventNs();
  }
  if (m.interrupts && !m.pit.in_interrupt) {
    while (m.now_ns >= m.pit.next_tick_ns) {
      ++m.pit.tick_index;
      m.pit.next_tick_ns = TickTime(m, m.pit.tick_index + 1);
      TimerInterrupt();
    }
  }
  if (!m.pit.in_interrupt) PresentIfDue(m);
  if (m.time_limit_ns > 0 && m.now_ns - m.start_ns >= m.time_limit_ns && !m.ending) {
    Abort(124);
  }
}

}  // namespace

void InitClock(Machine& m) {
  m.now_ns = m.host->HostNs();
  m.start_ns = m.now_ns;
  m.pit.tick_index = 0;
  m.pit.next_tick_ns = TickTime(m, 1);
  m.beam.next_frame_ns = NextPresent(m, m.now_ns);
  m.host_next_event_ns = m.host->NextEventNs();
  if (m.settings.host == HostKind::kHeadless && m.settings.time_limit_s > 0) {
    m.time_limit_ns = static_cast<int64_t>(m.settings.time_limit_s * 1e9);
  }
}

int64_t FrameAt(int64_t t_ns) {
  return static_cast<int64_t>(std::floor(static_cast<double>(t_ns - M().start_ns) /
                                         (kLinesPerFrame * kLineNs)));
}

int LineAt(int64_t t_ns) {
  double lines = std::floor(static_cast<double>(t_ns - M().start_ns) / kLineNs);
  return static_cast<int>(std::fmod(lines, kLinesPerFrame));
}

double LineFraction(int64_t t_ns) {
  double lines = static_cast<double>(t_ns - M().start_ns) / kLineNs;
  return lines - std::floor(lines);
}

void Sync() {
  Machine& m = M();
  int64_t h = m.host->HostNs();
  m.host_seen_ns = h;
  if (h > m.now_ns) m.now_ns = h;
  RunDue(m);
}

void Enter() {
  Machine& m = M();
  if (m.pit.in_interrupt) return;
  ++m.spin.calls;
  Sync();
}

void Spend(int64_t ns) {
  Machine& m = M();
  m.now_ns += ns;
  // On a real clock the machine may run ahead of the host by the time its
  // hardware took; once that adds up, let the host catch up. The clock is
  // read only once the machine is that far ahead of its last reading (a
  // palette upload spends time 768 times).
  if (!m.pit.in_interrupt && m.now_ns - m.host_seen_ns > kAheadNs) {
    m.host_seen_ns = m.host->HostNs();
    if (m.now_ns - m.host_seen_ns > kAheadNs) m.host->WaitUntil(m.now_ns);
  }
  if (!m.pit.in_interrupt) RunDue(m);
}

void SleepUntil(int64_t t_ns, bool wake_on_input) {
  Machine& m = M();
  if (m.pit.in_interrupt) return;
  uint64_t input = m.input_serial;
  for (;;) {
    Sync();
    if (m.now_ns >= t_ns) return;
    if (wake_on_input && m.input_serial != input) return;
    if (!wake_on_input) PresentAhead(m, t_ns);
    int64_t wake = t_ns;
    if (m.interrupts) wake = std::min(wake, m.pit.next_tick_ns);
    wake = std::min(wake, m.host->NextWakeNs());
    if (m.recorder) {
      wake = std::min(wake, m.beam.next_frame_ns);
    } else if (m.host->WantsFrames()) {
      if (m.spin.calls != m.beam.presented_calls || m.beam.present_again) {
        wake = std::min(wake, m.beam.next_frame_ns);
      } else if (BlinkMatters(m)) {
        wake = std::min(wake, NextBlinkFrame(m));
      }
    }
    if (m.settings.host != HostKind::kHeadless && wake > m.now_ns &&
        wake - m.host->HostNs() <= kAheadNs) {
      m.now_ns = wake;
      continue;
    }
    m.host->WaitUntil(wake);
    // Real hosts may queue input while they sleep.
    if (m.input_serial != input) {
      Sync();
      if (wake_on_input) return;
    }
  }
}

void BlockOnInput() {
  Machine& m = M();
  uint64_t input = m.input_serial;
  for (;;) {
    // The headless host hands over its next undated key here; after a
    // dated token (a snap, say) the next one may be undated, so ask again
    // after every wake.
    if (m.host->InputStarved(true)) {
      // The token just handed over starts the wait of a dated one after
      // it (a snap due some time after a key).
      m.host_next_event_ns = m.host->NextEventNs();
      return;
    }
    m.host_next_event_ns = m.host->NextEventNs();
    SleepUntil(std::min(m.host->NextWakeNs(), m.now_ns + 1'000'000'000), true);
    if (m.input_serial != input) return;
  }
}

// A program polling for a key takes the host's next undated key (true when
// one went in). A headless script that is used up while the program keeps
// asking for a key ends the run as a blocking read would, once the spin is
// plain.
namespace {
bool OfferUndatedKey() {
  Machine& m = M();
  bool delivered = m.host->InputStarved(false);
  if (delivered) {
    m.spin.idle_key_polls = 0;
  } else if (m.host->InputExhausted() && ++m.spin.idle_key_polls >= 100) {
    m.host->InputStarved(true);
  }
  m.host_next_event_ns = m.host->NextEventNs();
  return delivered;
}
}  // namespace

namespace {
// Where a spin on the key test goes on. Its tests come a millisecond of
// machine time apart; once three have come in a row it is a spin, and the
// tests at which nothing can have changed for it (no input, no timer tick,
// nothing the host wakes for) are passed over: the spin sleeps from one
// event to the next instead of every millisecond, and is back on the same
// millisecond grid afterwards. A used-up key script counts every one of
// the tests, so there the spin goes test by test.
int64_t NextKeyPoll(Machine& m) {
  constexpr int64_t kStepNs = 1'000'000;
  const int64_t next_test = m.now_ns + kStepNs;
  const bool spin = m.spin.last_idle_key_poll_call + 1 == m.spin.calls;
  m.spin.last_idle_key_poll_call = m.spin.calls;
  if (!spin || m.host->InputExhausted()) return next_test;
  int64_t event = m.host->NextWakeNs();
  if (m.interrupts) event = std::min(event, m.pit.next_tick_ns);
  if (m.time_limit_ns > 0) event = std::min(event, m.start_ns + m.time_limit_ns);
  if (event <= next_test) return next_test;
  // A spin that nothing wakes still looks at the host once a second.
  event = std::min(event, m.now_ns + 1'000'000'000);
  return m.now_ns + (event - m.now_ns + kStepNs - 1) / kStepNs * kStepNs;
}
}  // namespace

void IdleKeyPoll() {
  Machine& m = M();
  // A key-waiting test asked again with nothing else in between. It may be
  // a spin waiting for a key, or two checks that happen to follow each
  // other, so it never blocks: a typed key or a scripted key that is not
  // dated goes in, and otherwise machine time moves on a millisecond (or to
  // the input that comes first), which costs a spinning program next to no
  // CPU.
  if (keyboard::TakeTypedKey(true)) return;
  if (OfferUndatedKey()) {
    keyboard::TakeTypedKey(true);
    return;
  }
  SleepUntil(std::min(m.host->NextWakeNs(), NextKeyPoll(m)), true);
  keyboard::TakeTypedKey(true);
}

// How far apart key-waiting tests may come and still be a program polling
// for a key: a frame loop, or a show that looks for a key between its
// steps.
constexpr int64_t kKeyPollGapNs = 100'000'000;

void EmptyKeyTest() {
  Machine& m = M();
  bool in_a_row = m.spin.last_keypressed_call + 1 == m.spin.calls;
  bool polling = m.spin.last_empty_key_test_ns >= 0 &&
                 m.now_ns - m.spin.last_empty_key_test_ns <= kKeyPollGapNs;
  m.spin.last_keypressed_call = m.spin.calls;
  m.spin.last_empty_key_test_ns = m.now_ns;
  if (in_a_row) {
    IdleKeyPoll();
    return;
  }
  if (!polling) {
    m.spin.idle_key_polls = 0;
    keyboard::TakeTypedKey(false);
    return;
  }
  // A test polled again and again with other work in between (once a
  // frame, say) is waiting for a key too: the host's next typed or undated
  // key goes in, one a frame, so a program that keeps the last key of a
  // frame sees every one.
  if (m.keyboard.taken_frame == FrameAt(m.now_ns)) return;
  if (keyboard::TakeTypedKey(false)) return;
  if (OfferUndatedKey()) keyboard::TakeTypedKey(false);
}

int64_t MachineNs() { return M().now_ns; }

bool MachineEnding() { return M().ending; }

bool BeginEnding() {
  if (!MachineRunning() || M().ending) return false;
  M().ending = true;
  return true;
}

void SpeakerBeep() {
  Machine& m = M();
  ++m.beeps;
  for (opl::Sink* s : m.opl.sinks) s->Beep(m.now_ns - m.start_ns);
  m.host->Beep();
}

bool InlineTeletype() { return M().inline_tty; }

const std::string& ErrorReport() { return M().error_report; }

int64_t FrameShownNs(int64_t frame) {
  double at = (static_cast<double>(frame) * kLinesPerFrame + kVisibleLines) * kLineNs;
  return M().start_ns + static_cast<int64_t>(std::ceil(at));
}

void FollowClock(int64_t t_ns) {
  Machine& m = M();
  m.now_ns = std::max(m.now_ns, t_ns);
}

int64_t NowNs() {
  Enter();
  return M().now_ns - M().start_ns;
}

}  // namespace pc
