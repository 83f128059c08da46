// The INT 33h mouse driver and its vector at 0000h:00CCh. With the driver
// installed the vector points at driver code; without it, at an IRET (CFh)
// in the BIOS, and a call changes no register.
#include "pc/machine/host.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"

namespace pc {

namespace {
constexpr uint16_t kBiosSeg = 0xF000;
constexpr uint16_t kIretOfs = 0xFF53;    // an IRET in the BIOS
constexpr uint16_t kDriverSeg = 0xC800;  // where a resident driver would sit
constexpr uint16_t kDriverOfs = 0x0010;

void Clamp(Mouse& mouse) {
  mouse.x = std::clamp(mouse.x, mouse.min_x, mouse.max_x);
  mouse.y = std::clamp(mouse.y, mouse.min_y, mouse.max_y);
}
}  // namespace

void InstallMouseVector(bool installed) {
  PokeB(kBiosSeg, kIretOfs, 0xCF);
  PokeB(kDriverSeg, kDriverOfs, 0xEB);  // JMP SHORT: driver entry
  PokeW(0, 0x33 * 4, installed ? kDriverOfs : kIretOfs);
  PokeW(0, 0x33 * 4 + 2, installed ? kDriverSeg : kBiosSeg);
  M().mouse.installed = installed;
}

void MouseService(Regs& r) {
  Enter();
  Mouse& mouse = M().mouse;
  if (!mouse.installed) return;
  switch (r.ax) {
    case 0x0000:  // reset: driver present, two buttons, range and position reset
      r.ax = 0xFFFF;
      r.bx = 2;
      mouse.min_x = 0;
      mouse.max_x = 639;
      mouse.min_y = 0;
      mouse.max_y = 199;
      mouse.x = 320;
      mouse.y = 100;
      break;
    case 0x0003:  // position and buttons
      r.bx = mouse.buttons;
      r.cx = static_cast<uint16_t>(mouse.x);
      r.dx = static_cast<uint16_t>(mouse.y);
      break;
    case 0x0004:  // set position
      mouse.x = static_cast<int16_t>(r.cx);
      mouse.y = static_cast<int16_t>(r.dx);
      Clamp(mouse);
      break;
    case 0x0007:  // horizontal range
      mouse.min_x = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      mouse.max_x = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      Clamp(mouse);
      break;
    case 0x0008:  // vertical range
      mouse.min_y = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      mouse.max_y = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      Clamp(mouse);
      break;
    default: break;
  }
}

namespace mouse {

void MoveTo(int x, int y) {
  Mouse& m = M().mouse;
  m.x = x;
  m.y = y;
  Clamp(m);
  ++M().input_serial;
}

void SetButtons(uint16_t buttons) {
  M().mouse.buttons = buttons;
  ++M().input_serial;
}

void Range(int& min_x, int& max_x, int& min_y, int& max_y) {
  const Mouse& m = M().mouse;
  min_x = m.min_x;
  max_x = m.max_x;
  min_y = m.min_y;
  max_y = m.max_y;
}

}  // namespace mouse
}  // namespace pc
