// INT 10h video services, the BIOS tick count, and the INT 10h / INT 33h
// register interface.
#include "pc/bios.h"

#include <algorithm>
#include <cstring>

#include "pc/bios/rom_font.h"
#include "pc/devices/capture.h"
#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"

namespace pc {
namespace {

// A DAC block transfer costs about a microsecond a component, as the ISA
// bus took.
constexpr int64_t kDacComponentNs = 1000;

// The VGA's 256-colour default: 16 CGA colours, 16 greys, then nine
// 24-step hue wheels (three intensities, three saturations), then black.
void VgaDefaultPalette(std::array<uint8_t, 768>& p) {
  static const uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  p.fill(0);
  for (int i = 0; i < 16; ++i) {
    std::memcpy(&p[i * 3], kCga[i], 3);
    p[(16 + i) * 3] = p[(16 + i) * 3 + 1] = p[(16 + i) * 3 + 2] = kGrey[i];
  }
  int n = 32;
  for (const auto& L : kLevels) {
    for (int s = 0; s < 24; ++s, ++n) {
      int i = s % 4;
      uint8_t r, g, b;
      switch (s / 4) {
        case 0: r = L[i]; g = L[0]; b = L[4]; break;
        case 1: r = L[4]; g = L[0]; b = L[4 - i]; break;
        case 2: r = L[4]; g = L[i]; b = L[0]; break;
        case 3: r = L[4 - i]; g = L[4]; b = L[0]; break;
        case 4: r = L[0]; g = L[4]; b = L[i]; break;
        default: r = L[0]; g = L[4 - i]; b = L[4]; break;
      }
      p[n * 3] = r;
      p[n * 3 + 1] = g;
      p[n * 3 + 2] = b;
    }
  }
}

// The VGA BIOS's cursor emulation: a cursor given in the CGA's 8-line
// cell (the usual 0607h underline) is moved to the same place of the
// 16-line cell, so 0607h draws on lines 13 and 14. A start line with bit 5
// (cursor off) or lines beyond the CGA cell go to the CRT controller as
// given.
void EmulatedCursor(uint16_t cx, uint8_t& start, uint8_t& end) {
  start = static_cast<uint8_t>((cx >> 8) & 0x3F);
  end = static_cast<uint8_t>(cx & 0x1F);
  int h = M().vga.char_height;
  if ((start & 0x20) || start > 7 || end > 7 || h <= 8) return;
  int shift = h - 9;  // lines from the CGA cell's bottom to this cell's
  if (start > 2) start = static_cast<uint8_t>(start + shift);
  if (end >= 4) end = static_cast<uint8_t>(end + shift);
}

void SetCrtcCursor(uint8_t column, uint8_t row) {
  M().vga.crtc.cursor_location = static_cast<uint16_t>(row * 80 + column);
}

}  // namespace

void SetDefaultPalette(uint8_t mode) {
  Machine& m = M();
  std::array<uint8_t, 768> p;
  VgaDefaultPalette(p);
  if (mode == 3) {
    // Text mode: entries 0-63 are the EGA set, entry n from its bits
    // rgbRGB, 21 for a low and 42 for a high bit.
    for (int n = 0; n < 64; ++n) {
      p[n * 3] = static_cast<uint8_t>(((n >> 2) & 1) * 42 + ((n >> 5) & 1) * 21);
      p[n * 3 + 1] = static_cast<uint8_t>(((n >> 1) & 1) * 42 + ((n >> 4) & 1) * 21);
      p[n * 3 + 2] = static_cast<uint8_t>((n & 1) * 42 + ((n >> 3) & 1) * 21);
    }
  }
  for (int i = 0; i < 256; ++i) DacSet(static_cast<uint8_t>(i), p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
  m.vga.dac.pel_mask = 0xFF;
}

namespace bios {

void SetVideoMode(uint8_t mode) {
  Enter();
  Machine& m = M();
  LeaveInline();
  mode &= 0x7F;
  if (mode != 0x13) mode = 3;
  // The first set in a frame: what the beam has drawn of it so far.
  int64_t frame = FrameAt(m.now_ns);
  if (m.vga.switch_frame != frame) {
    if (!m.vga.before_switch) m.vga.before_switch = std::make_unique<Frame>();
    CaptureFrame(*m.vga.before_switch);
    m.vga.switch_frame = frame;
    m.vga.switch_line = LineAt(m.now_ns);
  }
  m.vga.mode = mode;
  uint8_t* text = Linear(0xB800, 0);
  for (int i = 0; i < 0x4000; ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = 0x07;
  }
  std::memset(Linear(0xA000, 0), 0, 0x10000);
  SetDefaultPalette(mode);
  std::memcpy(m.vga.font.data(), kRomFont, 4096);
  m.vga.char_height = 16;
  m.vga.crtc.max_scan_line = 15;
  EmulatedCursor(0x0607, m.vga.crtc.cursor_start, m.vga.crtc.cursor_end);
  m.vga.crtc.start_address = 0;
  PokeB(0x40, 0x49, mode);
  PokeW(0x40, 0x4A, mode == 3 ? 80 : 40);
  PokeW(0x40, 0x60, 0x0607);
  SetCursorPos(0, 0);
  PokeB(0x40, 0x62, 0);
}

uint8_t VideoMode() { return M().vga.mode; }

void SetCursorType(uint16_t cx) {
  Enter();
  Machine& m = M();
  EmulatedCursor(cx, m.vga.crtc.cursor_start, m.vga.crtc.cursor_end);
  PokeW(0x40, 0x60, cx);
}

void SetCursorPos(uint8_t column, uint8_t row) {
  Enter();
  PokeB(0x40, 0x50, column);
  PokeB(0x40, 0x51, row);
  SetCrtcCursor(column, row);
}

void GetCursorPos(uint8_t& column, uint8_t& row) {
  Enter();
  column = PeekB(0x40, 0x50);
  row = PeekB(0x40, 0x51);
}

void SetActivePage(uint8_t page) {
  Enter();
  PokeB(0x40, 0x62, 0);  // only page 0 is modelled
  (void)page;
}

void SetDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  Enter();
  Spend(3 * kDacComponentNs);
  DacSet(index, red, green, blue);
}

void SetDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb) {
  Enter();
  for (uint16_t i = 0; i < count && first + i < 256; ++i) {
    Spend(3 * kDacComponentNs);
    DacSet(static_cast<uint8_t>(first + i), rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  }
}

void GetDacBlock(uint16_t first, uint16_t count, uint8_t* rgb) {
  Enter();
  const auto& dac = M().vga.dac.rgb;
  for (uint16_t i = 0; i < count && first + i < 256; ++i) {
    Spend(3 * kDacComponentNs);
    std::memcpy(rgb + i * 3, &dac[(first + i) * 3], 3);
  }
}

void LoadUserFont(const uint8_t* glyphs, uint8_t bytes_per_glyph, uint16_t count, uint16_t first) {
  Enter();
  Machine& m = M();
  LeaveInline();
  int h = std::clamp<int>(bytes_per_glyph, 1, 32);
  for (uint16_t i = 0; i < count && first + i < 256; ++i) {
    uint8_t* slot = &m.vga.font[(first + i) * 16];
    std::memset(slot, 0, 16);
    std::memcpy(slot, glyphs + i * bytes_per_glyph, std::min(h, 16));
  }
  m.vga.char_height = std::min(h, 16);
  m.vga.crtc.max_scan_line = static_cast<uint8_t>(m.vga.char_height - 1);
}

uint32_t Ticks() {
  Enter();
  Machine& m = M();
  auto read = [] {
    return static_cast<uint32_t>(PeekW(0x40, 0x6C)) |
           (static_cast<uint32_t>(PeekW(0x40, 0x6E)) << 16);
  };
  uint32_t v = read();
  // Spinning on the count: machine time jumps to the next tick.
  if (m.spin.last_ticks_call + 1 == m.spin.calls && v == m.spin.last_ticks_value && m.interrupts) {
    SleepUntil(m.pit.next_tick_ns);
    v = read();
  }
  m.spin.last_ticks_call = m.spin.calls;
  m.spin.last_ticks_value = v;
  return v;
}

}  // namespace bios

void Intr(uint8_t number, Regs& r) {
  uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
  uint8_t al = static_cast<uint8_t>(r.ax);
  if (number == 0x10) {
    switch (ah) {
      case 0x00: bios::SetVideoMode(al); break;
      case 0x01: bios::SetCursorType(r.cx); break;
      case 0x02: bios::SetCursorPos(static_cast<uint8_t>(r.dx), static_cast<uint8_t>(r.dx >> 8)); break;
      case 0x03: {
        uint8_t c, row;
        bios::GetCursorPos(c, row);
        r.dx = static_cast<uint16_t>(row << 8 | c);
        r.cx = PeekW(0x40, 0x60);
        break;
      }
      case 0x05: bios::SetActivePage(al); break;
      case 0x0E: bios::Teletype(al); break;
      case 0x0F: r.ax = static_cast<uint16_t>((M().vga.mode == 3 ? 80 : 40) << 8 | M().vga.mode); r.bx &= 0x00FF; break;
      case 0x10:
        if (al == 0x10) {
          bios::SetDacRegister(static_cast<uint8_t>(r.bx), static_cast<uint8_t>(r.dx >> 8),
                               static_cast<uint8_t>(r.cx >> 8), static_cast<uint8_t>(r.cx));
        } else if (al == 0x12 && r.es_ptr) {
          bios::SetDacBlock(r.bx, r.cx, static_cast<const uint8_t*>(r.es_ptr));
        } else if (al == 0x17 && r.es_out) {
          bios::GetDacBlock(r.bx, r.cx, static_cast<uint8_t*>(r.es_out));
        }
        break;
      case 0x11:
        if ((al == 0x10 || al == 0x00) && r.es_ptr) {
          bios::LoadUserFont(static_cast<const uint8_t*>(r.es_ptr), static_cast<uint8_t>(r.bx >> 8),
                             r.cx, r.dx);
        } else if ((al & 0xEF) == 0x01) {
          bios::LoadUserFont(kRomFont14, 14, 256, 0);  // the ROM's 8 x 14 set
        } else if ((al & 0xEF) == 0x02) {
          bios::LoadUserFont(kRomFont8, 8, 256, 0);    // 8 x 8
        } else if ((al & 0xEF) == 0x04) {
          bios::LoadUserFont(kRomFont, 16, 256, 0);    // 8 x 16
        }
        break;
      default: break;
    }
  } else if (number == 0x33) {
    MouseService(r);
  }
}

// The BIOS timer interrupt: INT 08h counts the day's ticks at 0040h:006Ch
// and sets the midnight flag at 0040h:0070h, then calls INT 1Ch.
void TimerInterrupt() {
  Machine& m = M();
  uint32_t count = PeekW(0x40, 0x6C) | (static_cast<uint32_t>(PeekW(0x40, 0x6E)) << 16);
  ++count;
  if (count >= bios::kTicksPerDay) {
    count = 0;
    PokeB(0x40, 0x70, 1);
  }
  PokeW(0x40, 0x6C, static_cast<uint16_t>(count));
  PokeW(0x40, 0x6E, static_cast<uint16_t>(count >> 16));
  m.pit.in_interrupt = true;
  struct Leave {
    Machine& m;
    ~Leave() { m.pit.in_interrupt = false; }
  } leave{m};
  if (m.pit.hook_1c) m.pit.hook_1c();
}

}  // namespace pc
