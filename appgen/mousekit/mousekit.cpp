// mousekit: INT 33h position, buttons and movement window.
#include "mousekit.h"

#include "pc/bios.h"
#include "pc/memory.h"

namespace appgen {

uint16_t MouseButtons = 0;
uint16_t MouseX = 0;
uint16_t MouseY = 0;

namespace {
constexpr uint8_t kMouseInterrupt = 0x33;
constexpr uint16_t kVectorOffset = 0x33 * 4;  // 00CCh
constexpr uint8_t kIret = 0xCF;
}  // namespace

bool MousePresent() {
  uint16_t ofs = pc::PeekW(0, kVectorOffset);
  uint16_t seg = pc::PeekW(0, kVectorOffset + 2);
  if (seg == 0) return false;
  return pc::PeekB(seg, ofs) != kIret;
}

void ReadMouse() {
  pc::Regs r;
  r.ax = 3;
  r.bx = MouseButtons;
  r.cx = MouseX;
  r.dx = MouseY;
  pc::Intr(kMouseInterrupt, r);
  MouseButtons = r.bx;
  MouseX = r.cx;
  MouseY = r.dx;
}

void SetMouseWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  pc::Regs r;
  r.ax = 7;
  r.cx = static_cast<uint16_t>(MinOf(x1, x2));
  r.dx = static_cast<uint16_t>(MaxOf(x1, x2));
  pc::Intr(kMouseInterrupt, r);
  r = {};
  r.ax = 8;
  r.cx = static_cast<uint16_t>(MinOf(y1, y2));
  r.dx = static_cast<uint16_t>(MaxOf(y1, y2));
  pc::Intr(kMouseInterrupt, r);
}

int16_t MaxOf(int16_t a, int16_t b) { return a > b ? a : b; }
int16_t MinOf(int16_t a, int16_t b) { return a < b ? a : b; }

}  // namespace appgen
