// The boundary between pc and the host it runs on: a window, a terminal or
// the headless test harness. pc turns the host's clock into machine time
// and asks the host to sleep, to present frames and to pass on input; the
// host translates its own key and mouse events into PC codes and hands them
// over (pc::TypeKey, pc::mouse::MoveTo / SetButtons, below). The machine
// decides when a typed key reaches the program.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/video/render.h"

namespace pc::opl {
class Sink;
}

namespace pc::host {

// Two clocks run through this boundary. Host time is the host's own clock
// in nanoseconds (a monotonic clock, the browser's, or headless's virtual
// one): HostNs, WaitUntil and the event times are in it. Machine time
// (MachineNs, below) is the machine's, on the same scale: it follows host
// time, runs ahead of it by the time spent inside the machine (port cycles,
// BIOS services), and never goes back. Programs see it from their start
// (pc::NowNs).

// How pc keeps time with the host: the machine asks the host's clock, sleeps
// on it, and lets the host pass on its input when it falls due.
class Schedule {
 public:
  virtual ~Schedule() = default;
  // Host time now.
  virtual int64_t HostNs() = 0;
  // Sleep until host time t_ns, or until an input event arrives; queue what
  // arrived. Returns true when input arrived.
  virtual bool WaitUntil(int64_t t_ns) = 0;
  // Time of the host's next own event (a scripted key, an input poll), so
  // pc calls Poll then even while the program never waits.
  virtual int64_t NextEventNs() = 0;
  // Until when pc may sleep in WaitUntil without waking for the host: its
  // next own event, unless the host takes input while it waits anyway (the
  // polls are then only for a program that never waits).
  virtual int64_t NextWakeNs() { return NextEventNs(); }
  // Queue input that is due at machine time now_ns.
  virtual void Poll(int64_t now_ns) = 0;
  // The program waits for input with nothing buffered. Headless delivers
  // its next undated token; real hosts return false and pc sleeps until
  // input. `blocking`: a read that cannot go on without a key (when the
  // script is used up, headless ends the run); else a key-waiting test
  // polled again and again, which only takes a key that is there.
  virtual bool InputStarved(bool blocking) { return false; }
  // Headless: the key script is used up.
  virtual bool InputExhausted() const { return false; }
};

// A host: its schedule, and what the machine shows and sounds through it.
class Host : public Schedule {
 public:
  // A new frame at the start of vertical retrace. Only called when the
  // picture may have changed and WantsFrames().
  virtual bool WantsFrames() const { return false; }
  // Whether the host reads frame.rgb of a frame in this mode (mode 13h:
  // `graphics`). Else pc only captures the frame (cells, DAC, font, mode)
  // and leaves rgb empty: the terminal shows text from the cells, the
  // window draws every frame itself (DrawFrame, into its own pixels).
  virtual bool ShowsPixels(bool graphics) const { return true; }
  virtual void Present(const Frame& frame) {}
  // Bytes written at the cursor while the program has not yet addressed the
  // screen (a command-line program's output), and direct cursor moves then.
  virtual void Teletype(std::string_view bytes) {}
  virtual void InlineCursor(int column, int row) {}
  // The PC speaker's short beep (the bell, a refused key).
  virtual void Beep() {}
  // The sound card's output, if the host plays it.
  virtual opl::Sink* AudioSink() { return nullptr; }
  // The program has ended: last look at the machine (dumps, the last text
  // screen on standard output), then restore the host.
  virtual void Finish(const Frame& last, int exit_code) {}
};

}  // namespace pc::host

namespace pc {

// What a host may ask of the machine, besides its frames and input: all it
// sees of it.
bool MachineRunning();
// Machine time now (on the host's clock's scale, above).
int64_t MachineNs();
// The run is ending: its exit chain runs or has run.
bool MachineEnding();
// Erases the files being written beside those they replace, so a crash
// leaves the old ones alone; async-signal-safe (unlink only).
void EraseUnfinishedFiles();
// Ends the run from inside pc: the exit chain runs, the card is silenced.
[[noreturn]] void Abort(int exit_code);
// A key typed on the host's keyboard (scan << 8 | character). It waits in
// the machine's queue in front of the BIOS buffer and goes in once the
// program has taken the key before, so a paste of any length arrives whole
// and in order. A key past a few pages of them beeps and is dropped.
void TypeKey(uint16_t code);
// Keys typed that the program has not taken yet: queued, in the BIOS
// buffer, or the second half of an extended one.
bool KeysUntaken();
// The program has not addressed the screen yet (it writes as a teletype).
bool InlineTeletype();
// The run-time error report the program ended with, or empty.
const std::string& ErrorReport();
// The frame the beam scans at machine time t, and the machine time at
// which frame n's shown lines are done.
int64_t FrameAt(int64_t t_ns);
int64_t FrameShownNs(int64_t frame);
// After the program's end, machine time follows the host's clock (a held
// last screen goes on blinking).
void FollowClock(int64_t t_ns);

namespace keyboard {
// Straight into the BIOS buffer, as the keyboard interrupt puts a key in at
// the moment it is pressed (a dated key of a script); full: a beep.
void Push(uint16_t code);
}  // namespace keyboard

namespace mouse {
// The pointer moved to (x, y) in driver coordinates / the buttons changed.
void MoveTo(int x, int y);
void SetButtons(uint16_t buttons);
// The driver's current range, to map a window position into it.
void Range(int& min_x, int& max_x, int& min_y, int& max_y);
}  // namespace mouse

}  // namespace pc
