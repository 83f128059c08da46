// The VGA BIOS's character sets in its ROM: 8 x 16 (the text mode's), 8 x 14
// and 8 x 8 (the graphics modes' teletype).
#include "pc/bios/rom_font.h"

namespace pc {

const uint8_t kRomFont[4096] = {
#include "pc/bios/rom_font.inc"
};
const uint8_t kRomFont14[3584] = {
#include "pc/bios/rom_font14.inc"
};
const uint8_t kRomFont8[2048] = {
#include "pc/bios/rom_font8.inc"
};

}  // namespace pc
