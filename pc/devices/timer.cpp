// INT 1Ch, the user hook on the timer tick.
#include "pc/timer.h"

#include "pc/machine/machine.h"
#include "pc/memory.h"

namespace pc::timer {
namespace {
// The BIOS's own INT 1Ch: an IRET.
void BiosIret() {}
}  // namespace

Handler GetHook() {
  Handler h = M().pit.hook_1c;
  return h ? h : BiosIret;
}

void SetHook(Handler handler) {
  Enter();
  M().pit.hook_1c = handler == BiosIret ? nullptr : handler;
}

void RunTick() {
  Machine& m = M();
  uint32_t count = PeekW(0x40, 0x6C) | (static_cast<uint32_t>(PeekW(0x40, 0x6E)) << 16);
  if (++count >= 0x1800B0) {
    count = 0;
    PokeB(0x40, 0x70, 1);
  }
  PokeW(0x40, 0x6C, static_cast<uint16_t>(count));
  PokeW(0x40, 0x6E, static_cast<uint16_t>(count >> 16));
  bool was = m.pit.in_interrupt;
  m.pit.in_interrupt = true;
  if (m.pit.hook_1c) m.pit.hook_1c();
  m.pit.in_interrupt = was;
}

}  // namespace pc::timer
