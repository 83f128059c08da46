#include "tests/common/machine_fixture.h"

using TimerTest = MachineTest;

namespace {
int g_hook_calls = 0;
pc::timer::Handler g_previous = nullptr;
void CountingHook() {
  ++g_hook_calls;
  g_previous();
}
}  // namespace

TEST_F(TimerTest, TicksCountFromTheTimeOfDayAndWrapAtMidnight) {
  Boot("", 23 * 3600 + 59 * 60 + 59);
  uint32_t t0 = pc::bios::Ticks();
  EXPECT_NEAR(t0, 0x1800B0 - 18, 2);
  pc::Advance(2'000'000'000);
  uint32_t t1 = pc::bios::Ticks();
  EXPECT_LT(t1, 30u);  // wrapped past midnight
  EXPECT_EQ(pc::PeekB(0x40, 0x70), 1);
}

TEST_F(TimerTest, HookRunsEveryTickAndIsHeldWhileInterruptsAreOff) {
  Boot();
  g_hook_calls = 0;
  g_previous = pc::timer::GetHook();
  pc::timer::SetHook(CountingHook);
  pc::Advance(1'000'000'000);
  EXPECT_NEAR(g_hook_calls, 18, 1);
  pc::Cli();
  int before = g_hook_calls;
  pc::Advance(200'000'000);
  EXPECT_EQ(g_hook_calls, before);
  pc::Sti();
  EXPECT_GE(g_hook_calls, before + 3);
  pc::timer::SetHook(g_previous);
}

TEST_F(TimerTest, SpinningOnTheCountWaitsForTheNextTick) {
  Boot();
  uint32_t start = pc::bios::Ticks();
  int64_t t0 = pc::NowNs();
  while (pc::bios::Ticks() - start < 91) {
  }
  EXPECT_NEAR(static_cast<double>(pc::NowNs() - t0), 91 * 54.9254e6, 60e6);
}
