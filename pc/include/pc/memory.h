// Conventional memory as the programs address it: segment:offset into the
// first megabyte. The interrupt vector table (0000h), the BIOS data area
// (0040h), the text buffer (B800h) and the mode 13h frame buffer (A000h)
// live here at their real addresses.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint32_t kMemorySize = 0x100000;

// The byte at seg:ofs (linear address seg * 16 + ofs, wrapping at 1 MiB).
uint8_t* Linear(uint16_t seg, uint16_t ofs);
uint8_t PeekB(uint16_t seg, uint16_t ofs);
uint16_t PeekW(uint16_t seg, uint16_t ofs);
void PokeB(uint16_t seg, uint16_t ofs, uint8_t v);
void PokeW(uint16_t seg, uint16_t ofs, uint16_t v);

// B800h:0000: 80 x 25 cells of character and attribute (4000 bytes used).
uint8_t* TextBuffer();
// A000h:0000: 320 x 200 pixels, one palette index each (64000 bytes).
uint8_t* FrameBuffer();

}  // namespace pc
