// The console library: output straight into the text buffer at the cursor,
// as the CRT unit of the programs' compiler did, and the BIOS teletype that
// DOS output goes through.
#include "pc/console.h"

#include <cstring>

#include "pc/bios.h"
#include "pc/bios/rom_font.h"
#include "pc/machine/host.h"
#include "pc/keyboard.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"

namespace pc {
namespace {

void ScrollUp(uint8_t fill_attr) {
  uint8_t* text = Linear(0xB800, 0);
  std::memmove(text, text + 160, 160 * 24);
  for (int c = 0; c < 80; ++c) {
    text[24 * 160 + c * 2] = ' ';
    text[24 * 160 + c * 2 + 1] = fill_attr;
  }
}

void GetPos(int& col, int& row) {
  col = PeekB(0x40, 0x50);
  row = PeekB(0x40, 0x51);
}

void SetPos(int col, int row) {
  PokeB(0x40, 0x50, static_cast<uint8_t>(col));
  PokeB(0x40, 0x51, static_cast<uint8_t>(row));
  M().vga.crtc.cursor_location = static_cast<uint16_t>(row * 80 + col);
}

// The teletype's control bytes: BS moves left (not past the first column),
// LF down, CR to the first column. False for a byte put as a glyph.
bool ControlMove(uint8_t ch, int& col, int& row) {
  switch (ch) {
    case 0x08:
      if (col > 0) --col;
      return true;
    case 0x0A:
      ++row;
      return true;
    case 0x0D:
      col = 0;
      return true;
    default: return false;
  }
}

// The BIOS teletype in mode 13h: 40 columns of 25 rows of 8 x 8 cells in
// the frame buffer. A character is drawn in `colour` on colour 0; the
// screen scrolls up a row of cells (filled with 0) below the last row.
void GraphicsTeletype(uint8_t ch, uint8_t colour, bool raw) {
  int col, row;
  GetPos(col, row);
  uint8_t* fb = FrameBuffer();
  if (!raw && ch == 0x07) return;
  if (raw || !ControlMove(ch, col, row)) {
    const uint8_t* glyph = kRomFont8 + ch * 8;
    for (int y = 0; y < 8; ++y) {
      uint8_t* line = fb + (row * 8 + y) * 320 + col * 8;
      for (int x = 0; x < 8; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
    }
    if (++col >= 40) {
      col = 0;
      ++row;
    }
  }
  if (row >= 25) {
    std::memmove(fb, fb + 320 * 8, 320 * 192);
    std::memset(fb + 320 * 192, 0, 320 * 8);
    row = 24;
  }
  SetPos(col, row);
}

}  // namespace

// BEL beeps, BS moves left (not past column 1), LF moves down, CR goes to
// column 1; anything else is put at the cursor, which then advances,
// wrapping after column 80 and scrolling below row 25.
void PutAtCursor(uint8_t ch, bool keep_attr, uint8_t attr, bool raw) {
  Machine& m = M();
  int col, row;
  GetPos(col, row);
  uint8_t* text = Linear(0xB800, 0);
  if (m.inline_tty) {
    // A control byte put as its glyph (an echoed BEL or LF) must not act
    // on the terminal: it goes on as the nearest glyph that has a byte of
    // its own, so the columns stay in step.
    char c = static_cast<char>(ch);
    if (raw && ch == 0x07) c = static_cast<char>(0xF9);
    if (raw && ch < 0x20 && ch != 0x07) c = static_cast<char>(0xFE);
    m.host->Teletype(std::string_view(&c, 1));
  }
  if (m.vga.mode == 0x13) {
    // DOS output comes in light grey, the console library's in its colour.
    GraphicsTeletype(ch, keep_attr ? 0x07 : (attr & 0x0F), raw);
    return;
  }
  if (!raw && ch == 0x07) return;
  if (raw || !ControlMove(ch, col, row)) {
    uint8_t* cell = text + (row * 80 + col) * 2;
    cell[0] = ch;
    if (!keep_attr) cell[1] = attr;
    if (++col >= 80) {
      col = 0;
      ++row;
    }
  }
  if (row >= 25) {
    uint8_t fill = keep_attr ? text[(24 * 80 + (col < 80 ? col : 79)) * 2 + 1] : attr;
    ScrollUp(fill);
    row = 24;
  }
  SetPos(col, row);
}

void LeaveInline() {
  Machine& m = M();
  m.inline_tty = false;
}

namespace bios {
void Teletype(uint8_t ch) {
  Enter();
  if (ch == 0x07) console::Beep();
  PutAtCursor(ch, true, 0);
}
}  // namespace bios

namespace console {

void ClrScr() {
  Enter();
  LeaveInline();
  Machine& m = M();
  uint8_t* text = Linear(0xB800, 0);
  for (int i = 0; i < 2000; ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = m.console.text_attr;
  }
  SetPos(0, 0);
}

void GotoXY(int x, int y) {
  Enter();
  if (x < 1 || x > 80 || y < 1 || y > 25) return;
  SetPos(x - 1, y - 1);
  Machine& m = M();
  if (m.inline_tty) m.host->InlineCursor(x - 1, y - 1);
}

int WhereX() {
  Enter();
  return PeekB(0x40, 0x50) + 1;
}

int WhereY() {
  Enter();
  return PeekB(0x40, 0x51) + 1;
}

void TextColor(uint8_t colour) {
  Enter();
  uint8_t& a = M().console.text_attr;
  a = static_cast<uint8_t>((a & 0x70) | (colour & 0x0F));
}

void TextBackground(uint8_t colour) {
  Enter();
  uint8_t& a = M().console.text_attr;
  a = static_cast<uint8_t>((a & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t TextAttr() { return M().console.text_attr; }

void SetTextAttr(uint8_t attr) {
  Enter();
  M().console.text_attr = attr;
}

void Write(char ch) {
  Enter();
  uint8_t c = static_cast<uint8_t>(ch);
  if (c == 0x07) Beep();
  PutAtCursor(c, false, M().console.text_attr);
}

void Write(std::string_view s) {
  for (char c : s) Write(c);
}

void WriteLn(std::string_view s) {
  Write(s);
  Write('\r');
  Write('\n');
}

char ReadKey() {
  Enter();
  return static_cast<char>(keyboard::ReadByte());
}

bool KeyPressed() {
  Enter();
  Machine& m = M();
  if (m.keyboard.pending_scan >= 0 || m.keyboard.head != m.keyboard.tail) {
    m.spin.last_keypressed_call = m.spin.calls;
    return true;
  }
  EmptyKeyTest();
  return m.keyboard.pending_scan >= 0 || m.keyboard.head != m.keyboard.tail;
}

void Delay(unsigned ms) {
  Enter();
  Machine& m = M();
  SleepUntil(m.now_ns + static_cast<int64_t>(ms) * 1'000'000);
}

void Beep() {
  Enter();
  SpeakerBeep();
}

}  // namespace console
}  // namespace pc
