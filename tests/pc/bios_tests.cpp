// INT 10h through the register interface, as the programs load it.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <vector>

#include "pc/bios/rom_font.h"
#include "pc/bios.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"
#include "tests/common/machine_fixture.h"

namespace {

using BiosTest = MachineTest;

pc::Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return r;
}

TEST_F(BiosTest, DacServicesTakeTheirRegistersAndTheBusTime) {
  Boot();
  // 1010h: BX index, DH red, CH green, CL blue.
  pc::Regs r = Int10(0x1010, 5, 0x2A15, 0x3F00);
  pc::Intr(0x10, r);
  uint8_t one[3];
  pc::bios::GetDacBlock(5, 1, one);
  EXPECT_EQ(one[0], 0x3F);
  EXPECT_EQ(one[1], 0x2A);
  EXPECT_EQ(one[2], 0x15);

  // 1012h then 1017h: a block starting at 250 stops at the last register.
  std::vector<uint8_t> block(10 * 3);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  r = Int10(0x1012, 250, 10);
  r.es_ptr = block.data();
  const int64_t t0 = pc::M().now_ns;
  pc::Intr(0x10, r);
  const int64_t spent = pc::M().now_ns - t0;
  EXPECT_GE(spent, 6 * 3 * 1000);  // six registers, three components, ~1 us each
  EXPECT_LT(spent, 10 * 3 * 1000);
  std::vector<uint8_t> back(10 * 3, 0xEE);
  r = Int10(0x1017, 250, 10);
  r.es_out = back.data();
  pc::Intr(0x10, r);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 18, back.begin()));
  EXPECT_EQ(back[18], 0xEE);  // nothing read past register 255
}

TEST_F(BiosTest, UserFontReplacesGlyphsUntilTheNextModeSet) {
  Boot();
  pc::bios::SetVideoMode(3);
  std::vector<uint8_t> glyphs(2 * 16);
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(0x80 | i);
  // 1110h: ES:BP glyphs, BH bytes a glyph, CX count, DX first code.
  pc::Regs r = Int10(0x1110, 16 << 8, 2, 'A');
  r.es_ptr = glyphs.data();
  pc::Intr(0x10, r);
  const auto& font = pc::M().vga.font;
  EXPECT_EQ(std::memcmp(&font['A' * 16], glyphs.data(), 32), 0);
  EXPECT_EQ(std::memcmp(&font['C' * 16], &pc::kRomFont['C' * 16], 16), 0);
  pc::bios::SetVideoMode(3);
  EXPECT_EQ(std::memcmp(&font['A' * 16], &pc::kRomFont['A' * 16], 16), 0);
}

// 1111h, 1112h and 1114h load the ROM's 8 x 14, 8 x 8 and 8 x 16 sets and
// set the character height from them.
TEST_F(BiosTest, RomFontLoadsSetTheirHeight) {
  Boot();
  pc::bios::SetVideoMode(3);
  struct Case {
    uint16_t ax;
    const uint8_t* font;
    int height;
  } cases[] = {{0x1111, pc::kRomFont14, 14}, {0x1102, pc::kRomFont8, 8}, {0x1114, pc::kRomFont, 16}};
  for (const Case& c : cases) {
    pc::Regs r = Int10(c.ax);
    pc::Intr(0x10, r);
    EXPECT_EQ(pc::M().vga.char_height, c.height) << std::hex << c.ax;
    EXPECT_EQ(std::memcmp(&pc::M().vga.font['A' * 16], &c.font['A' * c.height], c.height), 0) << std::hex << c.ax;
  }
}

// The ROM sets are the VGA's own weight: vertical strokes two dots wide
// (an 'H' row is 11000110), and every code page 437 code but the blank
// ones (0, 20h, FFh) has ink in all three sizes.
TEST_F(BiosTest, RomFontsHaveTheVgaWeightAndTheWholeCodePage) {
  struct Font {
    const uint8_t* glyphs;
    int height;
  } fonts[] = {{pc::kRomFont, 16}, {pc::kRomFont14, 14}, {pc::kRomFont8, 8}};
  for (const Font& f : fonts) {
    for (int ch = 0; ch < 256; ++ch) {
      const uint8_t* g = f.glyphs + ch * f.height;
      const bool ink = std::any_of(g, g + f.height, [](uint8_t row) { return row != 0; });
      EXPECT_EQ(ink, ch != 0 && ch != 0x20 && ch != 0xFF) << f.height << " lines, code " << ch;
    }
    const uint8_t* h = f.glyphs + 'H' * f.height;
    EXPECT_EQ(h[f.height / 4] & 0xE0, 0xC0) << f.height << " lines";
  }
}

TEST_F(BiosTest, CursorPositionAndModeReadBack) {
  Boot();
  pc::bios::SetVideoMode(3);
  pc::Regs r = Int10(0x0200, 0, 0, 0x0C17);  // row 12, column 23
  pc::Intr(0x10, r);
  r = Int10(0x0300);
  pc::Intr(0x10, r);
  EXPECT_EQ(r.dx, 0x0C17);
  EXPECT_EQ(pc::PeekW(0x40, 0x50), 0x0C17);  // page 0's cursor in the data area
  pc::bios::SetVideoMode(0x13);
  r = Int10(0x0F00);
  pc::Intr(0x10, r);
  EXPECT_EQ(r.ax, 0x2813);  // 40 columns, mode 13h
}

}  // namespace
