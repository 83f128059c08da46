// The INT 33h driver as the programs call it: reset, ranges, position, and
// the vector that tells whether a driver is there.
#include <gtest/gtest.h>

#include "tests/common/machine_fixture.h"
#include "pc/bios.h"
#include "pc/memory.h"
#include "pc/machine/host.h"

namespace {

class MouseTest : public MachineTest {
 protected:
  static pc::Regs Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::Intr(0x33, r);
    return r;
  }
  void BootMouse(bool present) {
    pc::Settings s;
    s.mouse = present;
    Boot(s);
  }
};

TEST_F(MouseTest, ResetGivesTheDriversDefaultRangeOf640By200) {
  BootMouse(true);
  int min_x, max_x, min_y, max_y;
  pc::mouse::Range(min_x, max_x, min_y, max_y);  // as loaded, before any reset
  EXPECT_EQ(max_x, 639);
  EXPECT_EQ(max_y, 199);
  pc::Regs r = Call(0x0000);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  pc::mouse::Range(min_x, max_x, min_y, max_y);
  EXPECT_EQ(min_x, 0);
  EXPECT_EQ(max_x, 639);
  EXPECT_EQ(min_y, 0);
  EXPECT_EQ(max_y, 199);
  // A position past the range is held at its last point, not one beyond.
  Call(0x0004, 2000, 2000);
  r = Call(0x0003);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 199);
}

TEST_F(MouseTest, RangesTakeEitherOrderAndClampThePointer) {
  BootMouse(true);
  Call(0x0000);
  Call(0x0007, 300, 20);  // min and max given the wrong way round
  Call(0x0008, 10, 50);
  pc::mouse::MoveTo(5, 400);
  pc::Regs r = Call(0x0003);
  EXPECT_EQ(r.cx, 20);
  EXPECT_EQ(r.dx, 50);
  pc::mouse::MoveTo(1000, 0);
  pc::mouse::SetButtons(1);
  r = Call(0x0003);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 300);
  EXPECT_EQ(r.dx, 10);
}

TEST_F(MouseTest, WithoutADriverTheVectorPointsAtAnIretAndNothingAnswers) {
  BootMouse(false);
  const uint16_t ofs = pc::PeekW(0, 0x33 * 4);
  const uint16_t seg = pc::PeekW(0, 0x33 * 4 + 2);
  EXPECT_EQ(pc::PeekB(seg, ofs), 0xCF);
  pc::Regs r = Call(0x0000);
  EXPECT_EQ(r.ax, 0x0000);
  EXPECT_EQ(r.bx, 0);
}

TEST_F(MouseTest, WithADriverTheVectorPointsAtDriverCode) {
  BootMouse(true);
  const uint16_t ofs = pc::PeekW(0, 0x33 * 4);
  const uint16_t seg = pc::PeekW(0, 0x33 * 4 + 2);
  EXPECT_NE(seg | ofs, 0);
  EXPECT_NE(pc::PeekB(seg, ofs), 0xCF);
}

}  // namespace
