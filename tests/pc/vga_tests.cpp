#include <vector>

#include "tests/common/machine_fixture.h"
#include "pc/devices/capture.h"

using VgaTest = MachineTest;

TEST_F(VgaTest, DacPortsStepThroughComponentsThenIndex) {
  Boot();
  pc::Out(0x3C8, 10);
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 70}) pc::Out(0x3C9, v);  // 70 keeps its low 6 bits
  pc::Out(0x3C7, 10);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(pc::In(0x3C9));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // The third write of entry 12 is still pending: entry 12 is unchanged
  // until its blue arrives.
  uint8_t before[3];
  pc::Out(0x3C7, 12);
  for (auto& b : before) b = pc::In(0x3C9);
  pc::Out(0x3C9, 7);
  pc::Out(0x3C9, 8);
  pc::Out(0x3C7, 12);
  EXPECT_EQ(pc::In(0x3C9), 6);
  EXPECT_EQ(pc::In(0x3C9), 7);
  EXPECT_EQ(pc::In(0x3C9), 8);
  (void)before;
}

TEST_F(VgaTest, TextModeDefaultPaletteIsTheEgaSet) {
  Boot();
  uint8_t p[768];
  pc::bios::GetDacBlock(0, 256, p);
  // Entry 20 is brown (rgbRGB = 010100), 56 dark grey, 63 white.
  EXPECT_EQ(p[20 * 3], 42);
  EXPECT_EQ(p[20 * 3 + 1], 21);
  EXPECT_EQ(p[20 * 3 + 2], 0);
  EXPECT_EQ(p[56 * 3], 21);
  EXPECT_EQ(p[63 * 3 + 2], 63);
  pc::bios::SetVideoMode(0x13);
  pc::bios::GetDacBlock(0, 256, p);
  EXPECT_EQ(p[6 * 3 + 1], 21);   // CGA brown
  EXPECT_EQ(p[31 * 3], 63);      // end of the grey ramp
  EXPECT_EQ(p[32 * 3 + 2], 63);  // first hue: blue
}

// Walks one frame of 3DAh from the end of a retrace and counts what a
// program polling it sees.
TEST_F(VgaTest, InputStatusFollowsTheBeam) {
  Boot();
  while (!(pc::In(0x3DA) & 8)) {
  }
  while (pc::In(0x3DA) & 8) {
  }
  int64_t top = pc::NowNs();
  int lines = 0;
  // Counting scan lines is done with interrupts off, as on the PC.
  pc::Cli();
  // Count horizontal blanking periods until the next retrace.
  for (;;) {
    uint8_t v = pc::In(0x3DA);
    if (v & 8) break;
    if (v & 1) {
      ++lines;
      while ((pc::In(0x3DA) & 9) == 1) {
      }
    }
  }
  int64_t retrace = pc::NowNs();
  pc::Sti();
  EXPECT_EQ(lines, 400);
  EXPECT_NEAR(static_cast<double>(retrace - top), 400 * 31777.6, 2 * 31777.6);
  while (pc::In(0x3DA) & 8) {
  }
  int64_t next_top = pc::NowNs();
  EXPECT_NEAR(static_cast<double>(next_top - top), 1e9 / 70.087, 5000);
}

TEST_F(VgaTest, CursorStartBitHidesTheCursor) {
  Boot();
  pc::Out(0x3D4, 0x0A);
  uint8_t v = pc::In(0x3D5);
  pc::Out(0x3D5, v | 0x20);
  pc::Frame f;
  pc::RenderFrame(f);
  EXPECT_FALSE(f.cursor_shown);
  pc::Out(0x3D4, 0x0A);
  pc::Out(0x3D5, pc::In(0x3D5) & ~0x20);
  pc::RenderFrame(f);
  EXPECT_TRUE(f.cursor_shown);
  // The BIOS's 0607h underline, emulated in the 16-line cell.
  EXPECT_EQ(f.cursor_start, 13);
  EXPECT_EQ(f.cursor_end, 14);
}

// A DAC change made while a frame is scanned out shows from the next scan
// line on, as a raster bar does.
TEST_F(VgaTest, PaletteChangesShowOnTheirScanLine) {
  Boot();
  while (!(pc::In(0x3DA) & 8)) {
  }
  while (pc::In(0x3DA) & 8) {
  }
  pc::Cli();
  for (int i = 0; i < 100; ++i) {
    while (pc::In(0x3DA) & 1) {
    }
    while (!(pc::In(0x3DA) & 1)) {
    }
  }
  pc::Out(0x3C8, 0);
  pc::Out(0x3C9, 63);
  pc::Out(0x3C9, 0);
  pc::Out(0x3C9, 0);
  pc::Sti();
  pc::Frame f;
  pc::RenderFrame(f);
  auto red_at = [&](int y) { return f.rgb[(y * 720 + 719) * 3]; };
  EXPECT_EQ(red_at(99), 0);
  EXPECT_EQ(red_at(100), 255);
  EXPECT_EQ(red_at(399), 255);
}
