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

// Only the parts of rows whose source changed are drawn again: each case
// changes one thing of a frame and lists the picture rows and columns that
// may differ. Every pixel that does differ must be among them (nothing
// stale is left on the screen), and no other row.
TEST_F(RenderTest, ChangedPartsAreFoundAtTheSource) {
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
  for (int x = 100; x < 140; ++x) graphics.screen[90 * 320 + x] = 9;  // and 9 in part of row 90
  for (int i = 0; i < 160; i += 2) text.screen[3 * 160 + i + 1] = 0x40;  // row 3 on red
  text.screen[5 * 160 + 20] = 0xDB;
  text.screen[5 * 160 + 21] = 0x87;  // a blinking block in row 5, column 10
  struct Case {
    const char* name;
    bool graphics;
    void (*change)(pc::Frame&);
    int first_row, end_row;  // the rows that may differ, [first, end)
    int first_col, end_col;  // and their columns
  };
  const Case cases[] = {
      {"a pixel", true, [](pc::Frame& f) { f.screen[50 * 320 + 9] = 1; }, 50, 51, 9, 10},
      {"two pixels of a row", true,
       [](pc::Frame& f) {
         f.screen[60 * 320 + 9] = 1;
         f.screen[60 * 320 + 300] = 1;
       },
       60, 61, 9, 301},
      {"a DAC entry a whole row uses", true, [](pc::Frame& f) { f.top_dac[7 * 3] = 63; }, 15, 16,
       0, 320},
      {"a DAC entry part of a row uses", true, [](pc::Frame& f) { f.top_dac[9 * 3] = 63; }, 90,
       91, 100, 140},
      {"a DAC entry it does not", true, [](pc::Frame& f) { f.top_dac[11 * 3] = 63; }, 0, 0, 0, 0},
      {"a cell", false, [](pc::Frame& f) { f.screen[24 * 160 + 10] = 'x'; }, 384, 400, 45, 54},
      {"an attribute", false, [](pc::Frame& f) { f.screen[24 * 160 + 159] = 0x1F; }, 384, 400,
       711, 720},
      {"the red text colour's entry", false, [](pc::Frame& f) { f.top_dac[4 * 3 + 1] = 63; }, 48,
       64, 0, 720},
      {"the blink phase", false, [](pc::Frame& f) { f.blink_on = !f.blink_on; }, 80, 96, 90, 99},
      {"the cursor shown", false,
       [](pc::Frame& f) {
         f.cursor_shown = true;
         f.cursor_row = 2;
         f.cursor_column = 7;
       },
       32, 48, 63, 72},
      {"a raster change", false, [](pc::Frame& f) { f.changes.push_back({200, 0, 63, 0, 0}); }, 0,
       400, 0, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Frame a = c.graphics ? graphics : text;
    pc::Frame b = a;
    c.change(b);
    std::vector<pc::RowSpan> changed;
    int count = pc::ChangedSpans(a, b, changed);
    ASSERT_EQ(changed.size(), static_cast<size_t>(b.height));
    EXPECT_EQ(count, c.end_row - c.first_row);
    for (int y = 0; y < b.height; ++y) {
      const pc::RowSpan& span = changed[static_cast<size_t>(y)];
      if (y >= c.first_row && y < c.end_row) {
        EXPECT_EQ(span.first, c.first_col) << "row " << y;
        EXPECT_EQ(span.end, c.end_col) << "row " << y;
      } else {
        EXPECT_FALSE(span.changed()) << "row " << y;
      }
    }
    pc::DrawPicture(a);
    pc::DrawPicture(b);
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        size_t at = (static_cast<size_t>(y) * b.width + x) * 3;
        if (std::memcmp(&a.rgb[at], &b.rgb[at], 3) == 0) continue;
        const pc::RowSpan& span = changed[static_cast<size_t>(y)];
        EXPECT_TRUE(x >= span.first && x < span.end) << "pixel " << x << ", " << y << " left stale";
      }
    }
  }
}

// A part of the picture drawn over an older one: what it covers is as the
// whole picture drawn, nothing outside it (whole cells, whole pixel pairs
// at twice the size) is touched.
TEST_F(RenderTest, APartIsDrawnAsTheWholeAndNothingElse) {
  Boot();
  pc::Frame text;
  pc::CaptureFrame(text);
  for (int i = 0; i < 4000; ++i) text.screen[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  pc::Frame graphics = text;
  graphics.graphics = true;
  graphics.width = 320;
  graphics.height = 200;
  for (int i = 0; i < 64000; ++i) graphics.screen[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13);
  struct Case {
    bool graphics;
    int scale, first_row, end_row, first_col, end_col;
    int drawn_first, drawn_end;  // the columns drawn
  };
  const Case cases[] = {
      {false, 1, 20, 37, 40, 100, 36, 108},  {false, 2, 0, 16, 711, 720, 711, 720},
      {true, 1, 5, 9, 17, 33, 17, 33},       {true, 2, 100, 200, 17, 33, 16, 34},
      {true, 3, 0, 1, 0, 320, 0, 320},
  };
  for (const Case& c : cases) {
    const pc::Frame& f = c.graphics ? graphics : text;
    SCOPED_TRACE(testing::Message() << (c.graphics ? "mode 13h" : "text") << " at " << c.scale);
    const int w = f.width * c.scale, h = f.height * c.scale;
    std::vector<uint32_t> whole(static_cast<size_t>(w) * h), part(whole.size(), 0xDEADBEEF);
    pc::DrawFrame(f, whole.data(), w * 4, pc::PixelFormat32{}, c.scale);
    pc::DrawFrame(f, part.data(), w * 4, pc::PixelFormat32{}, c.scale, c.first_row, c.end_row,
                  c.first_col, c.end_col);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        bool inside = y >= c.first_row * c.scale && y < c.end_row * c.scale &&
                      x >= c.drawn_first * c.scale && x < c.drawn_end * c.scale;
        uint32_t got = part[static_cast<size_t>(y) * w + x];
        wrong += got != (inside ? whole[static_cast<size_t>(y) * w + x] : 0xDEADBEEFu);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}
