// The terminal's picture: what the terminal host's drawing puts into a
// terminal (read back through a terminal model), for text and graphics
// frames rendered by a headless machine.
#include "pc/devices/capture.h"
#include "pc/host/terminal/terminal_screen.h"
#include "pc/host/terminal/terminal_pictures.h"
#include "tests/common/picture.h"
#include "tests/common/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>
#include <string>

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

// Fine detail at 100 x 30 (the picture 92 x 29 cells): drawn in sextants and
// read back from the terminal, the picture is nearer the frame than in half
// blocks, and near it in all.
TEST_F(TerminalScreenTest, SextantsShowFineDetailBetterThanHalfBlocks) {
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
  // terminal shows it, each frame pixel against the sample over it.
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
    int wrong_glyphs = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // The sample over the pixel: 2 across a cell, 6 down.
        int sx = x * 2 * w / 320, sy = y * 3 * h_px / 200;
        const VtModel::Cell& cell = vt.At(x0 + sx / 2, y0 + sy / 6);
        int pattern = SextantPattern(cell.glyph);
        bool fore;
        if (pattern == -1) {
          fore = sy % 6 < 3;
        } else if (cell.glyph == U'\u2584') {  // the lower half: colours swapped
          fore = sy % 6 >= 3;
        } else if (pattern >= 0) {
          fore = (pattern >> ((sy % 6) / 2 * 2 + sx % 2)) & 1;
        } else {
          ++wrong_glyphs;
          continue;
        }
        int64_t rgb = fore ? cell.fg : cell.bg;
        if (!fore && pattern == 0) rgb = cell.bg;
        const uint8_t* want = &f.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        for (int c = 0; c < 3; ++c) {
          int got = static_cast<int>((rgb >> (16 - 8 * c)) & 255);
          sum += std::abs(got - want[c]);
        }
      }
    }
    EXPECT_EQ(wrong_glyphs, 0);
    return sum / (320.0 * 200 * 3);
  };
  double blocks = error(Pictures::kBlocks), sextants = error(Pictures::kSextants);
  EXPECT_LT(sextants, blocks * 0.8) << "half blocks " << blocks << ", sextants " << sextants;
  EXPECT_LT(sextants, 32) << sextants;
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
  std::vector<uint8_t> back(rgb.size());
  uLongf size = back.size();
  ASSERT_EQ(uncompress(back.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  EXPECT_EQ(size, rgb.size());
  EXPECT_EQ(back, rgb);
}

}  // namespace
}  // namespace pc::host
