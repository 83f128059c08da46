// The text screen unit on a headless machine: pipe codes, the slide-in
// text, the wipe, palette levels and fades, the bounded line input.
#include <string>
#include <vector>

#include "tests/common/machine_fixture.h"
#include "pc/devices/capture.h"
#include "pc/machine/machine.h"
#include "pc/video/render.h"
#include "reqgen/screenkit.h"

namespace {

using pc::console::GotoXY;
using ScreenkitTest = MachineTest;

constexpr int64_t kMs = 1'000'000;

struct PipeCase {
  const char* input;
  uint8_t start_attr;
  std::string shown;           // the characters that reach the screen
  std::vector<uint8_t> attrs;  // their attributes
  uint8_t end_attr;
};

TEST_F(ScreenkitTest, WritePipeAppliesColourCodesAndSwallowsBadOnes) {
  Boot();
  const PipeCase cases[] = {
      {"|04red|15white", 0x1E, "redwhite", {0x14, 0x14, 0x14, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}, 0x1F},
      {"|16|15x", 0x1E, "x", {0x0F}, 0x0F},
      {"|23x", 0x1E, "x", {0x7E}, 0x7E},
      {"|00x", 0x1E, "x", {0x1E}, 0x1E},
      {"|24x", 0x1E, "x", {0x1E}, 0x1E},
      {"|-3x", 0x1E, "x", {0x1E}, 0x1E},
      {"a|9bd", 0x1E, "ad", {0x1E, 0x1E}, 0x1E},  // "9b" is no number
      {"a|7xb", 0x1E, "ab", {0x1E, 0x1E}, 0x1E},
      {"ab|", 0x1E, "ab", {0x1E, 0x1E}, 0x1E},
      {"ab|3", 0x1E, "ab", {0x1E, 0x1E}, 0x13},  // one last character is a code
      {"| 3x", 0x1E, "x", {0x13}, 0x13},
      {"|+3x", 0x1E, "x", {0x13}, 0x13},
      {"|$Ax", 0x1E, "x", {0x1A}, 0x1A},
      {"|$17x", 0x1E, "7x", {0x11, 0x11}, 0x11},  // only two characters are read
      {"|04r", 0x9E, "r", {0x14}, 0x14},          // a foreground ends the blink
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.input);
    pc::console::SetTextAttr(0x07);
    pc::console::ClrScr();
    pc::console::SetTextAttr(c.start_attr);
    reqgen::WritePipe(c.input);
    EXPECT_EQ(Row(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
    for (size_t i = 0; i < c.attrs.size(); ++i) EXPECT_EQ(Attr(static_cast<int>(i) + 1, 1), c.attrs[i]) << i;
    EXPECT_EQ(pc::console::TextAttr(), c.end_attr);
    EXPECT_EQ(pc::console::WhereX(), static_cast<int>(c.shown.size()) + 1);
  }
}

TEST_F(ScreenkitTest, SlideInTextComesToRestEndingInColumn79) {
  Boot();
  pc::console::ClrScr();
  GotoXY(5, 5);
  reqgen::SlideInText("");
  EXPECT_EQ(pc::console::WhereX(), 5);  // nothing happens

  const std::string s = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 52
  pc::console::SetTextAttr(0x0B);
  const int64_t t0 = pc::NowNs();
  reqgen::SlideInText(s);
  const int64_t elapsed = pc::NowNs() - t0;
  EXPECT_EQ(Row(23, 29, 79), s.substr(0, 51));
  EXPECT_EQ(Char(80, 23), 'a');  // left from the first step; the last character never shows
  EXPECT_EQ(Row(23, 1, 28), std::string(28, ' '));
  EXPECT_EQ(Attr(29, 23), 0x0B);
  EXPECT_EQ(Row(22) + Row(24), std::string(160, ' '));
  // A millisecond after every character written: 1 + 1 + 2 + ... + 51.
  EXPECT_GE(elapsed, 1327 * kMs);
  EXPECT_LT(elapsed, 1340 * kMs);
}

TEST_F(ScreenkitTest, WipeScreenSlidesEverythingOutButColumn80OfRow1) {
  Boot();
  uint8_t* text = pc::TextBuffer();
  for (int i = 0; i < 2000; ++i) {
    text[i * 2] = static_cast<uint8_t>('a' + i % 26);
    text[i * 2 + 1] = 0x1E;
  }
  text[79 * 2] = 'X';
  pc::console::SetTextAttr(0x4E);
  const int64_t t0 = pc::NowNs();
  reqgen::WipeScreen();
  const int64_t elapsed = pc::NowNs() - t0;
  for (int y = 1; y <= 25; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Row(y, 1, 79), std::string(79, ' '));
    EXPECT_EQ(Char(80, y), 'X');
    EXPECT_EQ(Attr(1, y), 0x0E);  // background black, foreground kept
  }
  EXPECT_EQ(pc::console::TextAttr(), 0x0E);
  pc::Frame frame;
  pc::RenderFrame(frame);
  EXPECT_FALSE(frame.cursor_shown);
  // One row a displayed frame: 25 starts of a vertical retrace.
  const double frame_ns = 1e9 / 70.086;
  EXPECT_GT(elapsed, 24 * frame_ns);
  EXPECT_LE(elapsed, 25 * frame_ns + kMs);
}

TEST_F(ScreenkitTest, PaletteLevelsScaleTheSavedCopy) {
  Boot();
  reqgen::SetDacColour(5, 63, 1, 32);
  reqgen::SetDacColour(200, 10, 20, 30);
  reqgen::SavePalette();
  auto dac = [](uint8_t index) {
    uint8_t r = 0, g = 0, b = 0;
    reqgen::GetDacColour(index, r, g, b);
    return std::vector<int>{r, g, b};
  };
  reqgen::SetPaletteLevel(31);
  EXPECT_EQ(dac(5), (std::vector<int>{31, 0, 15}));
  EXPECT_EQ(dac(200), (std::vector<int>{4, 9, 14}));

  int64_t t0 = pc::NowNs();
  reqgen::FadeOut(4);
  EXPECT_GE(pc::NowNs() - t0, 256 * kMs);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(dac(static_cast<uint8_t>(i)), (std::vector<int>{0, 0, 0})) << i;

  t0 = pc::NowNs();
  reqgen::FadeIn(4);
  EXPECT_GE(pc::NowNs() - t0, 256 * kMs);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* saved = &reqgen::SavedPalette[i * 3];
    EXPECT_EQ(dac(static_cast<uint8_t>(i)), (std::vector<int>{saved[0], saved[1], saved[2]})) << i;
  }
  EXPECT_EQ(dac(5), (std::vector<int>{63, 1, 32}));
}

struct LineCase {
  std::string keys;
  uint8_t max_length;
  std::string expect;
  uint64_t beeps;
};

TEST_F(ScreenkitTest, ReadLineStopsAtItsLimitAndKeepsBytesAsTyped) {
  const std::string long_line(254, 'q');
  const LineCase cases[] = {
      {"Enter", 18, "", 0},
      {"\"abcdefghijklmnopqrs\" Enter", 18, "abcdefghijklmnopqr", 1},
      {"\"ab\" Enter", 1, "a", 1},
      {"\"" + long_line + "qq\" Enter", 254, long_line, 2},
      {"\"z|d\\xFB\\x81\\x01\" Enter", 18, "z|d\xFB\x81\x01", 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.expect);
    Boot(c.keys);
    pc::console::ClrScr();
    GotoXY(41, 12);
    pc::console::Write(']');
    GotoXY(23, 12);
    const uint64_t beeps = pc::M().beeps;
    std::string s = "old";
    reqgen::ReadLine(s, c.max_length);
    EXPECT_EQ(s, c.expect);
    EXPECT_EQ(pc::M().beeps - beeps, c.beeps);
    if (c.max_length == 18) {
      EXPECT_EQ(Row(12, 23, 41), c.expect + std::string(18 - c.expect.size(), ' ') + "]");
    }
    EXPECT_EQ(pc::console::WhereX(), 1);  // Enter echoes a carriage return only
    if (c.max_length <= 18) {
      EXPECT_EQ(pc::console::WhereY(), 12);
    }
    pc::Shutdown();
    booted_ = false;
  }
}

}  // namespace
