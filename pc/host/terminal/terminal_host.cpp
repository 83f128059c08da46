// The terminal host. A program that only writes at the cursor runs inline,
// like any command-line program: its output goes straight to the terminal
// as a teletype would print it. The first screen-addressed action switches
// to the alternate screen, where the display is drawn (changed cells only,
// at most once a frame); at the end the final text screen is printed back
// into the normal screen. Keys and mouse reports are decoded into PC codes.
//
// Output never blocks the machine: the terminal is written without
// blocking, and while it has not taken all of the last frame, later frames
// are not queued but merged: the next write, once the terminal has caught
// up, carries the difference between what it was last sent and the display
// as it is then. A slow link costs frames, never keys or machine time.
// Each frame ends with a device status request; where the terminal answers
// them, the next frame waits for the answer, so at most one frame is on
// its way however much the link (an SSH connection) buffers, and frames go
// as fast as the link takes them. A terminal that never answers gets
// frames paced to a byte budget.
//
// The terminal is always put back as it was: at the end of the run, on a
// run-time error, on SIGINT, SIGTERM, SIGHUP, SIGQUIT and the other break
// signals (a DOS break: the exit chain runs once, however many come), on
// suspend (and taken again on resume, redrawn), at exit(), and on a crash
// (restored from the handler, the exit chain run, then the process dies of
// the signal).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pc/synth/sink.h"
#include "pc/video/cp437.h"
#include "pc/host/hosts.h"
#include "pc/host/realclock.h"
#include "pc/host/signals.h"
#include "pc/host/terminal/terminal_input.h"
#include "pc/host/terminal/terminal_pictures.h"
#include "pc/host/terminal/terminal_screen.h"
#include "pc/host/terminal/terminfo.h"
#include "pc/keyboard.h"
#include "pc/host/audio/audio_out.h"

namespace pc::host {
namespace {

// The terminal asked for direct colour: XTGETTCAP for RGB, Tc and colors,
// then a background of RGB 1, 2, 3 read back with DECRQSS.
constexpr char kColourQueries[] =
    "\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\\x1bP+q636f6c6f7273\x1b\\"
    "\x1b[48:2::1:2:3m\x1bP$qm\x1b\\";
// Bracketed paste on.
constexpr char kPasteOn[] = "\x1b[?2004h";
// How long a lone ESC waits for the rest of a sequence before it counts as
// the Esc key.
constexpr int64_t kEscapeWaitNs = 25'000'000;
// Input is looked at this often even while the program never waits (a
// waiting program gets it at once).
constexpr int64_t kPollIntervalNs = 10'000'000;
// The link budget for a terminal that does not answer status requests:
// after a frame of n bytes the next waits n / budget seconds; pictures get
// more, as one is many more bytes than cells.
constexpr int64_t kCellBytesPerSecond = 160'000;
constexpr int64_t kPictureBytesPerSecond = 1'200'000;
// An unanswered status request is given up after this long; at the end,
// answers still owed are waited for this long.
constexpr int64_t kAnswerWaitNs = 2'000'000'000;
constexpr int64_t kLastAnswersWaitNs = 200'000'000;
// Waits shorter than this are left to the clock's own sleep, which spins
// the last microseconds.
constexpr int64_t kSpinNs = 50'000;

// ---- what the signal handlers may touch ----------------------------------
// Set once the terminal is in raw mode; the sequences are kept ready so a
// handler can restore the terminal with write() and tcsetattr() alone.
struct TtyState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t pending_signal = 0;   // a break signal
  volatile sig_atomic_t breaks = 0;           // how many of those came
  volatile sig_atomic_t acting = 0;           // the host has begun to end the run
  volatile sig_atomic_t resized = 0;          // SIGWINCH
  volatile sig_atomic_t resumed = 0;          // after a stop
  int wake_pipe[2] = {-1, -1};
  int out_flags = -1;       // standard output's file status flags before
  termios saved{};
  termios raw{};
  char restore[128] = {};   // leaves the alternate screen etc.
  size_t restore_len = 0;
  char enter[128] = {};     // takes the screen again after a resume
  size_t enter_len = 0;
};
TtyState g_tty;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void Wake() {
  if (g_tty.wake_pipe[1] >= 0) {
    char c = 1;
    ssize_t ignored = write(g_tty.wake_pipe[1], &c, 1);
    (void)ignored;
  }
}

// Async-signal-safe: back to the terminal's own settings and normal screen.
void RestoreFromHandler() {
  if (!g_tty.active) return;
  if (g_tty.out_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_tty.out_flags);
  WriteAll(STDOUT_FILENO, g_tty.restore, g_tty.restore_len);
  WithoutTtouStop([] { tcsetattr(STDIN_FILENO, TCSANOW, &g_tty.saved); });
}

void OnSignal(int sig) {
  int saved_errno = errno;
  switch (sig) {
    case SIGWINCH: g_tty.resized = 1; break;
    case SIGTSTP: {
      // Suspend: give the terminal back, stop, and take it again after.
      bool was_active = g_tty.active;
      RestoreFromHandler();
      signal(SIGTSTP, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      kill(getpid(), SIGTSTP);
      // Continued.
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGTSTP, &sa, nullptr);
      // Continued to be ended (a break signal came while stopped), or in
      // the background: the terminal stays the shell's.
      if (was_active && g_tty.pending_signal == 0 && InForeground(STDIN_FILENO)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_tty.raw);
        if (g_tty.out_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_tty.out_flags | O_NONBLOCK);
        WriteAll(STDOUT_FILENO, g_tty.enter, g_tty.enter_len);
        g_tty.resumed = 1;
      }
      break;
    }
    default:
      // Acted on by the host at its next wait or poll. A hang-up comes
      // twice (the terminal and the kernel); repeats wait for the exit chain
      // that the first one starts. Only a program that has not got as far
      // as its exit chain after the third is left at once.
      if (g_tty.pending_signal == 0) g_tty.pending_signal = sig;
      g_tty.breaks = g_tty.breaks + 1;
      if (g_tty.breaks >= 3 && !g_tty.acting) {
        RestoreFromHandler();
        _exit(128 + g_tty.pending_signal);
      }
      break;
  }
  Wake();
  errno = saved_errno;
}

// A crash: the terminal given back and the unfinished files erased, with
// what a handler may use; then the process dies of the signal.
void FatalSignal(int sig) {
  signal(sig, SIG_DFL);
  RestoreFromHandler();
  g_tty.active = 0;
  CleanUpAfterCrash();
  raise(sig);
}

void RestoreAtExit() { RestoreFromHandler(); }

void SetSequence(char* buffer, size_t& length, const std::string& s) {
  size_t n = std::min(s.size(), size_t{127});
  // Readers in a handler see either the old length or a consistent text.
  length = 0;
  std::memcpy(buffer, s.data(), n);
  length = n;
}

class TerminalHost : public Host {
 public:
  TerminalHost(ColourDepth depth, Pictures pictures, bool ask, bool ask_colours,
               bool multiplexed, bool mouse, bool sound, int volume_percent)
      : screen_(depth), depth_(depth), pictures_(pictures), ask_(ask), asked_pictures_(ask),
        ask_colours_(ask_colours), multiplexed_(multiplexed), mouse_(mouse), sound_(sound),
        volume_percent_(volume_percent) {}

  ~TerminalHost() override {
    Restore();
    if (g_tty.wake_pipe[0] >= 0) {
      close(g_tty.wake_pipe[0]);
      close(g_tty.wake_pipe[1]);
      g_tty.wake_pipe[0] = g_tty.wake_pipe[1] = -1;
    }
  }

  bool Start(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      error = "the terminal host needs a terminal on standard input and output";
      return false;
    }
    const char* term = std::getenv("TERM");
    if (term && !std::strcmp(term, "dumb")) {
      error = "the terminal (TERM=dumb) cannot address the screen";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_tty.saved) != 0) {
      error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return false;
    }
    if (pipe2(g_tty.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    // Raw input: bytes as they come, no echo, no line editing, no CR to LF;
    // output exactly as written (a line feed only moves down, as on the
    // PC). Ctrl+C and Ctrl+Z keep their signals; Ctrl+\ is just a key.
    termios raw = g_tty.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    g_tty.raw = raw;
    SetSequence(g_tty.restore, g_tty.restore_len, LeaveSequence());
    SetSequence(g_tty.enter, g_tty.enter_len, kPasteOn);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      error = std::string("cannot set up the terminal: ") + std::strerror(errno);
      return false;
    }
    // Standard output without blocking (the shell gets its own flags back).
    g_tty.out_flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (g_tty.out_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_tty.out_flags | O_NONBLOCK);
    g_tty.active = 1;
    g_tty.pending_signal = 0;
    // Pastes bracketed, so their line ends are Enter.
    out_ += kPasteOn;
    static bool at_exit = false;
    if (!at_exit) {
      std::atexit(RestoreAtExit);
      at_exit = true;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    g_tty.breaks = 0;
    g_tty.acting = 0;
    for (int sig : kBreakSignals) sigaction(sig, &sa, nullptr);
    for (int sig : {SIGWINCH, SIGTSTP}) sigaction(sig, &sa, nullptr);
    // Crashes restore the terminal too.
    CatchCrashes(FatalSignal);
    ReadSize();
    if (sound_) audio_ = AudioOut::Open(clock_, volume_percent_);
    return true;
  }

  int64_t HostNs() override { return clock_.NowNs(); }

  bool WaitUntil(int64_t t_ns) override {
    Flush();
    bool got = false;
    for (;;) {
      HandleSignals();
      int64_t now = HostNs();
      if (now >= t_ns) return got;
      int64_t sleep_ns = t_ns - now;
      if (input_.Pending()) sleep_ns = std::min(sleep_ns, std::max<int64_t>(0, escape_due_ - now));
      if (frame_waiting_ && pending_.empty()) {
        sleep_ns = std::min(sleep_ns, std::max<int64_t>(kSpinNs, next_frame_ns_ - now));
      }
      if (sleep_ns < kSpinNs && !input_.Pending()) {
        clock_.SleepUntil(t_ns);
        continue;
      }
      // The wake pipe first: once the terminal has gone only signals wake.
      // The terminal's output side is watched while it owes us bytes.
      pollfd fds[3] = {{g_tty.wake_pipe[0], POLLIN, 0},
                       {STDIN_FILENO, POLLIN, 0},
                       {STDOUT_FILENO, POLLOUT, 0}};
      timespec ts{static_cast<time_t>(sleep_ns / 1'000'000'000),
                  static_cast<long>(sleep_ns % 1'000'000'000)};
      nfds_t watched = terminal_gone_ ? 1 : pending_.empty() ? 2 : 3;
      int n = ppoll(fds, watched, &ts, nullptr);
      if (n > 0 && (fds[0].revents & POLLIN)) DrainWakePipe();
      if (n > 0 && !terminal_gone_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        ReadInput();
      }
      if (n > 0 && watched == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
        WriteSome();
      }
      if (TakeInput()) got = true;
      WriteSome();
      if (got) {
        HandleSignals();
        return true;
      }
    }
  }

  int64_t NextEventNs() override { return std::min(last_poll_ns_ + kPollIntervalNs, NextWakeNs()); }
  // A wait reads the terminal as it sleeps: it only has to wake for a lone
  // ESC's time-out and for a frame that waits for its time.
  int64_t NextWakeNs() override {
    int64_t next = std::numeric_limits<int64_t>::max();
    if (input_.Pending()) next = std::min(next, escape_due_);
    if (frame_waiting_ && next_frame_ns_ > last_poll_ns_) next = std::min(next, next_frame_ns_);
    // A frame waiting for an answer that may not come.
    if (frame_waiting_ && StatusOwed()) next = std::min(next, answer_due_ns_);
    return next;
  }

  void Poll(int64_t now_ns) override {
    last_poll_ns_ = now_ns;
    HandleSignals();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (!terminal_gone_ && poll(&p, 1, 0) > 0) ReadInput();
    TakeInput();
    WriteSome();
  }

  bool InputStarved(bool blocking) override {
    // Nobody can type on a terminal that has gone: a program (an exit
    // procedure) waiting for a key ends there.
    if (terminal_gone_ && blocking) Abort(128 + SIGHUP);
    return false;
  }

  bool WantsFrames() const override { return !InlineTeletype(); }
  bool ShowsPixels(bool graphics) const override { return graphics; }

  void Present(const Frame& frame) override {
    if (frame.inline_tty || !g_tty.active) return;
    if (!in_screen_) EnterScreen();
    last_ = frame;
    have_last_ = true;
    frame_waiting_ = true;
    Flush();
  }

  // The program's output before it addressed the screen, printed as the
  // BIOS teletype would: carriage return, line feed and backspace move the
  // cursor, every other byte is its glyph; the cursor wraps after column 80.
  void Teletype(std::string_view bytes) override {
    for (unsigned char c : bytes) {
      switch (c) {
        case 0x07: break;  // the bell has sounded through Beep already
        case 0x08:
          if (column_ > 0) {
            --column_;
            out_ += '\b';
          }
          break;
        case 0x0A:
          if (row_ < 24) ++row_;
          out_ += '\n';
          break;
        case 0x0D:
          column_ = 0;
          out_ += '\r';
          break;
        default:
          out_ += Cp437ToUtf8(c);
          if (++column_ >= 80) {
            column_ = 0;
            if (row_ < 24) ++row_;
            out_ += "\r\n";
          }
          break;
      }
    }
  }

  void InlineCursor(int column, int row) override {
    char buf[32];
    if (row < row_) {
      std::snprintf(buf, sizeof buf, "\x1b[%dA", row_ - row);
      out_ += buf;
    } else if (row > row_) {
      std::snprintf(buf, sizeof buf, "\x1b[%dB", row - row_);
      out_ += buf;
    }
    out_ += '\r';
    if (column > 0) {
      std::snprintf(buf, sizeof buf, "\x1b[%dC", column);
      out_ += buf;
    }
    column_ = column;
    row_ = row;
  }

  // With a sound output the beep reaches it as the card's writes do (its
  // sink); without one the terminal's bell rings.
  void Beep() override {
    if (audio_) return;
    // One bell a frame: a paste into a short field beeps once, not once
    // for every key refused.
    int64_t frame = FrameAt(MachineNs());
    if (frame == bell_frame_) return;
    bell_frame_ = frame;
    out_ += '\a';
  }

  opl::Sink* AudioSink() override {
    if (audio_) return audio_->Sink();
    return nullptr;
  }

  void Finish(const Frame& last, int exit_code) override {
    if (in_screen_) LeaveScreen();
    // A program that addressed the screen leaves its last text screen at
    // the prompt (even one that ended before its first frame was shown).
    if (!last.inline_tty && !last.graphics) TerminalScreen::PrintBack(last, depth_, out_);
    // A picture is not printed back; a run-time report drawn into it is.
    if (!last.inline_tty && last.graphics) out_ += ErrorReport();
    // A command-line program that left its cursor after text (a prompt
    // answered) gets its line ended, so the shell's prompt starts a line
    // of its own.
    if (last.inline_tty && column_ > 0) {
      out_ += "\r\n";
      column_ = 0;
    }
    Drain();
    AwaitAnswers();
    Restore();
  }

 private:
  void ReadSize() {
    winsize ws{};
    int columns = 80, rows = 25;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns = ws.ws_col;
      rows = ws.ws_row;
    }
    // The cell size from the pixel size, where the terminal gives it.
    pixel_cell_w_ = ws.ws_xpixel / columns;
    pixel_cell_h_ = ws.ws_ypixel / rows;
    screen_.Resize(columns, rows);
    UsePictures();
  }

  // Pictures as chosen or as the terminal said, at the cell size known.
  void UsePictures() {
    const TerminalReplies& r = input_.replies();
    int cw = pixel_cell_w_, ch = pixel_cell_h_;
    if (cw <= 0 || ch <= 0) {
      cw = r.cell_width;
      ch = r.cell_height;
    }
    screen_.SetPictures(pictures_, cw, ch);
  }

  // The terminal's answers to the queries: once the device attributes are
  // in (every terminal answers them, after the queries before), it is
  // known what it draws.
  void TakeReplies() {
    const TerminalReplies& r = input_.replies();
    if (!asking_ || !r.attributes) return;
    asking_ = false;
    if (asked_pictures_) {
      pictures_ = r.kitty   ? Pictures::kKitty
                  : r.sixel ? Pictures::kSixel
                            : CellPicturesFor(std::getenv("TERM"));
    }
    ColourDepth depth = depth_;
    if (r.direct_colour || r.colours >= (1 << 24)) {
      depth = ColourDepth::kTrue;
    } else if (r.colours >= 256 && depth == ColourDepth::k16) {
      depth = ColourDepth::k256;
    }
    if (depth != depth_) {
      depth_ = depth;
      screen_.SetDepth(depth);
    }
    UsePictures();
    SetSequence(g_tty.restore, g_tty.restore_len, LeaveSequence());
    if (have_last_) frame_waiting_ = true;
  }

  void EnterScreen() {
    in_screen_ = true;
    std::string enter = std::string(kPasteOn) + "\x1b[?1049h\x1b[?25l";
    if (mouse_) enter += "\x1b[?1003h\x1b[?1006h";
    out_ += enter;
    if (ask_ || ask_colours_) {
      // Whether the terminal draws pictures: the kitty graphics query, the
      // cell size. A terminal multiplexer would take the kitty query for a
      // title of its own (and its answer could not be trusted for the
      // terminal outside): not asked there.
      if (ask_ && !multiplexed_) out_ += kKittyQuery;
      if (ask_) out_ += "\x1b[16t";
      // Whether it has direct colour: its capabilities by name, and a
      // direct colour set and read back.
      if (ask_colours_) {
        out_ += kColourQueries;
        out_ += "\x1b[0m";
      }
      // The device attributes last: every terminal answers them, after
      // the queries before.
      out_ += "\x1b[c";
      ask_ = false;
      ask_colours_ = false;
      asking_ = true;
    }
    SetSequence(g_tty.enter, g_tty.enter_len, enter);
    screen_.Invalidate();
    UpdateRestoreSequence();
  }

  std::string LeaveSequence() const {
    std::string s = "\x1b[0m";
    if (in_screen_) {
      // Kitty pictures would stay over the normal screen.
      if (pictures_ == Pictures::kKitty) s += "\x1b_Ga=d,d=A,q=2\x1b\\";
      if (mouse_) s += "\x1b[?1006l\x1b[?1003l";
      s += "\x1b[?1049l";
    }
    if (screen_.CursorShapeSet()) s += "\x1b[0 q";
    s += "\x1b[?2004l\x1b[?25h";
    return s;
  }

  // What the signal paths write to give the terminal back, kept in step
  // with the screen (alternate screen, mouse reports, cursor shape).
  void UpdateRestoreSequence() {
    std::string leave = LeaveSequence();
    if (leave == restore_in_handler_) return;
    restore_in_handler_ = leave;
    SetSequence(g_tty.restore, g_tty.restore_len, leave);
  }

  void LeaveScreen() {
    out_ += LeaveSequence();
    in_screen_ = false;
    UpdateRestoreSequence();
  }

  void Restore() {
    if (!g_tty.active) return;
    if (in_screen_) {
      out_ += LeaveSequence();
      in_screen_ = false;
    } else {
      out_ += LeaveSequence();
    }
    Drain();
    if (g_tty.out_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_tty.out_flags);
    WithoutTtouStop([] { tcsetattr(STDIN_FILENO, TCSADRAIN, &g_tty.saved); });
    g_tty.active = 0;
    for (int sig : kBreakSignals) signal(sig, SIG_DFL);
    for (int sig : {SIGWINCH, SIGTSTP}) signal(sig, SIG_DFL);
  }

  // Hands what was put together to the writer and writes what the
  // terminal takes now.
  void Flush() {
    // After a crash's restore nothing more is drawn.
    if (!g_tty.active) {
      out_.clear();
      return;
    }
    pending_ += out_;
    out_.clear();
    WriteSome();
  }

  // Writes without blocking. Once the terminal has taken everything, the
  // latest frame (if it is not drawn yet) goes out as the change from what
  // the terminal was sent last.
  void WriteSome() {
    for (;;) {
      while (!pending_.empty() && !terminal_gone_) {
        ssize_t n = write(STDOUT_FILENO, pending_.data() + written_, pending_.size() - written_);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno != EAGAIN) pending_.clear();  // the terminal has gone: nothing to write to
          break;
        }
        written_ += static_cast<size_t>(n);
        if (written_ == pending_.size()) {
          pending_.clear();
          written_ = 0;
        }
      }
      if (!pending_.empty() || !frame_waiting_ || !in_screen_ || terminal_gone_) break;
      int64_t now = HostNs();
      if (!FrameMayGo(now)) break;
      frame_waiting_ = false;
      screen_.Draw(last_, pending_);
      UpdateRestoreSequence();
      if (!pending_.empty()) {
        // Paced by the link: where the terminal answers status requests the
        // answer says when it has taken the frame, and the next may go
        // then, however fast that is. Else by a byte budget.
        next_frame_ns_ = now;
        if (!AnswersStatus()) {
          bool picture = last_.graphics && !InCells(screen_.pictures());
          int64_t budget = picture ? kPictureBytesPerSecond : kCellBytesPerSecond;
          next_frame_ns_ += static_cast<int64_t>(pending_.size()) * 1'000'000'000 / budget;
        }
        pending_ += "\x1b[5n";
        ++status_requests_;
        answer_due_ns_ = now + kAnswerWaitNs;
      }
    }
    if (written_ > (1u << 20)) {
      pending_.erase(0, written_);
      written_ = 0;
    }
  }

  // The next frame may go once the last one has had its share of the
  // budget and, where the terminal answers status requests, has been
  // answered for.
  bool FrameMayGo(int64_t now) const {
    if (now < next_frame_ns_) return false;
    return !StatusOwed() || now >= answer_due_ns_;
  }

  // The terminal answers status requests (it has answered something).
  bool AnswersStatus() const {
    const TerminalReplies& r = input_.replies();
    return r.attributes || r.status_reports > 0;
  }
  // A status request is unanswered by a terminal that answers them.
  bool StatusOwed() const {
    return AnswersStatus() && input_.replies().status_reports < status_requests_;
  }

  // Answers the terminal still owes would reach the shell as typed text
  // after the end: they are waited for, a little.
  void AwaitAnswers() {
    const TerminalReplies& r = input_.replies();
    int64_t until = HostNs() + kLastAnswersWaitNs;
    while (!terminal_gone_ && (asking_ || StatusOwed())) {
      int64_t left_ms = (until - HostNs()) / 1'000'000;
      if (left_ms <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) break;
      ReadInput();
      events_.clear();
      input_.Take(events_, false);
      if (r.attributes) asking_ = false;
    }
  }

  // Everything still owed, at the end: the terminal may take its time.
  void Drain() {
    pending_ += out_;
    out_.clear();
    if (!terminal_gone_) WriteAll(STDOUT_FILENO, pending_.data() + written_, pending_.size() - written_);
    pending_.clear();
    written_ = 0;
  }

  void DrainWakePipe() {
    char buf[64];
    while (read(g_tty.wake_pipe[0], buf, sizeof buf) > 0) {
    }
  }

  // Signals noted by the handlers, acted on here in the program's thread.
  void HandleSignals() {
    if (g_tty.resized || g_tty.resumed) {
      bool resumed = g_tty.resumed;
      g_tty.resized = 0;
      g_tty.resumed = 0;
      ReadSize();
      if (resumed) screen_.Invalidate();
      if (in_screen_ && have_last_) {
        frame_waiting_ = true;
        Flush();
      }
    }
    // A program ending by itself is as far as its exit chain: signals no
    // longer cut it short.
    if (MachineEnding()) g_tty.acting = 1;
    int sig = g_tty.pending_signal;
    if (sig != 0 && !MachineEnding()) {
      // A DOS break: the exit chain runs, the card is silenced, and the
      // run ends with the shell's code for the signal.
      g_tty.acting = 1;
      Abort(128 + sig);
    }
  }

  void ReadInput() {
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      // A lone ESC (or a sequence's start) waits from when it came.
      if (!input_.Pending()) escape_due_ = HostNs() + kEscapeWaitNs;
      last_read_ns_ = HostNs();
      input_.Feed(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: end as on a hang-up.
      terminal_gone_ = true;
      if (g_tty.pending_signal == 0) g_tty.pending_signal = SIGHUP;
    }
  }

  // Queues the decoded input; true when something reached the machine.
  bool TakeInput() {
    events_.clear();
    size_t pending = input_.PendingBytes();
    input_.Take(events_, HostNs() >= escape_due_);
    // What is left came in the last read at the earliest.
    if (input_.PendingBytes() != pending) escape_due_ = last_read_ns_ + kEscapeWaitNs;
    bool got = false;
    TakeReplies();
    for (const TerminalEvent& e : events_) {
      if (e.kind == TerminalEvent::Kind::kKey) {
        TypeKey(e.code);
      } else {
        Mouse(e);
      }
      got = true;
    }
    return got;
  }

  // A mouse report at a terminal cell, in the driver's coordinates: the
  // picture's area spans the driver's range.
  void Mouse(const TerminalEvent& e) {
    if (!have_last_) return;
    int x0, y0, w, h;
    screen_.PictureArea(last_, x0, y0, w, h);
    int min_x, max_x, min_y, max_y;
    mouse::Range(min_x, max_x, min_y, max_y);
    int x = min_x + (e.column - x0) * (max_x - min_x + 1) / w;
    int y = min_y + (e.row - y0) * (max_y - min_y + 1) / h;
    mouse::MoveTo(x, y);
    if (e.buttons != buttons_) {
      buttons_ = e.buttons;
      mouse::SetButtons(e.buttons);
    }
  }

  TerminalScreen screen_;
  ColourDepth depth_;
  Pictures pictures_;
  bool ask_;              // the terminal is to be asked what it draws
  bool asked_pictures_;   // it was asked that
  bool ask_colours_;      // it is to be asked whether it has direct colour
  bool asking_ = false;   // and has not answered yet
  bool multiplexed_;      // inside tmux or screen
  int pixel_cell_w_ = 0, pixel_cell_h_ = 0;
  bool mouse_;
  bool sound_;
  int volume_percent_;
  RealClock clock_;
  int64_t last_poll_ns_ = 0;
  int64_t escape_due_ = 0;
  int64_t last_read_ns_ = 0;
  TerminalInput input_;
  std::vector<TerminalEvent> events_;
  std::string out_;       // being put together
  std::string pending_;   // handed to the writer; the terminal has taken written_ of it
  size_t written_ = 0;
  bool frame_waiting_ = false;  // last_ is not drawn yet
  int64_t next_frame_ns_ = 0;   // the budget's time for the next frame
  int64_t status_requests_ = 0;  // sent after frames
  int64_t answer_due_ns_ = 0;   // the last one's answer is given up on then
  bool in_screen_ = false;
  bool terminal_gone_ = false;
  std::string restore_in_handler_;
  Frame last_;
  bool have_last_ = false;
  int column_ = 0, row_ = 0;  // the cursor while inline
  uint16_t buttons_ = 0;
  int64_t bell_frame_ = -1;
  std::unique_ptr<AudioOut> audio_;
};

}  // namespace

std::unique_ptr<Host> CreateTerminal(const Settings& settings, std::string& error) {
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  ColourDepth depth = ChooseColourDepth(settings.colours, colorterm, term);
  // Unless set or announced, the colours are what the terminal type's
  // description says, and what the terminal says when asked (over SSH
  // COLORTERM does not come along). The Linux console is not asked: it
  // would show the questions.
  bool ask_colours = false;
  if (settings.colours == Colours::kAsk && depth != ColourDepth::kTrue) {
    TermColours described;
    if (ReadTermColours(term, described)) {
      if (described.direct || described.colours >= (1 << 24)) {
        depth = ColourDepth::kTrue;
      } else if (described.colours >= 256) {
        depth = ColourDepth::k256;
      }
    }
    ask_colours = depth != ColourDepth::kTrue && !(term && !std::strcmp(term, "linux"));
  }
  bool ask;
  const Pictures pictures = ChoosePictures(settings.graphics, ask);
  bool multiplexed = std::getenv("TMUX") || std::getenv("STY") ||
                     (term && (!std::strncmp(term, "tmux", 4) || !std::strncmp(term, "screen", 6)));
  auto host = std::make_unique<TerminalHost>(depth, pictures, ask, ask_colours, multiplexed,
                                             settings.mouse,
                                             settings.sound, settings.volume_percent);
  if (!host->Start(error)) return nullptr;
  return host;
}

}  // namespace pc::host
