// Keys typed on a host reach the program by the machine's one rule.
#include "pc/machine/host.h"
#include "pc/keyboard.h"
#include "pc/machine/machine.h"
#include "tests/common/machine_fixture.h"

namespace {

using TypedKeysTest = MachineTest;

// One key at a time, each once the program has taken the one before: a
// frame loop that tests once a frame gets the next in a later frame, a read
// that waits gets it at once.
TEST_F(TypedKeysTest, AFrameLoopGetsOneKeyAFrameAReadGetsItAtOnce) {
  Boot();
  for (uint16_t c : {0x1E61, 0x3062, 0x2E63}) pc::TypeKey(c);
  EXPECT_TRUE(pc::keyboard::Waiting());
  EXPECT_EQ(pc::keyboard::Count(), 1);
  EXPECT_EQ(pc::keyboard::Read(), 0x1E61);
  EXPECT_FALSE(pc::keyboard::Waiting()) << "a second key in the frame the first was taken in";
  EXPECT_EQ(pc::keyboard::Read(), 0x3062) << "a read that waits";
  EXPECT_FALSE(pc::keyboard::Waiting());
  pc::Advance(20'000'000);
  EXPECT_TRUE(pc::keyboard::Waiting());
  EXPECT_EQ(pc::keyboard::Read(), 0x2E63);
  EXPECT_TRUE(pc::M().keyboard.typed.empty());
}

// A test that spins for a key (asked again with nothing in between) is
// waiting for it as a read is.
TEST_F(TypedKeysTest, ASpinningTestGetsTheNextKeyAtOnce) {
  Boot();
  pc::TypeKey(0x1E61);
  pc::TypeKey(0x3062);
  EXPECT_EQ(pc::keyboard::Read(), 0x1E61);
  int64_t t = pc::M().now_ns;
  bool got = pc::keyboard::Waiting();
  got = got || pc::keyboard::Waiting();
  EXPECT_TRUE(got);
  EXPECT_EQ(pc::keyboard::Read(), 0x3062);
  EXPECT_LT(pc::M().now_ns - t, 5'000'000);
}

TEST_F(TypedKeysTest, AKeyPastTheBoundBeepsAndIsDropped) {
  Boot();
  for (int i = 0; i < 4096; ++i) pc::TypeKey(0x1E61);
  uint64_t beeps = pc::M().beeps;
  pc::TypeKey(0x3062);
  EXPECT_EQ(pc::M().beeps, beeps + 1);
  EXPECT_EQ(pc::M().keyboard.typed.size(), 4096u);
  EXPECT_EQ(pc::M().keyboard.typed.back(), 0x1E61);
}

// The BIOS buffer itself holds 15 keys; a sixteenth beeps, as the BIOS does.
TEST_F(TypedKeysTest, AFullBiosBufferBeeps) {
  Boot();
  for (int i = 0; i < 15; ++i) pc::keyboard::Push(0x1E61);
  uint64_t beeps = pc::M().beeps;
  pc::keyboard::Push(0x3062);
  EXPECT_EQ(pc::keyboard::Count(), 15);
  EXPECT_EQ(pc::M().beeps, beeps + 1);
}

}  // namespace
