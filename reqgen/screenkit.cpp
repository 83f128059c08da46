// screenkit: text mode, palette fades, cursor, pipe codes, retrace, line
// input and the two screen effects of the request generator.
#include "screenkit.h"

#include <cstring>

#include "pc/pc.h"

namespace reqgen {

namespace {

// VGA ports.
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;  // 3DAh bit 3

// Cursor types for INT 10h AH=01h: start and end line FFh draws nothing;
// lines 6-7 are the underline cursor of a 16-line character cell.
constexpr uint16_t kCursorHidden = 0xFFFF;
constexpr uint16_t kCursorUnderline = 0x0607;

constexpr int kRowBytes = 160;
constexpr int kRows = 25;
constexpr int kSlideRow = 23;

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

}  // namespace

uint8_t SavedPalette[768] = {};

void SetTextMode() {
  pc::Regs r;
  r.ax = 0x0003;
  pc::Intr(0x10, r);
}

void GetDacColour(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  pc::Out(kDacReadIndex, index);
  red = pc::In(kDacData);
  green = pc::In(kDacData);
  blue = pc::In(kDacData);
}

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::Out(kDacWriteIndex, index);
  pc::Out(kDacData, red);
  pc::Out(kDacData, green);
  pc::Out(kDacData, blue);
}

void SavePalette() {
  for (int i = 0; i <= 255; ++i) {
    uint8_t* entry = &SavedPalette[i * 3];
    GetDacColour(static_cast<uint8_t>(i), entry[0], entry[1], entry[2]);
  }
}

void SetPaletteLevel(uint8_t level) {
  for (int i = 0; i <= 255; ++i) {
    const uint8_t* entry = &SavedPalette[i * 3];
    SetDacColour(static_cast<uint8_t>(i), static_cast<uint8_t>(entry[0] * level / 63),
                 static_cast<uint8_t>(entry[1] * level / 63),
                 static_cast<uint8_t>(entry[2] * level / 63));
  }
}

void FadeOut(uint8_t step_delay_ms) {
  for (int level = 63; level >= 0; --level) {
    SetPaletteLevel(static_cast<uint8_t>(level));
    pc::console::Delay(step_delay_ms);
  }
}

void FadeIn(uint8_t step_delay_ms) {
  for (int level = 0; level <= 63; ++level) {
    SetPaletteLevel(static_cast<uint8_t>(level));
    pc::console::Delay(step_delay_ms);
  }
}

void HideCursor() {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = kCursorHidden;
  pc::Intr(0x10, r);
}

void ShowCursor() {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = kCursorUnderline;
  pc::Intr(0x10, r);
}

int PipeCodeValue(std::string_view code) {
  size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  bool negative = false;
  if (i < code.size() && (code[i] == '+' || code[i] == '-')) {
    negative = code[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < code.size() && code[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == code.size()) return 0;  // no digits at all
  int value = 0;
  for (; i < code.size(); ++i) {
    const int digit = DigitValue(code[i], base);
    if (digit < 0) return 0;  // trailing rubbish: no complete number
    value = value * base + digit;
  }
  return negative ? -value : value;
}

void WritePipe(std::string_view s) {
  size_t p = 0;  // 0-based: the character at position p + 1
  while (p < s.size()) {
    if (s[p] != '|') {
      pc::console::Write(s[p]);
      ++p;
      continue;
    }
    ++p;  // past the bar
    const int code = PipeCodeValue(s.substr(p, 2));
    if (p < s.size()) {
      if (code >= 1 && code <= 15) {
        pc::console::TextColor(static_cast<uint8_t>(code));
      } else if (code >= 16 && code <= 23) {
        pc::console::TextBackground(static_cast<uint8_t>(code - 16));
      }
    }
    p += 2;
  }
}

void WritelnPipe(std::string_view s) {
  WritePipe(s);
  pc::console::WriteLn();
}

void WaitRetraceStart() {
  while (pc::In(kInputStatus1) & kVerticalRetrace) {
  }
  while (!(pc::In(kInputStatus1) & kVerticalRetrace)) {
  }
}

void ReadLine(std::string& s, uint8_t max_length) {
  // INT 21h 0Ah buffer: size (characters + the CR), count, text, CR.
  uint8_t buffer[2 + 256] = {};
  buffer[0] = static_cast<uint8_t>(max_length + 1);
  pc::dos::BufferedInput(buffer);
  s.assign(reinterpret_cast<const char*>(buffer + 2), buffer[1]);
}

void WipeScreen() {
  uint8_t* text = pc::TextBuffer();
  for (int row = 1; row <= kRows; ++row) {
    // Rows row..24 one down, copied from the end so they do not smear.
    std::memmove(text + row * kRowBytes, text + (row - 1) * kRowBytes,
                 static_cast<size_t>(kRows - row) * kRowBytes);
    pc::console::GotoXY(1, row);
    HideCursor();
    pc::console::TextBackground(0);
    // 79 blanks: writing column 80 would move the cursor on and, on the
    // last row, scroll the screen.
    pc::console::Write(std::string(79, ' '));
    WaitRetraceStart();
  }
}

void SlideInText(std::string_view s) {
  for (size_t i = 1; i <= s.size(); ++i) {
    pc::console::GotoXY(static_cast<int>(81 - i), kSlideRow);
    const size_t count = i == 1 ? 1 : i - 1;
    for (size_t k = 0; k < count; ++k) {
      pc::console::Write(s[k]);
      pc::console::Delay(1);
    }
  }
}

}  // namespace reqgen
