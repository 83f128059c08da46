#include "cursor.h"

#include <cstdint>

#include "pc/pc.h"

namespace krlinfo {
namespace {

// CRT controller of a colour adapter: index port, data port, and register
// 0Ah, cursor start: bits 0-4 the first scan line, bit 5 cursor off.
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint8_t kCursorStart = 0x0A;
constexpr uint8_t kCursorOffBit = 0x20;

// Read-modify-write of the cursor start register.
void SetCursorStartBits(uint8_t set, uint8_t clear) {
  pc::Out(kCrtcIndex, kCursorStart);
  uint8_t v = pc::In(kCrtcData);
  v = static_cast<uint8_t>((v | set) & ~clear);
  pc::Out(kCrtcData, v);
}

}  // namespace

void CursorOff() { SetCursorStartBits(kCursorOffBit, 0); }

void CursorOn() { SetCursorStartBits(0, kCursorOffBit); }

}  // namespace krlinfo
