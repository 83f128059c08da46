// The terminal's picture: what the terminal host's drawing puts into a
// terminal (read back through a terminal model), for text and graphics
// frames rendered by a headless machine.
#include "pc/devices/capture.h"
#include "pc/host/terminal/terminal_screen.h"
#include "pc/host/terminal/terminal_pictures.h"
#include "tests/common/picture.h"
#include "tests/common/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "pc/video/render.h"
#include "pc/start/boot.h"
#include "vt_model.h"

namespace pc::host {
namespace {

using hoststest::VtModel;

class TerminalScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    Settings s;
    s.start_time_s = 0;
    std::string error;
    ASSERT_TRUE(Boot(s, error)) << error;
  }
  void TearDown() override { Shutdown(); }

  static Frame Render() {
    Frame f;
    RenderFrame(f);
    return f;
  }
  static void Put(int x, int y, uint8_t ch, uint8_t attr) {
    TextBuffer()[(y * 80 + x) * 2] = ch;
    TextBuffer()[(y * 80 + x) * 2 + 1] = attr;
  }
};

TEST_F(TerminalScreenTest, TextCellsInTheirGlyphsAndDacColours) {
  console::SetTextAttr(0x1E);
  console::ClrScr();
  console::GotoXY(3, 2);
  console::Write("Hi\xB0\xC9");
  // Control codes and a code the terminal would act on are glyphs too.
  Put(0, 0, 0x01, 0x4F);
  Put(1, 0, 0x07, 0x4F);
  Put(2, 0, 0x1B, 0x4F);
  Put(3, 0, 0x0A, 0x4F);
  Frame f = Render();
  TerminalScreen screen(ColourDepth::kTrue);
  screen.Resize(80, 25);
  std::string out;
  screen.Draw(f, out);
  VtModel vt(80, 25);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(1, 2, 6), "Hi\u2591\u2554");
  EXPECT_EQ(vt.Row(0, 0, 4), "\u263A\u2022\u2190\u25D9");
  EXPECT_EQ(vt.bells, 0);
  // Yellow on blue as the EGA palette in the DAC has them.
  EXPECT_EQ(vt.At(2, 1).fg, VtModel::Rgb(255, 255, 85));
  EXPECT_EQ(vt.At(2, 1).bg, VtModel::Rgb(0, 0, 170));
  EXPECT_EQ(vt.At(0, 0).bg, VtModel::Rgb(170, 0, 0));
  EXPECT_EQ(vt.At(79, 24).bg, VtModel::Rgb(0, 0, 170));
  // The cursor is where the CRT controller has it, an underline.
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.x, 6);
  EXPECT_EQ(vt.y, 1);
  EXPECT_EQ(vt.cursor_shape, 3);

  // A fade shows: the DAC entry behind blue changes, every blue cell follows.
  bios::SetDacRegister(1, 0, 0, 21);
  Frame faded = Render();
  out.clear();
  screen.Draw(faded, out);
  vt.Feed(out);
  EXPECT_EQ(vt.At(40, 20).bg, VtModel::Rgb(0, 0, 85));
  EXPECT_EQ(vt.Row(1, 2, 6), "Hi\u2591\u2554");
}

TEST_F(TerminalScreenTest, OnlyChangedCellsAreSent) {
  console::SetTextAttr(0x07);
  console::ClrScr();
  console::Write("static text");
  TerminalScreen screen(ColourDepth::kTrue);
  screen.Resize(100, 30);  // centred: the screen starts at (10, 2)
  std::string out;
  screen.Draw(Render(), out);
  VtModel vt(100, 30);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(2, 10, 21), "static text");

  out.clear();
  screen.Draw(Render(), out);
  EXPECT_EQ(out, "") << "an unchanged frame sends nothing";

  Put(79, 24, 'Z', 0x0C);
  out.clear();
  screen.Draw(Render(), out);
  vt.Feed(out);
  EXPECT_EQ(vt.At(89, 26).glyph, U'Z');
  EXPECT_EQ(vt.At(89, 26).fg, VtModel::Rgb(255, 85, 85));
  // One move, one colour change, one glyph, the cursor back.
  EXPECT_LT(out.size(), 60u) << out;
}

TEST_F(TerminalScreenTest, BlinkingCharactersHideInTheOffPhase) {
  console::ClrScr();
  Put(0, 0, 'B', 0x8E);
  Frame f = Render();
  TerminalScreen screen(ColourDepth::kTrue);
  screen.Resize(80, 25);
  std::string out;
  f.blink_on = true;
  screen.Draw(f, out);
  f.blink_on = false;
  screen.Draw(f, out);
  VtModel vt(80, 25);
  vt.Feed(out);
  EXPECT_EQ(vt.At(0, 0).glyph, U' ');
  EXPECT_EQ(vt.At(0, 0).bg, VtModel::Rgb(0, 0, 0));
}

TEST_F(TerminalScreenTest, ATooSmallTerminalGetsAMessageUntilItGrows) {
  console::ClrScr();
  console::Write("program text");
  TerminalScreen screen(ColourDepth::k256);
  screen.Resize(60, 20);
  std::string out;
  screen.Draw(Render(), out);
  VtModel small(60, 20);
  small.Feed(out);
  std::string all;
  for (int y = 0; y < 20; ++y) all += small.Row(y);
  EXPECT_NE(all.find("60 x 20"), std::string::npos) << all;
  EXPECT_NE(all.find("80 x 24"), std::string::npos) << all;
  EXPECT_EQ(all.find("program text"), std::string::npos);
  EXPECT_FALSE(small.cursor_visible);

  screen.Resize(80, 25);
  out.clear();
  screen.Draw(Render(), out);
  VtModel vt(80, 25);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0, 0, 12), "program text");
  EXPECT_EQ(vt.Row(12), std::string(80, ' '));
}

// An 80 x 24 terminal shows 24 of the 25 rows: the cursor's row when the
// cursor is shown, else whichever of the first and last rows changed later.
TEST_F(TerminalScreenTest, EightyByTwentyFourFollowsTheCursorAndTheLatestRows) {
  TerminalScreen screen(ColourDepth::kTrue);
  screen.Resize(80, 24);
  VtModel vt(80, 24);
  auto draw = [&](bool cursor, int cursor_row) {
    Frame f = Render();
    f.cursor_shown = cursor;
    f.cursor_row = cursor_row;
    f.cursor_column = 0;
    std::string out;
    screen.Draw(f, out);
    vt.Feed(out);
  };
  console::ClrScr();
  for (int y = 1; y <= 25; ++y) {
    console::GotoXY(1, y);
    console::Write("row " + std::to_string(y));
  }
  draw(false, 0);
  EXPECT_EQ(vt.Row(0, 0, 5), "row 1") << "first sight: the top";
  draw(true, 24);
  EXPECT_EQ(vt.Row(23, 0, 6), "row 25");
  EXPECT_EQ(vt.Row(0, 0, 5), "row 2");
  EXPECT_EQ(vt.y, 23);
  draw(true, 0);
  EXPECT_EQ(vt.Row(0, 0, 5), "row 1");
  EXPECT_EQ(vt.y, 0);
  // Cursor off: the last row written pulls the view down, the first back up.
  console::GotoXY(1, 25);
  console::Write("tick 1");
  draw(false, 0);
  EXPECT_EQ(vt.Row(23, 0, 6), "tick 1");
  draw(false, 0);
  EXPECT_EQ(vt.Row(23, 0, 6), "tick 1") << "nothing changed: the view stays";
  console::GotoXY(1, 1);
  console::Write("head");
  draw(false, 0);
  EXPECT_EQ(vt.Row(0, 0, 4), "head");
  EXPECT_EQ(vt.Row(23, 0, 6), "row 24");
}

// A terminal that claims an absurd size is drawn in a part it can hold.
TEST_F(TerminalScreenTest, AHugeTerminalIsDrawnInAPartOfIt) {
  console::ClrScr();
  console::Write("corner");
  TerminalScreen screen(ColourDepth::k256);
  screen.Resize(65535, 65535);
  std::string out;
  screen.Draw(Render(), out);
  const int x0 = (TerminalScreen::kMaxColumns - 80) / 2, y0 = (TerminalScreen::kMaxRows - 25) / 2;
  char at[32];
  std::snprintf(at, sizeof at, "\x1b[%d;%dH", y0 + 1, x0 + 1);
  EXPECT_NE(out.find(at), std::string::npos);
  EXPECT_LT(out.size(), 8u << 20);
}

// The octant glyphs against their Unicode names: BLOCK OCTANT-<parts> from
// U+1CD00 in order (the parts numbered row by row, 1 2 / 3 4 / 5 6 / 7 8),
// and the older characters that draw the other 26 patterns.
TEST(OctantGlyphTest, EachPatternIsTheCharacterNamedForIt) {
  auto parts_of = [](std::string_view digits) {
    int parts = 0;
    for (char d : digits) parts |= 1 << (d - '1');
    return parts;
  };
  const std::string octants =
      "3 23 123 4 14 124 34 134 234 5 15 25 125 135 235 1235 45 145 245 1245 345 1345 2345 "
      "12345 6 16 26 126 36 136 236 1236 146 246 1246 346 1346 2346 12346 56 156 256 1256 356 "
      "1356 2356 12356 456 1456 2456 12456 3456 13456 23456 17 27 127 37 137 237 1237 47 147 "
      "247 1247 347 1347 2347 12347 157 257 1257 357 2357 12357 457 1457 12457 3457 13457 "
      "23457 67 167 267 1267 367 1367 2367 12367 467 1467 2467 12467 3467 13467 23467 123467 "
      "567 1567 2567 12567 3567 13567 23567 123567 4567 14567 24567 124567 34567 134567 234567 "
      "1234567 18 28 128 38 138 238 1238 48 148 248 1248 348 1348 2348 12348 58 158 258 1258 "
      "358 1358 2358 12358 458 1458 2458 12458 3458 13458 23458 123458 168 268 1268 368 2368 "
      "12368 468 1468 12468 3468 13468 23468 568 1568 2568 12568 3568 13568 23568 123568 4568 "
      "14568 24568 124568 34568 134568 234568 1234568 178 278 1278 378 1378 2378 12378 478 "
      "1478 2478 12478 3478 13478 23478 123478 578 1578 2578 12578 3578 13578 23578 123578 "
      "4578 14578 24578 124578 34578 134578 234578 1234578 678 1678 2678 12678 3678 13678 "
      "23678 123678 4678 14678 24678 124678 34678 134678 234678 1234678 15678 25678 125678 "
      "35678 235678 1235678 45678 145678 1245678 1345678 2345678 ";
  std::vector<bool> named(256);
  char32_t glyph = 0x1CD00;
  size_t at = 0;
  while (at < octants.size()) {
    size_t end = octants.find(' ', at);
    std::string digits = octants.substr(at, end - at);
    at = end + 1;
    int parts = parts_of(digits);
    EXPECT_EQ(OctantGlyph(parts), glyph) << "BLOCK OCTANT-" << digits;
    int rows = 0;
    EXPECT_EQ(BlockParts(glyph, rows), parts) << "BLOCK OCTANT-" << digits;
    EXPECT_EQ(rows, 4);
    named[parts] = true;
    ++glyph;
  }
  EXPECT_EQ(glyph, 0x1CDE6u);  // the last, U+1CDE5
  struct Older {
    char32_t glyph;
    const char* name;
    const char* parts;
  };
  const Older older[] = {
      {U' ', "SPACE", ""},
      {0x1CEA8, "LEFT HALF UPPER ONE QUARTER BLOCK", "1"},
      {0x1CEAB, "RIGHT HALF UPPER ONE QUARTER BLOCK", "2"},
      {0x1FB82, "UPPER ONE QUARTER BLOCK", "12"},
      {0x2598, "QUADRANT UPPER LEFT", "13"},
      {0x259D, "QUADRANT UPPER RIGHT", "24"},
      {0x2580, "UPPER HALF BLOCK", "1234"},
      {0x1FBE6, "MIDDLE LEFT ONE QUARTER BLOCK", "35"},
      {0x1FBE7, "MIDDLE RIGHT ONE QUARTER BLOCK", "46"},
      {0x1FB85, "UPPER THREE QUARTERS BLOCK", "123456"},
      {0x1CEA3, "LEFT HALF LOWER ONE QUARTER BLOCK", "7"},
      {0x2596, "QUADRANT LOWER LEFT", "57"},
      {0x258C, "LEFT HALF BLOCK", "1357"},
      {0x259E, "QUADRANT UPPER RIGHT AND LOWER LEFT", "2457"},
      {0x259B, "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER LEFT", "123457"},
      {0x1CEA0, "RIGHT HALF LOWER ONE QUARTER BLOCK", "8"},
      {0x2597, "QUADRANT LOWER RIGHT", "68"},
      {0x259A, "QUADRANT UPPER LEFT AND LOWER RIGHT", "1368"},
      {0x2590, "RIGHT HALF BLOCK", "2468"},
      {0x259C, "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER RIGHT", "123468"},
      {0x2582, "LOWER ONE QUARTER BLOCK", "78"},
      {0x2584, "LOWER HALF BLOCK", "5678"},
      {0x2599, "QUADRANT UPPER LEFT AND LOWER LEFT AND LOWER RIGHT", "135678"},
      {0x259F, "QUADRANT UPPER RIGHT AND LOWER LEFT AND LOWER RIGHT", "245678"},
      {0x2586, "LOWER THREE QUARTERS BLOCK", "345678"},
      {0x2588, "FULL BLOCK", "12345678"},
  };
  for (const Older& o : older) {
    int parts = parts_of(o.parts);
    EXPECT_EQ(OctantGlyph(parts), o.glyph) << o.name;
    int rows = 0;
    EXPECT_EQ(BlockParts(o.glyph, rows), parts) << o.name;
    EXPECT_FALSE(named[parts]) << o.name;
    named[parts] = true;
  }
  EXPECT_EQ(std::count(named.begin(), named.end(), true), 256);
}

// Fine detail at 100 x 30 (the picture 92 x 29 cells): drawn in sextants or
// octants and read back from the terminal, the picture is nearer the frame
// than in half blocks, octants nearest.
TEST_F(TerminalScreenTest, FinerCellsShowFineDetailBetter) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  // Letter-sized detail (the questionnaire's zoomed letters): 16 x 16 tiles
  // of vertical and horizontal strokes, six pixels thick, white on blue.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool vertical = ((x / 16) + (y / 16)) % 2 == 0;
      bool lit = vertical ? (x % 16) < 6 : (y % 16) < 6;
      fb[y * 320 + x] = lit ? 15 : 1;
    }
  }
  Frame f = Render();
  // The mean error (of 255, over the channels) of the picture as the
  // terminal shows it, each frame pixel against the part of the cell over
  // it.
  auto error = [&](Pictures pictures) {
    TerminalScreen screen(ColourDepth::kTrue);
    screen.Resize(100, 30);
    screen.SetPictures(pictures, 0, 0);
    std::string out;
    screen.Draw(f, out);
    VtModel vt(100, 30);
    vt.Feed(out);
    int x0, y0, w, h;
    screen.PictureArea(f, x0, y0, w, h);
    EXPECT_EQ(w, 92);
    EXPECT_EQ(h, 29);
    const int h_px = 58;  // the half blocks' pixel rows
    double sum = 0;
    int other_glyphs = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Where the pixel falls: a cell and the twelfth of it down.
        int sx = x * 2 * w / 320, sy = y * 6 * h_px / 200;
        const VtModel::Cell& cell = vt.At(x0 + sx / 2, y0 + sy / 12);
        int rows = 0;
        int parts = BlockParts(cell.glyph, rows);
        if (parts < 0) {
          ++other_glyphs;
          continue;
        }
        bool fore = (parts >> ((sy % 12) * rows / 12 * 2 + sx % 2)) & 1;
        int64_t rgb = fore ? cell.fg : cell.bg;
        const uint8_t* want = &f.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        for (int c = 0; c < 3; ++c) {
          int got = static_cast<int>((rgb >> (16 - 8 * c)) & 255);
          sum += std::abs(got - want[c]);
        }
      }
    }
    EXPECT_EQ(other_glyphs, 0);
    return sum / (320.0 * 200 * 3);
  };
  double blocks = error(Pictures::kBlocks), sextants = error(Pictures::kSextants),
         octants = error(Pictures::kOctants);
  EXPECT_LT(sextants, blocks * 0.8) << "half blocks " << blocks << ", sextants " << sextants;
  EXPECT_LT(octants, sextants * 0.93) << "sextants " << sextants << ", octants " << octants;
  EXPECT_LT(octants, 18) << octants;
}

// A change to part of the picture is drawn as a change to the cells over
// it: the terminal ends up as a fresh drawing of the new frame shows it,
// for a fraction of the bytes, in each way of drawing in cells.
TEST_F(TerminalScreenTest, APictureChangeRedrawsOnlyTheCellsOverIt) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>((i % 320) / 20 + (i / 320) / 25 * 16);
  Frame before = Render();
  for (int y = 90; y < 97; ++y) {
    for (int x = 150; x < 163; ++x) fb[y * 320 + x] = 15;
  }
  Frame after = Render();
  for (Pictures pictures : {Pictures::kBlocks, Pictures::kSextants, Pictures::kOctants}) {
    TerminalScreen changed(ColourDepth::k256), fresh(ColourDepth::k256);
    VtModel vt_changed(100, 30), vt_fresh(100, 30);
    for (TerminalScreen* screen : {&changed, &fresh}) {
      screen->Resize(100, 30);
      screen->SetPictures(pictures, 0, 0);
    }
    std::string out;
    changed.Draw(before, out);
    vt_changed.Feed(out);
    size_t whole = out.size();
    out.clear();
    changed.Draw(after, out);
    vt_changed.Feed(out);
    EXPECT_LT(out.size() * 20, whole) << static_cast<int>(pictures);
    out.clear();
    fresh.Draw(after, out);
    vt_fresh.Feed(out);
    int differ = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 100; ++x) {
        const VtModel::Cell &a = vt_changed.At(x, y), &b = vt_fresh.At(x, y);
        differ += a.glyph != b.glyph || a.bg != b.bg || (a.glyph != U' ' && a.fg != b.fg);
      }
    }
    EXPECT_EQ(differ, 0) << static_cast<int>(pictures);
  }
}

// Text the BIOS put on the mode 13h screen, in a terminal too small for
// its glyphs' dots, shows as its characters where the glyphs were, in their
// colours; at a size where the cells show the dots, as the dots.
TEST_F(TerminalScreenTest, TeletypeTextInMode13hReadsAsText) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>(32 + (i / 320) % 8);  // a backdrop
  console::Write("Runtime error 101");  // on the teletype's grid, grey on black
  for (int x = 0; x < 320; ++x) fb[150 * 320 + x] = 15;  // a line below
  Frame f = Render();
  struct Case {
    int columns, rows;
    Pictures pictures;
    bool text;
  };
  for (const Case& c : {Case{100, 30, Pictures::kBlocks, true}, Case{100, 30, Pictures::kOctants, true},
                        Case{80, 25, Pictures::kSextants, true},
                        Case{200, 60, Pictures::kOctants, false}}) {
    TerminalScreen screen(ColourDepth::kTrue);
    screen.Resize(c.columns, c.rows);
    screen.SetPictures(c.pictures, 0, 0);
    std::string out;
    screen.Draw(f, out);
    VtModel vt(c.columns, c.rows);
    vt.Feed(out);
    int x0, y0, w, h;
    screen.PictureArea(f, x0, y0, w, h);
    // The cells over the text's 17 glyphs.
    std::string row = vt.Row(y0, x0, x0 + 17 * 8 * w / 320);
    std::string letters;
    for (char ch : row) {
      if (ch != ' ') letters += ch;
    }
    if (!c.text) {
      EXPECT_EQ(letters.find("Runtime"), std::string::npos) << row;
      continue;
    }
    EXPECT_EQ(letters, "Runtimeerror101") << c.columns << " x " << c.rows << ": " << row;
    // Each letter over its glyph: "R" at the first glyph's middle, the
    // cells between letters blank.
    EXPECT_EQ(row.find('R'), static_cast<size_t>(4 * w / 320)) << row;
    const VtModel::Cell& r = vt.At(x0 + 4 * w / 320, y0);
    EXPECT_EQ(r.fg, VtModel::Rgb(170, 170, 170));
    EXPECT_EQ(r.bg, VtModel::Rgb(0, 0, 0));
    // The picture around it is drawn as before: the backdrop is not black.
    EXPECT_NE(vt.At(x0 + w / 2, y0 + h / 2).bg, VtModel::Rgb(0, 0, 0));
  }
}

TEST_F(TerminalScreenTest, GraphicsInHalfBlocksScaledToTheTerminal) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) fb[y * 320 + x] = (y % 2) ? 15 : 4;  // white / red rows
  }
  fb[0] = 1;  // one blue pixel top left
  Frame f = Render();
  ASSERT_TRUE(f.graphics);

  // Full size: a cell a pixel across, the upper and lower pixel as its
  // colours.
  TerminalScreen full(ColourDepth::kTrue);
  full.Resize(320, 100);
  std::string out;
  full.Draw(f, out);
  VtModel big(320, 100);
  big.Feed(out);
  EXPECT_EQ(big.At(5, 7).glyph, U'\u2580');
  EXPECT_EQ(big.At(5, 7).fg, VtModel::Rgb(170, 0, 0));
  EXPECT_EQ(big.At(5, 7).bg, VtModel::Rgb(255, 255, 255));
  EXPECT_EQ(big.At(0, 0).fg, VtModel::Rgb(0, 0, 170));

  // In 161 x 51 the picture is 160 x 100 pixels above a row of hint: each
  // cell half averages a 2 x 2 block, a red row and a white one. The spare
  // column is border, black.
  TerminalScreen small(ColourDepth::kTrue);
  small.Resize(161, 51);
  out.clear();
  small.Draw(f, out);
  VtModel vt(161, 51);
  vt.Feed(out);
  // Both halves alike: a blank in the background colour.
  EXPECT_EQ(vt.At(40, 12).glyph, U' ');
  EXPECT_EQ(vt.At(40, 12).bg, VtModel::Rgb(213, 128, 128));
  EXPECT_EQ(vt.At(160, 20).bg, VtModel::Rgb(0, 0, 0));
  EXPECT_NE(vt.Row(50).find("1:1 at 320 x 100"), std::string::npos) << vt.Row(50);
  EXPECT_EQ(vt.At(0, 50).bg, VtModel::Rgb(0, 0, 0));
  EXPECT_FALSE(vt.cursor_visible);
  // Back to text: the screen is cleared and drawn as text again.
  bios::SetVideoMode(3);
  console::Write("text again");
  out.clear();
  small.Draw(Render(), out);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(13, 40, 50), "text again");
  EXPECT_EQ(vt.At(40, 12).glyph, U' ');
  EXPECT_EQ(vt.At(40, 12).bg, VtModel::Rgb(0, 0, 0));
  EXPECT_EQ(vt.Row(50), std::string(161, ' ')) << "the hint goes with the picture";
}

TEST_F(TerminalScreenTest, HalfBlocksAverageTheAreaTheyCoverNotOnePixel) {
  // One-pixel red and white stripes at 3.2 pixels a cell: every cell
  // covers both, so none may show either colour pure (as a dropped-pixel
  // scaling would).
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) fb[y * 320 + x] = (x % 2) ? 15 : 4;
  }
  Frame f = Render();
  TerminalScreen screen(ColourDepth::kTrue);
  screen.Resize(100, 40);
  std::string out;
  screen.Draw(f, out);
  VtModel vt(100, 40);
  vt.Feed(out);
  int pure = 0;
  for (int y = 5; y < 34; ++y) {  // the picture is 100 x 31 cells from row 4
    for (int x = 0; x < 100; ++x) {
      int64_t bg = vt.At(x, y).bg;
      if (bg == VtModel::Rgb(170, 0, 0) || bg == VtModel::Rgb(255, 255, 255)) ++pure;
      int r = static_cast<int>((bg >> 16) & 255);
      EXPECT_GE(r, 195) << x << "," << y;  // at least about a third white
      EXPECT_LE(r, 232) << x << "," << y;
    }
  }
  EXPECT_EQ(pure, 0);
}

// Every printed cell has its own colours, grey on black too, so the text
// reads on a terminal with a light background.
TEST_F(TerminalScreenTest, PrintBackGivesEveryCellItsColours) {
  console::SetTextAttr(0x07);
  console::ClrScr();
  console::Write("plain");
  console::GotoXY(1, 3);
  console::SetTextAttr(0x1E);
  console::Write("boxed");
  std::string out;
  TerminalScreen::PrintBack(Render(), ColourDepth::kTrue, out);
  VtModel vt(80, 25);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0, 0, 6), "plain ");
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(vt.At(x, 0).fg, VtModel::Rgb(170, 170, 170)) << x;
    EXPECT_EQ(vt.At(x, 0).bg, VtModel::Rgb(0, 0, 0)) << x;
  }
  // Past a row's last glyph the terminal's own background: nothing painted.
  EXPECT_EQ(vt.At(5, 0).bg, -1);
  EXPECT_EQ(vt.At(5, 2).bg, -1);
  EXPECT_EQ(vt.At(0, 2).fg, VtModel::Rgb(255, 255, 85));
  EXPECT_EQ(vt.At(0, 2).bg, VtModel::Rgb(0, 0, 170));
  // Three rows, each ended with the colours reset; nothing after "boxed".
  EXPECT_EQ(vt.y, 3);
  EXPECT_EQ(out.substr(out.size() - 11), "boxed\x1b[0m\r\n");
}

TEST(ColourDepth, ChosenFromTheEnvironmentOrTheSetting) {
  struct Case {
    Colours setting;
    const char *colorterm, *term;
    ColourDepth depth;
  };
  const Case cases[] = {
      {Colours::kAsk, "truecolor", "xterm", ColourDepth::kTrue},
      {Colours::kAsk, "24bit", "screen", ColourDepth::kTrue},
      {Colours::kAsk, nullptr, "xterm-direct", ColourDepth::kTrue},
      {Colours::kAsk, nullptr, "tmux-256color", ColourDepth::k256},
      {Colours::kAsk, nullptr, "xterm", ColourDepth::k16},
      {Colours::kAsk, nullptr, nullptr, ColourDepth::k16},
      {Colours::k16, "truecolor", "xterm-256color", ColourDepth::k16},
      {Colours::k256, nullptr, "linux", ColourDepth::k256},
      {Colours::kTrue, nullptr, "linux", ColourDepth::kTrue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourDepth(c.setting, c.colorterm, c.term), c.depth)
        << (c.term ? c.term : "-");
  }
}

TEST(ColourDepth, ReductionsToTheTerminalsPalettes) {
  struct Case {
    uint8_t r, g, b;
    ColourDepth depth;
    bool background;
    const char* sgr;
  };
  const Case cases[] = {
      {255, 255, 85, ColourDepth::kTrue, false, "38;2;255;255;85"},
      {255, 255, 85, ColourDepth::k256, false, "38;5;227"},
      {0, 0, 170, ColourDepth::k256, true, "48;5;19"},
      {128, 128, 128, ColourDepth::k256, false, "38;5;244"},  // grey ramp
      {255, 255, 85, ColourDepth::k16, false, "93"},          // bright yellow
      {0, 0, 170, ColourDepth::k16, true, "44"},              // blue
      {170, 85, 0, ColourDepth::k16, false, "33"},            // brown
      {0, 0, 60, ColourDepth::k16, true, "40"},               // a dark blue fades to black
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrColour(c.r, c.g, c.b, c.depth, c.background), c.sgr);
  }
}

}  // namespace
}  // namespace pc::host

namespace pc::host {
namespace {

#ifdef KRL_HAVE_LIBSIXEL
// An independent decoder reads the sixel back: the encoder's image is the
// frame, scaled up, within the percent steps of sixel colours.
TEST_F(TerminalScreenTest, SixelDecodesBackToTheFrame) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) fb[y * 320 + x] = static_cast<uint8_t>((x / 3 + y / 7 * 5) & 255);
  }
  bios::SetDacRegister(77, 63, 1, 32);
  Frame f = Render();
  IndexedImage image;
  IndexColours(f.rgb.data(), f.width, f.height, image);
  struct Case {
    int scale, x, y, width, height;
  };
  for (const Case& c : {Case{1, 0, 0, 320, 200}, Case{2, 60, 26, 301, 97}}) {
    std::string six;
    EncodeSixel(image, c.scale, c.x, c.y, c.width, c.height, six);
    krltest::RgbPicture decoded = krltest::DecodeSixel(six);
    ASSERT_EQ(decoded.width, c.width) << c.scale;
    ASSERT_EQ(decoded.height, c.height) << c.scale;
    const std::string& rgb = decoded.rgb;
    int worst = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        size_t src = (static_cast<size_t>((c.y + y) / c.scale) * 320 + (c.x + x) / c.scale) * 3;
        for (int k = 0; k < 3; ++k) {
          int got = static_cast<uint8_t>(rgb[(static_cast<size_t>(y) * c.width + x) * 3 + k]);
          worst = std::max(worst, std::abs(got - f.rgb[src + k]));
        }
      }
    }
    EXPECT_LE(worst, 2) << "scale " << c.scale;
  }
}
#endif

}  // namespace
}  // namespace pc::host

namespace pc::host {
namespace {

// Kitty: chunks of at most 4096 base64 characters, all but the last marked
// m=1, the keys on the first; the payload inflates back to the pixels.

// A kitty payload's bytes from its base64.
std::string FromBase64(const std::string& base64) {
  std::string packed;
  uint32_t bits = 0;
  int have = 0;
  for (char c : base64) {
    if (c == '=') break;
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    bits = bits << 6 | static_cast<uint32_t>(std::strchr(table, c) - table);
    have += 6;
    if (have >= 8) {
      have -= 8;
      packed += static_cast<char>((bits >> have) & 255);
    }
  }
  return packed;
}

TEST(KittyPicture, ChunksDecodeBackToThePixels) {
  std::vector<uint8_t> rgb(160 * 100 * 3);
  uint32_t seed = 1;
  for (uint8_t& v : rgb) {
    seed = seed * 1103515245 + 12345;
    v = static_cast<uint8_t>(seed >> 24);  // noise: many chunks
  }
  std::string out;
  EncodeKitty(rgb.data(), 160, 100, 20, 7, 2, out);
  std::string base64;
  size_t at = 0;
  int chunks = 0;
  bool last = false;
  while (at < out.size()) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << at;
    size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
    ASSERT_LT(semi, end);
    std::string keys = out.substr(at + 3, semi - at - 3);
    if (chunks == 0) {
      EXPECT_EQ(keys.rfind("a=T,f=24,o=z,", 0), 0u) << keys;
      EXPECT_NE(keys.find("i=2,"), std::string::npos) << keys;
      EXPECT_NE(keys.find("s=160,v=100,c=20,r=7"), std::string::npos) << keys;
    }
    EXPECT_FALSE(last) << "a chunk after the last";
    last = keys.size() >= 3 && keys.compare(keys.size() - 3, 3, "m=0") == 0;
    EXPECT_LE(end - semi - 1, 4096u);
    base64 += out.substr(semi + 1, end - semi - 1);
    at = end + 2;
    ++chunks;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(chunks, 2);
  const std::string packed = FromBase64(base64);
  std::vector<uint8_t> back(rgb.size());
  uLongf size = back.size();
  ASSERT_EQ(uncompress(back.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  EXPECT_EQ(size, rgb.size());
  EXPECT_EQ(back, rgb);
}

// The kitty images in a terminal's input: each one's keys (of its first
// chunk) and its payload inflated (expected to be `size` bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> KittyImages(const std::string& out,
                                                                      size_t size) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  std::string keys, base64;
  for (size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at)) {
    size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
    std::string chunk_keys = out.substr(at + 3, std::min(semi, end) - at - 3);
    at = end + 2;
    if (semi > end) continue;  // a command without a payload (a delete)
    if (base64.empty()) keys = chunk_keys;
    base64 += out.substr(semi + 1, end - semi - 1);
    if (chunk_keys.find("m=1") != std::string::npos) continue;
    const std::string packed = FromBase64(base64);
    std::vector<uint8_t> pixels(size);
    uLongf got = pixels.size();
    EXPECT_EQ(uncompress(pixels.data(), &got, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    pixels.resize(got);
    images.emplace_back(keys, pixels);
    base64.clear();
  }
  return images;
}

// Kitty itself: a change goes as an edit of the image shown, the rectangle
// it covers, not as a new image; elsewhere as a new image.
TEST_F(TerminalScreenTest, KittyGetsTheChangedRectangleAsAnEdit) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>(i % 7);
  Frame before = Render();
  for (int y = 40; y < 52; ++y) {
    for (int x = 100; x < 130; ++x) fb[y * 320 + x] = 14;
  }
  fb[60 * 320 + 200] = 9;
  Frame after = Render();
  for (bool edits : {true, false}) {
    TerminalScreen screen(ColourDepth::kTrue);
    screen.Resize(80, 25);
    screen.SetPictures(Pictures::kKitty, 8, 16);
    screen.SetKittyEdits(edits);
    std::string out;
    screen.Draw(before, out);
    out.clear();
    screen.Draw(after, out);
    auto images = KittyImages(out, 320 * 200 * 3);
    ASSERT_EQ(images.size(), 1u) << edits;
    const std::string& keys = images[0].first;
    if (!edits) {
      EXPECT_EQ(keys.rfind("a=T,", 0), 0u) << keys;
      EXPECT_EQ(images[0].second, after.rgb);
      continue;
    }
    // The change spans columns 100-200 and rows 40-60.
    EXPECT_EQ(keys.rfind("a=f,", 0), 0u) << keys;
    EXPECT_NE(keys.find(",r=1,x=100,y=40,s=101,v=21,"), std::string::npos) << keys;
    const std::vector<uint8_t>& part = images[0].second;
    ASSERT_EQ(part.size(), 101u * 21 * 3);
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 101; ++x) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(part[(y * 101 + x) * 3 + c], after.rgb[((40 + y) * 320 + 100 + x) * 3 + c]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pc::host
