// BIOS key codes. Scan codes are those of the PC/AT keyboard in its
// translated set (set 1); the extended codes for Shift, Ctrl and Alt with
// the function and grey keys are the ones INT 16h reports.
#include "pc/host/pc_keys.h"

#include <array>

#include "pc/video/cp437.h"

namespace pc::host {
namespace {

struct KeyCodes {
  uint16_t plain, shift, ctrl, alt;
};

// Indexed by PcKey.
constexpr KeyCodes kKeyCodes[] = {
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1 .. F10: 3Bh-44h, Shift 54h-5Dh,
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // Ctrl 5Eh-67h, Alt 68h-71h
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// US layout: the scan code of the key that types each ASCII character
// (shifted or not); 0 where no key types it.
constexpr std::array<uint8_t, 128> MakeScanTable() {
  std::array<uint8_t, 128> t{};
  const char* rows[] = {
      "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^",
      "\x08" "7&", "\x09" "8*", "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+",
      "\x10" "qQ", "\x11" "wW", "\x12" "eE", "\x13" "rR", "\x14" "tT", "\x15" "yY",
      "\x16" "uU", "\x17" "iI", "\x18" "oO", "\x19" "pP", "\x1A" "[{", "\x1B" "]}",
      "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF", "\x22" "gG", "\x23" "hH",
      "\x24" "jJ", "\x25" "kK", "\x26" "lL", "\x27" ";:", "\x28" "'\"", "\x29" "`~",
      "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC", "\x2F" "vV", "\x30" "bB",
      "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  ",
  };
  for (const char* r : rows) {
    t[static_cast<uint8_t>(r[1])] = static_cast<uint8_t>(r[0]);
    t[static_cast<uint8_t>(r[2])] = static_cast<uint8_t>(r[0]);
  }
  t[0x1B] = 0x01;
  t[0x08] = 0x0E;
  t[0x09] = 0x0F;
  t[0x0D] = 0x1C;
  return t;
}
constexpr std::array<uint8_t, 128> kScanOfChar = MakeScanTable();

}  // namespace

uint16_t PcKeyCode(PcKey key, Modifiers mods) {
  const KeyCodes& k = kKeyCodes[static_cast<int>(key)];
  if (mods.alt) return k.alt;
  if (mods.ctrl) return k.ctrl;
  if (mods.shift) return k.shift;
  return k.plain;
}

uint8_t ScanOfChar(uint8_t ch) { return ch < 128 ? kScanOfChar[ch] : 0; }

uint16_t PcCharCode(uint8_t ch, Modifiers mods) {
  uint8_t scan = ScanOfChar(ch);
  bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  if (mods.alt) {
    // Alt with a letter: no character, the letter's scan code. Alt with the
    // top row 1..0, - and = has codes of its own, 78h-83h.
    if (letter) return static_cast<uint16_t>(scan << 8);
    if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + ch - '1') << 8);
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
  }
  if (mods.ctrl && letter) return static_cast<uint16_t>(scan << 8 | (ch & 0x1F));
  return static_cast<uint16_t>(scan << 8 | ch);
}

bool TypedCp437(char32_t c, uint8_t& byte) { return UnicodeToCp437(c, byte) && byte != 0xFF; }

}  // namespace pc::host
