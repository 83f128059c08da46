// Conventional memory: the first megabyte, addressed segment:offset.
#include "pc/memory.h"

#include "pc/machine/machine.h"

namespace pc {

uint8_t* Linear(uint16_t seg, uint16_t ofs) {
  uint32_t a = ((static_cast<uint32_t>(seg) << 4) + ofs) & (kMemorySize - 1);
  return &M().memory[a];
}
uint8_t PeekB(uint16_t seg, uint16_t ofs) { return *Linear(seg, ofs); }
uint16_t PeekW(uint16_t seg, uint16_t ofs) {
  return static_cast<uint16_t>(PeekB(seg, ofs) | PeekB(seg, static_cast<uint16_t>(ofs + 1)) << 8);
}
void PokeB(uint16_t seg, uint16_t ofs, uint8_t v) { *Linear(seg, ofs) = v; }
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v) {
  PokeB(seg, ofs, static_cast<uint8_t>(v));
  PokeB(seg, static_cast<uint16_t>(ofs + 1), static_cast<uint8_t>(v >> 8));
}

uint8_t* TextBuffer() {
  Enter();
  LeaveInline();
  return Linear(0xB800, 0);
}

uint8_t* FrameBuffer() {
  Enter();
  LeaveInline();
  return Linear(0xA000, 0);
}

}  // namespace pc
