#include <cstring>

#include "pc/bios.h"
#include "pc/memory.h"
#include "tests/common/machine_fixture.h"
#include "pc/machine/machine.h"

using ConsoleTest = MachineTest;
using pc::console::GotoXY;
using pc::console::Write;
using pc::console::WhereX;
using pc::console::WhereY;

TEST_F(ConsoleTest, WrapsAfterColumn80AndScrollsBelowRow25) {
  Boot();
  pc::console::SetTextAttr(0x1E);
  pc::console::ClrScr();
  GotoXY(79, 1);
  Write("abc");
  EXPECT_EQ(Row(1, 79, 80), "ab");
  EXPECT_EQ(Char(1, 2), 'c');
  EXPECT_EQ(Attr(1, 2), 0x1E);
  EXPECT_EQ(WhereX(), 2);
  GotoXY(1, 1);
  Write('T');
  GotoXY(80, 25);
  Write("xy");
  // The screen moved up one row: the T is gone under the old row 2, the
  // new row is blank in the current attribute.
  EXPECT_EQ(Char(1, 1), 'c');
  EXPECT_EQ(Char(80, 24), 'x');
  EXPECT_EQ(Char(1, 25), 'y');
  EXPECT_EQ(Attr(40, 25), 0x1E);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorAndPutNothing) {
  Boot();
  pc::console::ClrScr();
  GotoXY(10, 5);
  const uint64_t beeps = pc::M().beeps;
  Write("ab\b");
  EXPECT_EQ(WhereX(), 11);
  Write("\n");
  EXPECT_EQ(WhereY(), 6);
  EXPECT_EQ(WhereX(), 11);
  Write("\r");
  EXPECT_EQ(WhereX(), 1);
  Write('\a');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(pc::M().beeps, beeps + 1);
  EXPECT_EQ(Row(5, 10, 12), "ab ");
  EXPECT_EQ(Row(6, 1, 3), "   ");
  GotoXY(1, 6);
  Write("\b");
  EXPECT_EQ(WhereX(), 1);  // no further left than column 1
}

TEST_F(ConsoleTest, ColoursChangeOnlyTheirBits) {
  Boot();
  pc::console::SetTextAttr(0x9C);  // blinking light red on blue
  pc::console::TextColor(2);
  EXPECT_EQ(pc::console::TextAttr(), 0x12);
  pc::console::TextBackground(6);
  EXPECT_EQ(pc::console::TextAttr(), 0x62);
}

TEST_F(ConsoleTest, TeletypeKeepsTheCellsAttribute) {
  Boot();
  pc::TextBuffer()[1] = 0x4F;
  pc::bios::SetCursorPos(0, 0);
  pc::bios::Teletype('Q');
  EXPECT_EQ(Char(1, 1), 'Q');
  EXPECT_EQ(Attr(1, 1), 0x4F);
}

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysAsZeroThenScanCode) {
  Boot("Up \"a\" F1");
  EXPECT_EQ(pc::console::ReadKey(), 0);
  EXPECT_EQ(pc::console::ReadKey(), 0x48);
  EXPECT_EQ(pc::console::ReadKey(), 'a');
  EXPECT_EQ(pc::console::ReadKey(), 0);
  EXPECT_EQ(pc::console::ReadKey(), 0x3B);
  EXPECT_THROW(pc::console::ReadKey(), pc::ProgramEnd);  // script exhausted
}

TEST_F(ConsoleTest, DelayPassesMachineTime) {
  Boot();
  int64_t t0 = pc::NowNs();
  pc::console::Delay(3000);
  int64_t t1 = pc::NowNs();
  EXPECT_GE(t1 - t0, 3'000'000'000);
  EXPECT_LT(t1 - t0, 3'001'000'000);
}

struct LineInputCase {
  const char* name;
  const char* keys;
  int max_length;
  const char* expect;
  uint64_t beeps = 0;  // refused keys
};

class LineInputTest : public MachineTest, public ::testing::WithParamInterface<LineInputCase> {};

TEST_P(LineInputTest, TakesKeysUpToTheLimit) {
  const LineInputCase& c = GetParam();
  Boot(c.keys);
  pc::console::ClrScr();
  GotoXY(5, 3);
  uint8_t buffer[260] = {};
  buffer[0] = static_cast<uint8_t>(c.max_length + 1);
  const uint64_t beeps = pc::M().beeps;
  pc::dos::BufferedInput(buffer);
  EXPECT_EQ(pc::M().beeps - beeps, c.beeps);
  std::string got(reinterpret_cast<char*>(buffer + 2), buffer[1]);
  EXPECT_EQ(got, c.expect);
  EXPECT_EQ(buffer[2 + buffer[1]], 0x0D);
  // Enter echoes a carriage return only: back to column 1 of the row.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(Row(3, 5, 4 + static_cast<int>(got.size())), got);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineInputTest,
    ::testing::Values(LineInputCase{"EmptyLine", "Enter", 18, ""},
                      LineInputCase{"StopsAtTheLimit", "\"abcdefghijklmnopqrs\" Enter", 18,
                                    "abcdefghijklmnopqr", 1},
                      LineInputCase{"BackspaceErases", "\"abc\" Backspace \"d\" Enter", 10, "abd"},
                      LineInputCase{"BackspaceAtTheStart", "Backspace \"x\" Enter", 10, "x"},
                      LineInputCase{"ControlBytesKept", "\"a\\x01\\x7Fb\" Enter", 10,
                                    "a\x01\x7F" "b"}),
    [](const ::testing::TestParamInfo<LineInputCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, LineInputBeepsAtTheLimit) {
  Boot("\"abcd\" Enter");
  uint8_t buffer[8] = {3};
  const uint64_t beeps = pc::M().beeps;
  pc::dos::BufferedInput(buffer);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(pc::M().beeps - beeps, 2u);  // "c" and "d" refused
}

// The BIOS teletype in mode 13h draws 8 x 8 cells into the frame buffer,
// 40 to a row, and scrolls the picture up a cell row below the last.
TEST_F(ConsoleTest, TheTeletypeDrawsIntoTheGraphicsScreen) {
  Boot();
  pc::bios::SetVideoMode(0x13);
  uint8_t* fb = pc::FrameBuffer();
  std::memset(fb, 1, 64000);
  auto cell_is = [&](int col, int row, uint8_t colour) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (fb[(row * 8 + y) * 320 + col * 8 + x] != colour) return false;
      }
    }
    return true;
  };
  pc::bios::Teletype(0xDB);  // the full block: the whole cell in light grey
  EXPECT_TRUE(cell_is(0, 0, 7));
  EXPECT_TRUE(cell_is(1, 0, 1));
  pc::bios::Teletype(' ');  // a blank: the cell in colour 0
  EXPECT_TRUE(cell_is(1, 0, 0));
  for (int i = 2; i < 40; ++i) pc::bios::Teletype('.');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  GotoXY(1, 25);
  pc::bios::Teletype('\n');
  EXPECT_TRUE(cell_is(0, 0, 1));    // the row that held the block went up and out
  EXPECT_TRUE(cell_is(0, 24, 0));   // a new row of colour 0
  EXPECT_TRUE(cell_is(0, 23, 1));
  EXPECT_EQ(Char(1, 1), ' ');       // nothing went into the text buffer
}
