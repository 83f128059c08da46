#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/common/machine_fixture.h"
#include "pc/devices/capture.h"

using RenderTest = MachineTest;

namespace {
// The colour of dot (x, y) of the 720 x 400 text picture, as 8-bit R.
int Red(const pc::Frame& f, int x, int y) { return f.rgb[(y * 720 + x) * 3]; }
}  // namespace

TEST_F(RenderTest, TextCellsUseTheFontAndTheNinthDotRule) {
  Boot();
  uint8_t glyphs[2 * 16] = {};
  for (int r = 0; r < 16; ++r) glyphs[r] = 0x81;        // code C4h: dots 0 and 7
  for (int r = 0; r < 16; ++r) glyphs[16 + r] = 0x81;   // the same shape at 41h
  pc::bios::LoadUserFont(glyphs, 16, 1, 0xC4);
  pc::bios::LoadUserFont(glyphs + 16, 16, 1, 0x41);
  uint8_t* t = pc::TextBuffer();
  t[0] = 0xC4;
  t[1] = 0x4F;  // white on red
  t[2] = 0x41;
  t[3] = 0x4F;
  pc::bios::SetCursorType(0x2000);  // cursor off
  pc::Frame f;
  pc::RenderFrame(f);
  EXPECT_EQ(Red(f, 0, 5), 255);   // ink
  EXPECT_EQ(Red(f, 1, 5), 170);   // red background (EGA red 42 -> 170)
  EXPECT_EQ(Red(f, 8, 5), 255);   // C0h-DFh repeat their eighth dot
  EXPECT_EQ(Red(f, 9 + 8, 5), 170);  // other codes: the ninth dot is background
  EXPECT_EQ(f.width, 720);
}

TEST_F(RenderTest, BlinkingCharactersAndTheCursorFollowTheFrameCount) {
  Boot();
  uint8_t* t = pc::TextBuffer();
  t[0] = 0xDB;  // full block
  t[1] = 0x87;  // blinking light grey on black
  pc::bios::SetCursorPos(5, 0);
  pc::Frame f;
  bool seen_on = false, seen_off = false, cursor_on = false, cursor_off = false;
  for (int i = 0; i < 40; ++i) {
    while (!(pc::In(0x3DA) & 8)) {
    }
    while (pc::In(0x3DA) & 8) {
    }
    pc::RenderFrame(f);
    (Red(f, 2, 2) ? seen_on : seen_off) = true;
    // The cursor: scan lines 13 and 14 of cell (5, 0).
    (Red(f, 5 * 9 + 2, 13) ? cursor_on : cursor_off) = true;
  }
  EXPECT_TRUE(seen_on && seen_off);
  EXPECT_TRUE(cursor_on && cursor_off);
}

TEST_F(RenderTest, Mode13hGoesThroughTheDac) {
  Boot();
  pc::bios::SetVideoMode(0x13);
  uint8_t* fb = pc::FrameBuffer();
  fb[321] = 200;
  pc::bios::SetDacRegister(200, 63, 32, 0);
  pc::Frame f;
  pc::RenderFrame(f);
  ASSERT_TRUE(f.graphics);
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.rgb[(320 + 1) * 3], 255);
  EXPECT_EQ(f.rgb[(320 + 1) * 3 + 1], 32 * 255 / 63);
}

// Only the rows whose source changed are drawn again: each case changes
// one thing of a frame and lists the picture rows that may differ. Every
// row whose pixels do differ must be among them (nothing stale is left on
// the screen), and no other.
TEST_F(RenderTest, ChangedRowsAreFoundAtTheSource) {
  Boot();
  pc::Frame text;
  pc::CaptureFrame(text);
  text.cursor_shown = false;
  // The boot's mode set, made during this frame: its palette from the top.
  text.changes.clear();
  text.top_dac = text.dac;
  pc::Frame graphics = text;
  graphics.graphics = true;
  graphics.width = 320;
  graphics.height = 200;
  graphics.screen.fill(0);
  for (int x = 0; x < 320; ++x) graphics.screen[15 * 320 + x] = 7;  // value 7 on row 15 only
  for (int i = 0; i < 160; i += 2) text.screen[3 * 160 + i + 1] = 0x40;  // row 3 on red
  text.screen[5 * 160] = 0xDB;
  text.screen[5 * 160 + 1] = 0x87;  // a blinking block in row 5
  struct Case {
    const char* name;
    bool graphics;
    void (*change)(pc::Frame&);
    std::vector<std::pair<int, int>> rows;  // [first, end) spans
  };
  const Case cases[] = {
      {"a pixel", true, [](pc::Frame& f) { f.screen[50 * 320 + 9] = 1; }, {{50, 51}}},
      {"a DAC entry the picture uses", true, [](pc::Frame& f) { f.top_dac[7 * 3] = 63; }, {{15, 16}}},
      {"a DAC entry it does not", true, [](pc::Frame& f) { f.top_dac[9 * 3] = 63; }, {}},
      {"a cell", false, [](pc::Frame& f) { f.screen[24 * 160 + 10] = 'x'; }, {{384, 400}}},
      {"the red text colour's entry", false, [](pc::Frame& f) { f.top_dac[4 * 3 + 1] = 63; },
       {{48, 64}}},
      {"the blink phase", false, [](pc::Frame& f) { f.blink_on = !f.blink_on; }, {{80, 96}}},
      {"the cursor shown", false,
       [](pc::Frame& f) {
         f.cursor_shown = true;
         f.cursor_row = 2;
       },
       {{32, 48}}},
      {"a raster change", false,
       [](pc::Frame& f) { f.changes.push_back({200, 0, 63, 0, 0}); }, {{0, 400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Frame a = c.graphics ? graphics : text;
    pc::Frame b = a;
    c.change(b);
    std::vector<uint8_t> changed;
    int count = pc::ChangedRowMask(a, b, changed);
    std::vector<uint8_t> want(static_cast<size_t>(b.height), 0);
    for (auto [first, end] : c.rows) std::fill(want.begin() + first, want.begin() + end, 1);
    EXPECT_EQ(changed, want);
    EXPECT_EQ(count, std::count(want.begin(), want.end(), 1));
    pc::DrawPicture(a);
    pc::DrawPicture(b);
    const size_t row_bytes = static_cast<size_t>(b.width) * 3;
    for (int y = 0; y < b.height; ++y) {
      bool differs = std::memcmp(&a.rgb[y * row_bytes], &b.rgb[y * row_bytes], row_bytes) != 0;
      if (differs) {
        EXPECT_TRUE(changed[static_cast<size_t>(y)]) << "row " << y << " left stale";
      }
    }
  }
}
