// INT 10h video services, the BIOS data area tick count, and the INT 10h /
// INT 33h register interface.
#pragma once
#include <cstdint>

namespace pc {

// Register set for Intr(), as a program loads it before INT n. Pointer
// arguments that DOS programs pass in ES:DX / ES:BP go in `es_ptr`.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t es = 0, ds = 0;
  bool carry = false;
  const void* es_ptr = nullptr;  // ES:DX or ES:BP buffer (read)
  void* es_out = nullptr;        // ES:DX buffer (written, e.g. AX=1017h)
};

// Software interrupt: 10h (video) and 33h (mouse) are served.
void Intr(uint8_t number, Regs& r);

namespace bios {

// AH=00h: set video mode 03h (80 x 25 colour text) or 13h (320 x 200 x 256).
// Clears the screen, puts back the default palette, the ROM font and the
// default cursor (scan lines 6-7, shown).
void SetVideoMode(uint8_t mode);
uint8_t VideoMode();
// AH=01h: cursor type; CH = start line (bit 5 hides), CL = end line.
void SetCursorType(uint16_t cx);
// AH=02h / AH=03h: cursor position on page 0 (0-based column and row).
void SetCursorPos(uint8_t column, uint8_t row);
void GetCursorPos(uint8_t& column, uint8_t& row);
// AH=05h: active display page (only page 0 exists).
void SetActivePage(uint8_t page);
// AH=0Eh: teletype output at the cursor; keeps the cell's attribute in text
// mode; handles BEL, BS, LF, CR; scrolls at the bottom.
void Teletype(uint8_t ch);
// AX=1010h: one DAC register.
void SetDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// AX=1012h / AX=1017h: a block of DAC registers, 3 bytes each. They take
// the time the hardware took (about a microsecond a component).
void SetDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb);
void GetDacBlock(uint16_t first, uint16_t count, uint8_t* rgb);
// AX=1110h: load a user font into block 0 and set the character height.
void LoadUserFont(const uint8_t* glyphs, uint8_t bytes_per_glyph, uint16_t count,
                  uint16_t first);

// The tick count at 0040h:006Ch: ticks since midnight at 18.2065 Hz,
// wrapping to 0 at midnight (1800B0h ticks a day) as the BIOS does. Reading
// it through this call lets machine time move: a program spinning on it
// waits as on DOS.
uint32_t Ticks();
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace bios
}  // namespace pc
