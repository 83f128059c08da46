// The terminal host's class: the machine's display drawn on an ANSI
// terminal, its keys and mouse read from it (terminal_host.cpp tells how).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/audio/audio_out.h"
#include "pc/host/realclock.h"
#include "pc/host/terminal/terminal_input.h"
#include "pc/host/terminal/terminal_screen.h"
#include "pc/machine/host.h"
#include "pc/synth/sink.h"
#include "pc/video/render.h"

namespace pc::host {

class TerminalHost : public Host {
 public:
  TerminalHost(ColourDepth depth, Pictures pictures, bool ask, bool ask_colours,
               bool multiplexed, bool mouse, bool sound, int volume_percent)
      : screen_(depth), depth_(depth), pictures_(pictures), ask_(ask), asked_pictures_(ask),
        ask_colours_(ask_colours), multiplexed_(multiplexed), mouse_(mouse), sound_(sound),
        volume_percent_(volume_percent) {}

  ~TerminalHost() override;

  bool Start(std::string& error);

  int64_t HostNs() override { return clock_.NowNs(); }

  bool WaitUntil(int64_t t_ns) override;

  int64_t NextEventNs() override;
  // A wait reads the terminal as it sleeps: it only has to wake for a lone
  // ESC's time-out and for a frame that waits for its time.
  int64_t NextWakeNs() override;

  void Poll(int64_t now_ns) override;

  bool InputStarved(bool blocking) override;

  bool WantsFrames() const override;
  bool ShowsPixels(bool graphics) const override { return graphics; }

  void Present(const Frame& frame) override;

  // The program's output before it addressed the screen, printed as the
  // BIOS teletype would: carriage return, line feed and backspace move the
  // cursor, every other byte is its glyph; the cursor wraps after column 80.
  void Teletype(std::string_view bytes) override;

  void InlineCursor(int column, int row) override;

  // With a sound output the beep reaches it as the card's writes do (its
  // sink); without one the terminal's bell rings.
  void Beep() override;

  opl::Sink* AudioSink() override;

  void Finish(const Frame& last, int exit_code) override;

 private:
  void ReadSize();

  // Pictures as chosen or as the terminal said, at the cell size known.
  void UsePictures();

  // The terminal's answers to the queries: once the device attributes are
  // in (every terminal answers them, after the queries before), it is
  // known what it draws.
  void TakeReplies();

  void EnterScreen();

  std::string LeaveSequence() const;

  // What the signal paths write to give the terminal back, kept in step
  // with the screen (alternate screen, mouse reports, cursor shape).
  void UpdateRestoreSequence();

  void LeaveScreen();

  void Restore();

  // Hands what was put together to the writer and writes what the
  // terminal takes now.
  void Flush();

  // Writes without blocking. Once the terminal has taken everything, the
  // latest frame (if it is not drawn yet) goes out as the change from what
  // the terminal was sent last.
  void WriteSome();

  // The next frame may go once the last one has had its share of the
  // budget and, where the terminal answers status requests, has been
  // answered for.
  bool FrameMayGo(int64_t now) const;

  // The terminal answers status requests (it has answered something).
  bool AnswersStatus() const;
  // A status request is unanswered by a terminal that answers them.
  bool StatusOwed() const;

  // Answers the terminal still owes would reach the shell as typed text
  // after the end: they are waited for, a little.
  void AwaitAnswers();

  // Everything still owed, at the end: the terminal may take its time.
  void Drain();

  void DrainWakePipe();

  // Signals noted by the handlers, acted on here in the program's thread.
  void HandleSignals();

  void ReadInput();

  // Queues the decoded input; true when something reached the machine.
  bool TakeInput();

  // A mouse report at a terminal cell, in the driver's coordinates: the
  // picture's area spans the driver's range.
  void Mouse(const TerminalEvent& e);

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

}  // namespace pc::host
