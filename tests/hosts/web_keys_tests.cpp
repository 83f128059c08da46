// The page's keydown events (key, code, modifiers) as BIOS codes, and a
// paste as keys.
#include "pc/host/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::host::kWebAlt;
using pc::host::kWebCtrl;
using pc::host::kWebShift;
using pc::host::WebKeyCode;

TEST(WebKeys, KeydownEventsBecomeBiosCodes) {
  struct Case {
    const char* key;
    const char* code;
    int mods;
    uint16_t bios;
  };
  const Case cases[] = {
      {"ArrowUp", "ArrowUp", 0, 0x4800},
      {"ArrowLeft", "ArrowLeft", 0, 0x4B00},
      {"F1", "F1", 0, 0x3B00},
      {"F9", "F9", kWebAlt, 0x7000},
      {"Escape", "Escape", 0, 0x011B},
      {"Backspace", "Backspace", 0, 0x0E08},
      {"Enter", "NumpadEnter", 0, 0x1C0D},
      {"a", "KeyA", 0, 0x1E61},
      {"A", "KeyA", kWebShift, 0x1E41},
      {"x", "KeyX", kWebAlt, 0x2D00},
      // Alt by the key's place, whatever character the layout gives.
      {"\xE2\x89\x88", "KeyX", kWebAlt, 0x2D00},
      {"1", "Digit1", kWebAlt, 0x7800},
      {"c", "KeyC", kWebCtrl, 0x2E03},
      {" ", "Space", 0, 0x3920},
      // A character of the code page without a key of its own on a US
      // layout; one outside the code page is nothing.
      {"\xC3\xA9", "Digit2", 0, 0x0082},
      {"\xE2\x82\xAC", "KeyE", 0, 0},
      // Bare modifiers and keys the BIOS has no code for.
      {"Shift", "ShiftLeft", kWebShift, 0},
      {"Control", "ControlLeft", kWebCtrl, 0},
      {"CapsLock", "CapsLock", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebKeyCode(c.key, c.code, c.mods), c.bios) << c.key << " " << c.code << " " << c.mods;
  }
}

TEST(WebKeys, APasteIsItsCharactersAndEachLineEndAnEnter) {
  std::vector<uint16_t> codes;
  pc::host::WebPasteCodes("ab\r\nc\nd\r\xE2\x82\xAC" "e", codes);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E61, 0x3062, 0x1C0D, 0x2E63, 0x1C0D, 0x2064, 0x1C0D,
                                          0x1265}));
}

}  // namespace
