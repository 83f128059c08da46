// When pc hands a host a frame: only when the picture changed, again after
// a frame that showed a palette change made during its scan-out, and at the
// blink phases of blinking characters. A host on a virtual clock that
// wants frames records them.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/pc.h"
#include "pc/video/render.h"

namespace {

class FrameRecorder : public pc::host::Host {
 public:
  struct Shown {
    int64_t at_ns;
    uint8_t first_cell;
    bool blink_on;
    bool cursor_on;
    std::vector<uint8_t> first_row;  // RGB of the top scan line
  };
  int64_t HostNs() override { return now_; }
  bool WaitUntil(int64_t t_ns) override {
    if (t_ns > now_) ++waits;
    now_ = std::max(now_, t_ns);
    return false;
  }
  int64_t NextEventNs() override { return std::numeric_limits<int64_t>::max(); }
  void Poll(int64_t now_ns) override {}
  bool WantsFrames() const override { return true; }
  void Present(const pc::Frame& f) override {
    shown.push_back({now_, f.cells[0], f.blink_on, f.cursor_on,
                     std::vector<uint8_t>(f.rgb.begin(), f.rgb.begin() + f.width * 3)});
  }
  std::vector<Shown> shown;
  int waits = 0;  // that moved the clock on

 private:
  int64_t now_ = 0;
};

class Presenting : public testing::Test {
 protected:
  void SetUp() override {
    pc::Settings s;
    s.host = pc::HostKind::kHeadless;
    s.start_time_s = 0;
    machine_ = pc::CreateMachine(s, host_);
    // The start-up's mode set has come and gone.
    pc::console::Delay(50);
    host_.shown.clear();
  }
  void TearDown() override { pc::DestroyMachine(std::move(machine_)); }
  std::unique_ptr<pc::Machine> machine_;

  static void WaitRetrace() {
    while (pc::In(0x3DA) & 8) {
    }
    while (!(pc::In(0x3DA) & 8)) {
    }
  }
  FrameRecorder host_;
};

TEST_F(Presenting, AStaticScreenPolledEveryFrameIsDrawnOnce) {
  pc::bios::SetCursorType(0x2000);
  pc::console::ClrScr();
  pc::console::Write("menu");
  for (int frame = 0; frame < 140; ++frame) {
    WaitRetrace();
    pc::console::KeyPressed();
  }
  EXPECT_EQ(host_.shown.size(), 1u);
  // A change shows in the next frame.
  pc::console::Write("!");
  WaitRetrace();
  WaitRetrace();
  EXPECT_EQ(host_.shown.size(), 2u);
}

// A show that writes a step and then waits (a text revealed letter by
// letter): each step is shown once, by the frame after it, and that frame
// costs no wake of its own when no timer tick comes before it.
TEST_F(Presenting, AStepAndAWaitCostNoWakeForTheFrame) {
  pc::bios::SetCursorType(0x2000);
  pc::console::ClrScr();
  pc::console::Delay(50);
  host_.shown.clear();
  host_.waits = 0;
  const uint16_t ticks_before = pc::PeekW(0x40, 0x6C);
  constexpr int kSteps = 40;
  for (int i = 0; i < kSteps; ++i) {
    pc::TextBuffer()[0] = static_cast<uint8_t>('a' + i);
    pc::console::Delay(90);
  }
  const int ticks = static_cast<uint16_t>(pc::PeekW(0x40, 0x6C) - ticks_before);
  ASSERT_EQ(host_.shown.size(), static_cast<size_t>(kSteps));
  for (int i = 0; i < kSteps; ++i) EXPECT_EQ(host_.shown[i].first_cell, 'a' + i);
  // A wake for each tick and each step's end; a frame wake only for the
  // steps whose frame a tick comes before (14 ms in 55, about a quarter).
  EXPECT_LE(host_.waits, ticks + kSteps + kSteps / 2) << ticks << " ticks";
}

TEST_F(Presenting, APaletteChangedDuringScanOutIsShownWholeInTheNextFrame) {
  pc::bios::SetVideoMode(0x13);
  WaitRetrace();
  while (pc::In(0x3DA) & 8) {
  }
  // Half-way down the frame: palette entry 0 becomes red.
  pc::console::Delay(7);
  pc::bios::SetDacRegister(0, 63, 0, 0);
  size_t before = host_.shown.size();
  pc::console::Delay(100);  // the program waits; nothing else changes
  ASSERT_GE(host_.shown.size(), before + 2);
  const auto& raster = host_.shown[before];
  const auto& whole = host_.shown[before + 1];
  EXPECT_EQ(raster.first_row[0], 0) << "the top of that frame was scanned out before the change";
  EXPECT_EQ(whole.first_row[0], 255);
  EXPECT_EQ(host_.shown.size(), before + 2) << "and then nothing more";
}

TEST_F(Presenting, APaletteSetInTheRetraceIsShownFromTheNextFrameOnly) {
  // A menu that waits for the retrace and then uploads its whole palette,
  // every frame, switching between two palettes every `hold` frames.
  pc::bios::SetVideoMode(0x13);
  pc::console::Delay(50);
  for (int hold : {1, 2, 1000}) {
    SCOPED_TRACE(hold);
    WaitRetrace();
    host_.shown.clear();
    for (int frame = 0; frame < 70; ++frame) {
      WaitRetrace();
      uint8_t v = (frame / hold) % 2 ? 63 : 0;
      pc::Out(0x3C8, 0);
      for (int i = 0; i < 256; ++i) {
        pc::Out(0x3C9, v);
        pc::Out(0x3C9, 0);
        pc::Out(0x3C9, 0);
      }
    }
    // One frame for each palette shown, each whole from its top line.
    size_t want = hold == 1000 ? 1 : 70 / hold;
    EXPECT_GE(host_.shown.size(), want - 1);
    EXPECT_LE(host_.shown.size(), want + 1);
    for (size_t i = 1; i < host_.shown.size(); ++i) {
      const std::vector<uint8_t>& row = host_.shown[i].first_row;
      EXPECT_EQ(row[0], row[319 * 3]) << "frame " << i << " is one palette across";
      EXPECT_NE(row[0], host_.shown[i - 1].first_row[0]) << "frame " << i << " shows no change";
    }
  }
}

TEST_F(Presenting, AStillScreenIsDrawnOnlyAtItsBlinkPhases) {
  // Blinking characters change every 16 frames, the cursor every 8: a
  // program waiting on such a screen for a second gets 70 / 16 or 70 / 8
  // frames, each with the other phase.
  struct Case {
    bool cursor;
    uint8_t attr;
    size_t least, most;
  };
  for (const Case& c : {Case{false, 0x8F, 4, 6}, Case{true, 0x0F, 8, 10}}) {
    SCOPED_TRACE(c.cursor);
    pc::bios::SetCursorType(c.cursor ? 0x0607 : 0x2000);
    pc::console::SetTextAttr(c.attr);
    pc::console::ClrScr();
    pc::console::Write("blink");
    pc::console::Delay(50);
    host_.shown.clear();
    pc::console::Delay(1000);
    ASSERT_GE(host_.shown.size(), c.least);
    EXPECT_LE(host_.shown.size(), c.most);
    for (size_t i = 1; i < host_.shown.size(); ++i) {
      auto phase = [&](const FrameRecorder::Shown& f) { return c.cursor ? f.cursor_on : f.blink_on; };
      EXPECT_NE(phase(host_.shown[i]), phase(host_.shown[i - 1])) << i;
    }
  }
}

}  // namespace

// A frame loop that waits out the retrace it is in and then waits for the
// next (the usual two loops on 3DAh), on a host that sleeps for real: the
// short first wait moves machine time on by itself, never more than 2 ms
// ahead of the host's clock, so each frame costs the host one sleep.
TEST(FrameLoop, WaitingOutTheRetraceThenForTheNextIsOneSleepAFrame) {
  FrameRecorder host;
  pc::Settings s;
  s.host = pc::HostKind::kWindow;
  s.start_time_s = 0;
  std::unique_ptr<pc::Machine> machine = pc::CreateMachine(s, host);
  pc::console::Delay(50);
  host.waits = 0;
  const uint16_t ticks_before = pc::PeekW(0x40, 0x6C);
  constexpr int kFrames = 70;
  int64_t most_ahead = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    while (pc::In(0x3DA) & 8) {
    }
    most_ahead = std::max(most_ahead, pc::MachineNs() - host.HostNs());
    while (!(pc::In(0x3DA) & 8)) {
    }
  }
  const int ticks = static_cast<uint16_t>(pc::PeekW(0x40, 0x6C) - ticks_before);
  EXPECT_LE(host.waits, kFrames + ticks);
  EXPECT_LE(most_ahead, 2'000'000);
  pc::DestroyMachine(std::move(machine));
}
