// The VGA BIOS's character sets in its ROM.
#pragma once
#include <cstdint>

namespace pc {

// The VGA BIOS's character sets: 8 x 16 (the text mode's), 8 x 14 and 8 x 8
// (the graphics modes' teletype).
extern const uint8_t kRomFont[4096];
extern const uint8_t kRomFont14[3584];
extern const uint8_t kRomFont8[2048];

}  // namespace pc
