// The BIOS key codes (scan code << 8 | character) of the keys a host can
// see, as INT 16h hands them to a program. Both real hosts translate their
// own key events into these: the terminal from escape sequences, the window
// from SDL key events.
#pragma once
#include <cstdint>

namespace pc::host {

// Keys that have no character of their own.
enum class PcKey : uint8_t {
  kEsc, kEnter, kBackspace, kTab,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The code of a key with its modifiers, 0 when the BIOS has none for the
// combination.
uint16_t PcKeyCode(PcKey key, Modifiers mods);
// The code of a typed character (a code page 437 byte). Ctrl with a letter
// gives the control character, Alt with a letter or digit gives 00h and the
// Alt scan code; anything else carries the key's scan code on a US layout
// (0 for characters that have no key there).
uint16_t PcCharCode(uint8_t ch, Modifiers mods = {});
// The scan code of the key that types this ASCII character on a US layout.
uint8_t ScanOfChar(uint8_t ch);
// The code page 437 byte a typed character stands for; false when the code
// page lacks it. The no-break space (FFh) is typed as nothing.
bool TypedCp437(char32_t c, uint8_t& byte);

}  // namespace pc::host
