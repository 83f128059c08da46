// The card's status register and timers in machine time, as a player's
// detection sees them through 388h/389h.
#include "pc/machine/machine.h"
#include "tests/common/machine_fixture.h"

using OplTest = MachineTest;

namespace {

// A register write and a status read at machine time t_ns.
void WriteAt(int64_t t_ns, uint8_t reg, uint8_t value) {
  pc::M().now_ns = t_ns;
  pc::OplWrite(reg, value);
}
uint8_t StatusAt(int64_t t_ns) {
  pc::M().now_ns = t_ns;
  return pc::OplStatus();
}

}  // namespace

TEST_F(OplTest, TimersOverflowInTheirStepsAndKeepTheirFlagsUntilReset) {
  Boot();
  int64_t t = pc::M().now_ns + 1'000'000;
  // The usual detection: stop and mask both, clear the flags, read 0.
  WriteAt(t, 0x04, 0x60);
  WriteAt(t, 0x04, 0x80);
  EXPECT_EQ(StatusAt(t) & 0xE0, 0x00);
  // Timer 1 from FFh overflows after one 80 us step.
  WriteAt(t, 0x02, 0xFF);
  WriteAt(t, 0x04, 0x21);
  EXPECT_EQ(StatusAt(t + 79'999) & 0xE0, 0x00);
  EXPECT_EQ(StatusAt(t + 80'000), 0xC6);
  // The flag stays until RST, and comes back at the next overflow.
  EXPECT_EQ(StatusAt(t + 500'000) & 0xE0, 0xC0);
  WriteAt(t + 500'000, 0x04, 0x80);
  EXPECT_EQ(StatusAt(t + 500'001) & 0xE0, 0x00);
  EXPECT_EQ(StatusAt(t + 560'000) & 0xE0, 0xC0);

  // Timer 2 in 320 us steps: preset F0h overflows after 16 steps.
  t += 1'000'000;
  WriteAt(t, 0x04, 0x60);
  WriteAt(t, 0x04, 0x80);
  WriteAt(t, 0x03, 0xF0);
  WriteAt(t, 0x04, 0x42);  // start timer 2, timer 1 masked
  EXPECT_EQ(StatusAt(t + 16 * 320'000 - 1) & 0xE0, 0x00);
  EXPECT_EQ(StatusAt(t + 16 * 320'000) & 0xE0, 0xA0);
  // A masked timer sets no flag, a stopped one neither.
  WriteAt(t + 6'000'000, 0x04, 0x80);
  WriteAt(t + 6'000'000, 0x04, 0x22);
  EXPECT_EQ(StatusAt(t + 20'000'000) & 0xE0, 0x00);
  WriteAt(t + 20'000'000, 0x04, 0x00);
  WriteAt(t + 20'000'000, 0x04, 0x80);
  EXPECT_EQ(StatusAt(t + 40'000'000) & 0xE0, 0x00);
}

TEST_F(OplTest, NoCardReadsAsAnEmptyBus) {
  pc::Settings s;
  s.sound = false;
  Boot(s);
  EXPECT_EQ(pc::OplStatus(), 0xFF);
}
