// The palette fader and the cursor switch on a headless machine: how many
// steps each fade takes (told by machine time, each step waits its delay),
// where the DAC ends, and the cursor start register's bits.
#include <gtest/gtest.h>

#include <algorithm>

#include "krlinfo/cursor.h"
#include "krlinfo/fader.h"
#include "pc/machine/host.h"
#include "tests/common/machine_fixture.h"

namespace {

using krlinfo::Palette;

// Long enough that a step's 256-register DAC upload (under a millisecond)
// never adds up to another step over 63 steps.
constexpr uint16_t kStepMs = 100;
constexpr int64_t kStepNs = int64_t{kStepMs} * 1'000'000;

Palette Dac() {
  Palette p;
  pc::bios::GetDacBlock(0, 256, p.data());
  return p;
}

void SetDac(const Palette& p) { pc::bios::SetDacBlock(0, 256, p.data()); }

// Runs `fade` and tells how many step delays it waited.
template <typename Fade>
int64_t StepsOf(Fade fade) {
  int64_t start = pc::NowNs();
  fade();
  return (pc::NowNs() - start) / kStepNs;
}

struct PaletteCase {
  const char* name;
  Palette palette;
  int64_t steps;  // the largest component; a black palette still takes one
};

std::vector<PaletteCase> Palettes() {
  Palette white;
  white.fill(63);  // 768 x 63 = 48384: more than 15 bits
  Palette one{};
  one[3 * 200 + 2] = 5;
  Palette ramp{};
  for (int i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(i % 41);
  return {{"white", white, 63}, {"one blue of 5", one, 5}, {"ramp to 40", ramp, 40}, {"black", Palette{}, 1}};
}

class FaderTest : public MachineTest {
 protected:
  void Capture(const Palette& p) {
    Boot();
    SetDac(p);
    krlinfo::FaderCapture();
  }
};

TEST_F(FaderTest, CaptureKeepsThePaletteDosLeft) {
  Boot();
  Palette dos = Dac();
  krlinfo::FaderCapture();
  EXPECT_EQ(krlinfo::CapturedPalette, dos);
  EXPECT_EQ(krlinfo::FadingPalette, dos);
  // The text mode's default set: 16 colours of 21/42 steps, then its ramp.
  EXPECT_EQ(dos[63 * 3], 63);
}

TEST_F(FaderTest, FadeToBlackTakesOneStepPerUnitOfTheLargestComponent) {
  for (const PaletteCase& c : Palettes()) {
    SCOPED_TRACE(c.name);
    Capture(c.palette);
    EXPECT_EQ(StepsOf([] { krlinfo::FadeToBlack(kStepMs); }), c.steps);
    EXPECT_EQ(Dac(), Palette{});
    EXPECT_EQ(krlinfo::FadingPalette, Palette{});
    EXPECT_EQ(krlinfo::CapturedPalette, c.palette);
    pc::Shutdown();
    booted_ = false;
  }
}

TEST_F(FaderTest, FadeToSavedFromBlackEndsOnTheCapturedPalette) {
  for (const PaletteCase& c : Palettes()) {
    SCOPED_TRACE(c.name);
    Capture(c.palette);
    krlinfo::FadeToBlack(0);
    EXPECT_EQ(StepsOf([] { krlinfo::FadeToSaved(kStepMs); }), c.steps);
    EXPECT_EQ(Dac(), c.palette);
    EXPECT_EQ(krlinfo::FadingPalette, c.palette);
    pc::Shutdown();
    booted_ = false;
  }
}

TEST_F(FaderTest, FadeToSavedWithAKeyWaitingMakesOneStepAndLeavesTheKey) {
  Palette p = Palettes()[2].palette;
  Capture(p);
  krlinfo::FadeToBlack(0);
  pc::keyboard::Push(0x3920);
  EXPECT_EQ(StepsOf([] { krlinfo::FadeToSaved(kStepMs); }), 1);
  EXPECT_EQ(Dac(), p);
  // The fading palette stays where the one step left it.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(krlinfo::FadingPalette[i], std::min<int>(p[i], 1)) << i;
  EXPECT_EQ(pc::keyboard::Count(), 1);
}

TEST_F(FaderTest, FadeToSavedStopsAfterTheStepDuringWhichAKeyCame) {
  // The key falls due in the fourth step's wait and is seen after it.
  pc::Settings s;
  s.keys = "wait:350 Space";
  Boot(s);
  Palette white;
  white.fill(63);
  SetDac(white);
  krlinfo::FaderCapture();
  krlinfo::FadingPalette.fill(0);
  EXPECT_EQ(StepsOf([] { krlinfo::FadeToSaved(kStepMs); }), 4);
  EXPECT_EQ(krlinfo::FadingPalette[0], 4);
  EXPECT_EQ(Dac(), white);
  EXPECT_EQ(pc::keyboard::Count(), 1);
}

uint8_t CrtcRegister(uint8_t index) {
  pc::Out(0x3D4, index);
  return pc::In(0x3D5);
}

TEST_F(FaderTest, CursorSwitchTogglesOnlyBitFiveOfCursorStart) {
  Boot();
  // Start registers with other bits set (bit 6 is unused, bit 5 may already
  // be set); the cursor end register must not move.
  for (uint8_t start : {0x0D, 0x06, 0x4E, 0x2D}) {
    pc::Out(0x3D4, 0x0A);
    pc::Out(0x3D5, start);
    uint8_t end = CrtcRegister(0x0B);
    krlinfo::CursorOff();
    EXPECT_EQ(CrtcRegister(0x0A), start | 0x20) << int{start};
    krlinfo::CursorOn();
    EXPECT_EQ(CrtcRegister(0x0A), start & ~0x20) << int{start};
    EXPECT_EQ(CrtcRegister(0x0B), end);
  }
}

}  // namespace
