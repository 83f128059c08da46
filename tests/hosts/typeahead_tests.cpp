// The real hosts' type-ahead in front of the BIOS buffer.
#include "pc/host/typeahead.h"

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "tests/common/machine_fixture.h"

namespace {

using TypeAheadTest = MachineTest;

// One key at a time: the next goes in once the program has taken the one
// before, at once for a read that waits, else in a later frame.
TEST_F(TypeAheadTest, HandsKeysOverOneAtATime) {
  Boot();
  pc::host::TypeAhead t;
  for (uint16_t c : {0x1E61, 0x3062, 0x2E63}) t.Add(c);
  EXPECT_TRUE(t.Feed());
  EXPECT_FALSE(t.Feed());
  EXPECT_EQ(pc::keyboard::Count(), 1);
  EXPECT_EQ(pc::keyboard::Read(), 0x1E61);
  EXPECT_FALSE(t.Feed()) << "a second key in the frame the first was taken in";
  EXPECT_TRUE(t.Feed(true)) << "a read that waits";
  EXPECT_EQ(pc::keyboard::Read(), 0x3062);
  pc::Advance(20'000'000);
  EXPECT_TRUE(t.Feed());
  EXPECT_EQ(pc::keyboard::Read(), 0x2E63);
  EXPECT_FALSE(t.Feed(true));
}

TEST_F(TypeAheadTest, AKeyPastTheBoundBeepsAndIsDropped) {
  Boot();
  pc::host::TypeAhead t;
  for (size_t i = 0; i < pc::host::TypeAhead::kMaxKeys; ++i) ASSERT_TRUE(t.Add(0x1E61));
  uint64_t beeps = pc::M().beeps;
  EXPECT_FALSE(t.Add(0x3062));
  EXPECT_EQ(pc::M().beeps, beeps + 1);
  EXPECT_EQ(t.size(), pc::host::TypeAhead::kMaxKeys);
}

// The BIOS buffer itself holds 15 keys; a sixteenth beeps, as the BIOS does.
TEST_F(TypeAheadTest, AFullBiosBufferBeeps) {
  Boot();
  for (int i = 0; i < 15; ++i) pc::keyboard::Push(0x1E61);
  uint64_t beeps = pc::M().beeps;
  pc::keyboard::Push(0x3062);
  EXPECT_EQ(pc::keyboard::Count(), 15);
  EXPECT_EQ(pc::M().beeps, beeps + 1);
}

}  // namespace
