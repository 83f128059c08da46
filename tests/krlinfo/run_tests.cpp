// The whole program run in the test's own machine, to look at what the
// dumps do not show: the cursor, the keyboard buffer, the DAC at the end.
#include <gtest/gtest.h>

#include <vector>

#include "krlinfo/fader.h"
#include "krlinfo/krlinfo.h"
#include "tests/common/machine_fixture.h"

namespace {

// The cursor-off bit of the CRT controller's cursor start register, seen
// from the timer tick all through the run.
std::vector<bool> cursor_off_at_tick;
pc::timer::Handler bios_tick = nullptr;

void SampleCursor() {
  pc::Out(0x3D4, 0x0A);
  cursor_off_at_tick.push_back(pc::In(0x3D5) & 0x20);
  bios_tick();
}

class KrlinfoRun : public MachineTest {
 protected:
  // Runs the program to its end; returns its exit code.
  int RunMain(const std::string& keys) {
    pc::Settings s;
    s.keys = keys;
    s.time_limit_s = 200;
    Boot(s);
    dos_palette_.resize(768);
    pc::bios::GetDacBlock(0, 256, dos_palette_.data());
    cursor_off_at_tick.clear();
    bios_tick = pc::timer::GetHook();
    pc::timer::SetHook(SampleCursor);
    try {
      krlinfo::Main();
    } catch (const pc::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }
  std::vector<uint8_t> Dac() {
    std::vector<uint8_t> p(768);
    pc::bios::GetDacBlock(0, 256, p.data());
    return p;
  }
  std::vector<uint8_t> dos_palette_;
};

TEST_F(KrlinfoRun, EndsWithTheCursorShownInRow23AndTheKeyStillWaiting) {
  // Typed before the show (thrown away), then one key during headline 1.
  ASSERT_EQ(RunMain("wait:0 \"a\" wait:0 \"b\" wait:3000 \"q\""), 0);
  uint8_t column, row;
  pc::bios::GetCursorPos(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 22);
  pc::Out(0x3D4, 0x0A);
  EXPECT_EQ(pc::In(0x3D5) & 0x20, 0);
  // The cursor was off for the whole show and the ending: about 5.5 s of ticks.
  ASSERT_GT(cursor_off_at_tick.size(), 90u);
  for (size_t i = 0; i < cursor_off_at_tick.size(); ++i) EXPECT_TRUE(cursor_off_at_tick[i]) << i;
  ASSERT_EQ(pc::keyboard::Count(), 1);
  EXPECT_EQ(pc::keyboard::Read() & 0xFF, 'q');
  EXPECT_EQ(Dac(), dos_palette_);
  EXPECT_EQ(std::vector<uint8_t>(krlinfo::CapturedPalette.begin(), krlinfo::CapturedPalette.end()), dos_palette_);
}

TEST_F(KrlinfoRun, AKeyAfterTheLastHeadlineIsReadAndTheKeyboardLeftEmpty) {
  // 79.6 s in: the wait after headline 3. The fade-in then runs its 63 steps.
  ASSERT_EQ(RunMain("wait:79600 \"q\""), 0);
  EXPECT_EQ(pc::keyboard::Count(), 0);
  EXPECT_EQ(Dac(), dos_palette_);
  EXPECT_EQ(std::vector<uint8_t>(krlinfo::FadingPalette.begin(), krlinfo::FadingPalette.end()), dos_palette_);
}

}  // namespace
