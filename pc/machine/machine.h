// The machine's state, one plain struct per device, and the clock that ties
// them to machine time. Internal to pc and its hosts; programs use the
// public headers.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/host.h"
#include "pc/video/render.h"
#include "pc/machine/settings.h"
#include "pc/synth/sink.h"

namespace pc {
struct Frame;
namespace host {
class Host;
}
namespace record {
class Recorder;
}

// ---- VGA ----------------------------------------------------------------
// DAC (3C7h read index, 3C8h write index, 3C9h data): 256 registers of
// 6-bit red, green, blue. A data access steps R, G, B, then the next index.
struct VgaDac {
  std::array<uint8_t, 768> rgb{};
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t write_component = 0;   // 0 R, 1 G, 2 B
  uint8_t read_component = 0;
  uint8_t pending[3] = {0, 0, 0};  // a write lands once B has been written
  uint8_t pel_mask = 0xFF;
};

// CRT controller (3D4h index, 3D5h data). Only the cursor registers matter.
struct VgaCrtc {
  uint8_t index = 0;
  uint8_t cursor_start = 0x0D;   // 0Ah: bit 5 cursor off, bits 0-4 start line
  uint8_t cursor_end = 0x0E;     // 0Bh
  uint16_t cursor_location = 0;  // 0Eh/0Fh: cell offset
  uint16_t start_address = 0;    // 0Ch/0Dh
  uint8_t max_scan_line = 15;    // 09h bits 0-4: character height - 1
};

struct Vga {
  VgaDac dac;
  VgaCrtc crtc;
  uint8_t mode = 3;                    // 03h text, 13h graphics
  std::array<uint8_t, 4096> font{};    // 256 glyphs x 16 rows, plane 2 block 0
  int char_height = 16;
  // Raster log for the frame being scanned out.
  int64_t log_frame = -1;
  std::array<uint8_t, 768> frame_start_rgb{};
  std::vector<DacChange> changes;
  // A mode set while a frame was scanned out: that frame showed the old
  // mode down to the line the set began on (its picture taken then), and
  // black from there, the display being off while the BIOS programs it.
  int64_t switch_frame = -1;
  int switch_line = 0;
  std::unique_ptr<Frame> before_switch;
  // Last value of 3DAh handed out and the call it was read in (for the
  // repeated-poll jump).
  int last_status = -1;
  int status_repeats = 0;
  int chain_line_edges = 0;  // horizontal blanking edges seen by one poll chain
};

// ---- keyboard: the BIOS type-ahead buffer ----------------------------------
struct Keyboard {
  std::array<uint16_t, 16> ring{};
  int head = 0;
  int tail = 0;
  int pending_scan = -1;   // console: the scan code of an extended key read
  int64_t taken_frame = -1;  // the frame in which the program last took a key
  // Keys typed on the host, not yet in the buffer (keyboard::TakeTypedKey).
  std::deque<uint16_t> typed;
};

// ---- mouse: INT 33h driver ------------------------------------------------
struct Mouse {
  bool installed = true;
  int x = 0, y = 0;          // driver coordinates
  uint16_t buttons = 0;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
};

// ---- OPL2 card ------------------------------------------------------------
struct OplTimer {
  uint8_t preset = 0;       // 02h / 03h
  bool running = false;     // 04h ST1 / ST2
  bool masked = false;      // 04h MT1 / MT2
  bool flag = false;        // status T1 / T2, kept until RST
  int64_t overflow_ns = 0;  // the next overflow while running
};

struct Opl {
  bool present = true;
  uint8_t address = 0;
  OplTimer timer1, timer2;
  std::array<uint8_t, 256> regs{};
  std::vector<opl::Sink*> sinks;
};

// ---- console library state ------------------------------------------------
struct Console {
  uint8_t text_attr = 0x07;
  uint8_t last_mode = 3;
};

// ---- run time ---------------------------------------------------------------
struct Heap {
  size_t budget = 450000;
  size_t used = 0;
};

// ---- timer chip -------------------------------------------------------------
// The PIT's channel 0 at 18.2 Hz and the interrupt it raises, whose INT 1Ch
// hook the program may chain.
struct Pit {
  uint32_t start_ticks = 0;  // tick count at machine start
  int64_t tick_index = 0;    // ticks run since start
  int64_t next_tick_ns = 0;
  bool in_interrupt = false;
  void (*hook_1c)() = nullptr;  // timer::Handler
};

// ---- spin detection ---------------------------------------------------------
// Counts calls from the program into pc; a poll repeated with no other call
// in between is a spin, and time jumps to the poll's next change.
struct Spin {
  uint64_t calls = 0;
  uint64_t last_keypressed_call = ~0ull;
  int64_t last_empty_key_test_ns = -1;
  uint64_t last_ticks_call = ~0ull;
  uint32_t last_ticks_value = 0;
  uint64_t last_status_call = ~0ull;
  int idle_key_polls = 0;
  uint64_t last_idle_key_poll_call = ~0ull;
};

// ---- the beam and presentation ---------------------------------------------
// Frames: the next start of vertical retrace, and whether anything may have
// changed since the last presented frame.
struct Beam {
  int64_t next_frame_ns = 0;
  uint64_t presented_calls = ~0ull;
  int64_t presented_frame = -1000;
  // The last presented frame had palette changes part way down: the next
  // one looks different even when the program made no call.
  bool present_again = false;
  // What the last presented frame was drawn from.
  std::vector<uint8_t> presented_display;
  // The frames being presented: as scanned out, and as the display is.
  std::vector<uint8_t> display;
  Frame scanned, as_is;
};

namespace dos {
struct DosState;
// Ends DOS's tables (pc/dos/).
struct DosStateDeleter {
  void operator()(DosState* state) const;
};
}

// ---- the machine ----------------------------------------------------------
// All of one PC: its devices, DOS's tables and the run time's state, and the
// host it runs on. CreateMachine makes one and DestroyMachine ends it (both
// pc/start/make.cpp), so every run, and every test, starts on a machine
// of its own. The pc calls a thread makes go to the machine it uses (M()):
// two threads can run two machines side by side.
struct Machine {
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The host it runs on, owned unless lent (a test's own); first, so it
  // goes last: its sound may play until the machine is gone.
  std::unique_ptr<host::Host> own_host;
  host::Host* host = nullptr;
  Settings settings;
  std::unique_ptr<uint8_t[]> memory;  // 1 MiB
  Vga vga;
  Keyboard keyboard;
  Mouse mouse;
  Opl opl;
  Console console;
  Heap heap;

  // Clock. now_ns never goes back; hosts supply their clock and pc keeps
  // time spent inside the machine (port cycles, BIOS services) on top.
  int64_t now_ns = 0;
  int64_t start_ns = 0;
  // The host's clock as last read: it only moves on, so machine time within
  // reach of it is within reach of the clock itself.
  int64_t host_seen_ns = 0;
  Pit pit;
  bool interrupts = true;  // the CPU's interrupt flag (CLI / STI)
  Spin spin;
  Beam beam;
  // The host's next own event (scripted key, input poll).
  int64_t host_next_event_ns = 0;
  // Counts input events queued by the host (keys, mouse).
  uint64_t input_serial = 0;
  // Headless: machine time after which the run is stopped (0: none).
  int64_t time_limit_ns = 0;
  // The run is ending (exit chain running or done).
  bool ending = false;
  bool in_exit_chain = false;
  // The run-time error report written at the end ("Runtime error ..."), or
  // empty.
  std::string error_report;
  // Beeps sounded (bell, full buffer, refused input).
  uint64_t beeps = 0;
  // Inline teletype mode: true until the first screen-addressed action.
  bool inline_tty = true;
  // The OPL register log (KRLPC_OPL_LOG).
  std::unique_ptr<opl::Sink> opl_log;
  std::unique_ptr<opl::Sink> wav_out;
  // KRLPC_RECORD: takes every frame and the card's output.
  std::unique_ptr<record::Recorder> recorder;

  // DOS: the drives, the process's handles, its command line and
  // environment (pc/dos/dos_internal.h).
  std::unique_ptr<dos::DosState, dos::DosStateDeleter> dos;
  // The run time's IOResult: the first I/O error since it was last read.
  uint16_t in_out_res = 0;
};

// The machine this thread's pc calls go to.
Machine& M();
// From now on this thread's calls go to `m` (nullptr: none); returns the
// machine they went to before.
Machine* UseMachine(Machine* m);
void InitClock(Machine& m);

// Makes a machine with these settings on this host, and this thread's
// calls go to it.
std::unique_ptr<Machine> CreateMachine(const Settings& settings,
                                       std::unique_ptr<host::Host> host);
// The same on a host the caller keeps (a test's or a bench's own).
std::unique_ptr<Machine> CreateMachine(const Settings& settings, host::Host& lent);
// Ends it (the host with it); this thread's calls then go to none.
void DestroyMachine(std::unique_ptr<Machine> m);
// Closes KRLPC_WAV and KRLPC_OPL_LOG; false, with the reasons, when one
// could not be written to its end (a full disk).
bool CloseSoundFiles(std::string& error);
// KRLPC_RECORD: starts the capture (false with a message when the file
// cannot be written) / ends it with the last picture.
bool StartRecording(std::string& error);
bool StopRecording(const Frame& last, std::string& error);

// ---- the run's end and the speaker ---------------------------------------
// Marks the run as ending (a crash's handler, before it runs the exit
// chain itself); false when there is no machine or it was ending already.
bool BeginEnding();
// Runs the exit chain once and reports a run-time error as the run time
// does.
void RunExitChainAndReport();
// The PC speaker's short beep (a bell, a full key buffer, a refused key),
// counted as the machine's.
void SpeakerBeep();

// ---- clock internals (clock.cpp) -----------------------------------------
// Beam timing: 449 lines a frame at 31468.75 Hz, lines 0-399 shown.
inline constexpr int kLinesPerFrame = 449;
inline constexpr int kVisibleLines = 400;
// One scan line: 800 dot clocks of 25.175 MHz.
inline constexpr double kLineNs = 1e9 / 31468.75;
// The PIT's 1193182 Hz divided by 65536.
inline constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

// Entered by every public pc call: counts the call and brings the clock and
// the interrupts up to date.
void Enter();
// Machine time spent by the hardware (port cycles, BIOS block transfers).
void Spend(int64_t ns);
// Waits until machine time t: runs due interrupts, presents frames, takes
// input. Returns early when an input event arrives and `wake_on_input`.
void SleepUntil(int64_t t_ns, bool wake_on_input = false);
// The program waits for input with nothing buffered.
void BlockOnInput();
// A key-waiting test polled twice with no other call in between.
void IdleKeyPoll();
// A key-waiting test found nothing buffered.
void EmptyKeyTest();
namespace keyboard {
// A key read a byte at a time, as the console library's ReadKey and DOS's
// raw input give it: the character, or for an extended key 00h and then its
// scan code (console: the pending scan code).
uint8_t ReadByte();
// Moves the next key typed on the host into the empty BIOS buffer, by the
// rule in keyboard.cpp: `at_once` for a read that waits or a spinning test,
// else not in the frame the program took its last key in.
bool TakeTypedKey(bool at_once);
}  // namespace keyboard
// Brings the clock to the host's time and runs what fell due.
void Sync();
// The program ran into a screen-addressed action.
void LeaveInline();

// Beam position at machine time t (FrameAt: pc/machine/host.h).
int LineAt(int64_t t_ns);
double LineFraction(int64_t t_ns);   // position within the line, 0..1

// ---- devices (vga.cpp, opl.cpp, bios.cpp) ------------------------------
// The BIOS's timer interrupt handler (INT 08h), run at each tick.
void TimerInterrupt();
uint8_t InputStatus(int64_t t_ns);
int64_t NextInputStatusChange(int64_t t_ns);
int64_t NextRetraceEdge(int64_t t_ns);
void DacSet(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void SetDefaultPalette(uint8_t mode);
// The VGA's and the card's registers behind the port bus (pc/devices/ports.cpp).
uint8_t VgaIn(uint16_t port);
void VgaOut(uint16_t port, uint8_t value);
uint8_t OplStatus();
void OplWrite(uint8_t reg, uint8_t value);
struct Regs;
void MouseService(Regs& r);
// Text output at the cursor: `keep_attr` as the BIOS teletype does (DOS
// output), else in `attr` (the console library).
// `raw`: control codes too are put as their glyphs.
void PutAtCursor(uint8_t ch, bool keep_attr, uint8_t attr, bool raw = false);

}  // namespace pc
