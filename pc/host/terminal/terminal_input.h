// Decoding what a terminal sends into PC key codes and mouse events:
// characters (UTF-8 mapped to code page 437), control characters, CSI and
// SS3 sequences of the cursor, editing and function keys with their xterm
// modifier parameter, Alt as an ESC prefix, xterm mouse reports (SGR, and
// the older X10 form) and bracketed paste. The terminal's answers to the host's queries
// are taken out of the stream on the way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::host {

struct TerminalEvent {
  enum class Kind { kKey, kMouse };
  Kind kind = Kind::kKey;
  uint16_t code = 0;   // kKey: scan << 8 | character
  int column = 0;      // kMouse: 0-based cell of the pointer
  int row = 0;
  uint16_t buttons = 0;  // kMouse: 1 left, 2 right, 4 middle, after the event
};

// What the terminal answered: the primary device attributes (ESC [ ? 62 ;
// 4 ; ... c, attribute 4 being sixel graphics), the kitty graphics query
// (ESC _ G i=31 ; OK ESC \), the cell size in pixels (ESC [ 6 ; h ; w t),
// device status reports (ESC [ 0 n, counted: each says the terminal has
// dealt with everything sent before the request), and the terminal's
// capabilities asked by name (ESC P 1 + r ... ESC \: direct colour, RGB or
// Tc; its colour count) and the graphic rendition read back (ESC P 1 $ r
// ... m ESC \: a direct colour set kept as it was).
struct TerminalReplies {
  int64_t status_reports = 0;
  int capability_answers = 0;
  bool direct_colour = false;
  int colours = 0;
  bool attributes = false;
  bool sixel = false;
  bool kitty = false;
  int cell_width = 0, cell_height = 0;
};

class TerminalInput {
 public:
  const TerminalReplies& replies() const { return replies_; }

  // Bytes read from the terminal.
  void Feed(const char* bytes, size_t count);
  // Appends the events of the complete sequences fed so far. A lone ESC (or
  // an unfinished sequence) waits for more bytes unless `escape_timed_out`:
  // then it is the Esc key.
  void Take(std::vector<TerminalEvent>& events, bool escape_timed_out);
  // Bytes that wait for the rest of a sequence.
  bool Pending() const { return !buffer_.empty(); }
  size_t PendingBytes() const { return buffer_.size(); }

 private:
  // Decodes one event at the start of the buffer; returns the bytes used,
  // 0 when the sequence is not complete yet.
  // `apart`: the byte after the first came in a later read.
  size_t DecodeOne(std::string_view s, bool final, bool apart,
                   std::vector<TerminalEvent>& events);
  size_t DecodeCsi(std::string_view s, size_t start, bool alt, bool final,
                   std::vector<TerminalEvent>& events);

  // An answer among the keys; true when it was one.
  bool Reply(char final_byte, const std::string& params);
  void ControlString(std::string_view body);

  std::string buffer_;
  std::vector<size_t> reads_;  // where in buffer_ a later read's bytes begin
  bool paste_ = false;         // between the brackets of a paste
  bool paste_cr_ = false;      // a pasted CR went just before
  uint16_t buttons_ = 0;
  TerminalReplies replies_;
};

}  // namespace pc::host
