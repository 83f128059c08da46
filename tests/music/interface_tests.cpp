// The music interface on a headless machine: the card found through its
// timers, the INT 1Ch hook, fading, stopping, and no card at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_builder.h"
#include "music/music.h"
#include "pc/opl.h"
#include "pc/run.h"
#include "pc/start/boot.h"
#include "pc/synth/sink.h"
#include "pc/timer.h"

namespace {

using music_test::ModuleBuilder;
using music_test::Note;
namespace hsc = music::hsc;

constexpr int64_t kTickNs = 54'925'400;

struct Logged {
  int64_t t_ns;
  uint8_t reg;
  uint8_t value;
};

// Every write the card receives, and the card's registers as they stand.
class CardLog : public pc::opl::Sink {
 public:
  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override {
    writes.push_back({t_ns, reg, value});
    regs[reg] = value;
  }
  std::vector<Logged> writes;
  uint8_t regs[256] = {};
};

int chained_calls = 0;
pc::timer::Handler chained_previous = nullptr;
void ChainedHook() {
  ++chained_calls;
  chained_previous();
}

class MusicInterface : public ::testing::Test {
 protected:
  void Boot(bool card = true) {
    pc::Settings s;
    s.sound = card;
    s.start_time_s = 12 * 3600;
    std::string error;
    ASSERT_TRUE(pc::Boot(s, error)) << error;
    booted_ = true;
    pc::opl::AddSink(&log_);
    // A program's own hook, there before the music.
    chained_calls = 0;
    chained_previous = pc::timer::GetHook();
    pc::timer::SetHook(ChainedHook);
  }
  void TearDown() override {
    if (!booted_) return;
    music::StopMusic();
    pc::opl::RemoveSink(&log_);
    pc::Shutdown();
  }
  // A module with a note on channel 0 every row and an additive instrument
  // in every channel.
  static ModuleBuilder Tune() {
    ModuleBuilder m(1);
    m.Orders({0});
    m.Instrument(0, {0x01, 0x01, 0x08, 0x10, 0xF2, 0xF2, 0x53, 0x53, 0x01, 0, 0, 0});
    for (int r = 0; r < hsc::kRows; ++r) m.Cell(0, r, 0, Note(r % 12, 4), 0);
    return m;
  }
  static bool KeyOn(const CardLog& log, int ch) { return (log.regs[0xB0 + ch] & 0x20) != 0; }

  CardLog log_;
  bool booted_ = false;
};

TEST_F(MusicInterface, PlaysFromTheTimerTickAndChainsToThePreviousHook) {
  Boot();
  ModuleBuilder m = Tune();
  music::PlayMusic(m.bytes.data(), m.bytes.size());
  EXPECT_NE(pc::timer::GetHook(), ChainedHook);
  // The card was found through timer 1, then set up.
  ASSERT_GE(log_.writes.size(), 7u);
  const std::vector<std::pair<uint8_t, uint8_t>> detect = {
      {0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF}, {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}, {0x01, 0x20}};
  for (size_t i = 0; i < detect.size(); ++i) {
    EXPECT_EQ(log_.writes[i].reg, detect[i].first) << i;
    EXPECT_EQ(log_.writes[i].value, detect[i].second) << i;
  }
  log_.writes.clear();
  pc::Advance(2'000'000'000);
  // A row every second tick: the notes' frequency writes 2 ticks apart.
  std::vector<int64_t> note_times;
  for (const Logged& w : log_.writes)
    if (w.reg == 0xA0) note_times.push_back(w.t_ns);
  ASSERT_GE(note_times.size(), 17u);
  for (size_t i = 1; i < note_times.size(); ++i)
    EXPECT_NEAR(static_cast<double>(note_times[i] - note_times[i - 1]), 2.0 * kTickNs, 1e6) << i;
  EXPECT_TRUE(KeyOn(log_, 0));
  EXPECT_NEAR(chained_calls, 36, 1);
}

TEST_F(MusicInterface, StopSilencesTheCardAndRestoresTheHook) {
  Boot();
  ModuleBuilder m = Tune();
  m.Cell(0, 0, 4, Note(0, 5), 0).Cell(0, 0, 8, Note(4, 5), 0);
  music::PlayMusic(m.bytes.data(), m.bytes.size());
  pc::Advance(500'000'000);
  ASSERT_TRUE(KeyOn(log_, 0));
  ASSERT_TRUE(KeyOn(log_, 8));
  music::StopMusic();
  EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
  for (int ch = 0; ch < hsc::kChannels; ++ch) {
    EXPECT_FALSE(KeyOn(log_, ch)) << ch;
    uint8_t mod = hsc::kModulatorOffset[ch];
    EXPECT_EQ(log_.regs[0x40 + mod] & 0x3F, 0x3F) << ch;
    EXPECT_EQ(log_.regs[0x43 + mod] & 0x3F, 0x3F) << ch;
  }
  size_t writes = log_.writes.size();
  int calls = chained_calls;
  pc::Advance(1'000'000'000);
  EXPECT_EQ(log_.writes.size(), writes);  // nothing touches the card any more
  EXPECT_NEAR(chained_calls - calls, 18, 1);
  // Stopping or fading again, with nothing playing, does nothing.
  music::StopMusic();
  music::FadeMusic();
  pc::Advance(200'000'000);
  EXPECT_EQ(log_.writes.size(), writes);
  EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
}

TEST_F(MusicInterface, FadeReachesSilenceAfter63Ticks) {
  Boot();
  ModuleBuilder m = Tune();
  music::PlayMusic(m.bytes.data(), m.bytes.size());
  pc::Advance(300'000'000);
  music::FadeMusic();
  pc::Advance(62 * kTickNs);
  EXPECT_TRUE(KeyOn(log_, 0));  // not yet: the song still plays its notes
  pc::Advance(2 * kTickNs);
  for (int ch = 0; ch < hsc::kChannels; ++ch) {
    EXPECT_FALSE(KeyOn(log_, ch)) << ch;
    uint8_t mod = hsc::kModulatorOffset[ch];
    EXPECT_EQ(log_.regs[0x43 + mod] & 0x3F, 0x3F) << ch;
    EXPECT_EQ(log_.regs[0x40 + mod] & 0x3F, 0x3F) << ch;  // additive: both heard, both faded
  }
  size_t writes = log_.writes.size();
  pc::Advance(1'000'000'000);
  EXPECT_EQ(log_.writes.size(), writes);
  // The hook stays until StopMusic.
  EXPECT_NE(pc::timer::GetHook(), ChainedHook);
  music::StopMusic();
  EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
}

TEST_F(MusicInterface, PlayingAgainStopsTheFirstTuneWithoutStackingHooks) {
  Boot();
  ModuleBuilder a = Tune();
  ModuleBuilder b = Tune();
  music::PlayMusic(a.bytes.data(), a.bytes.size());
  pc::Advance(300'000'000);
  music::PlayMusic(b.bytes.data(), b.bytes.size());
  pc::Advance(300'000'000);
  int calls = chained_calls;
  pc::Advance(1'000'000'000);
  EXPECT_NEAR(chained_calls - calls, 18, 1);  // one hook in the chain, called once a tick
  music::StopMusic();
  EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
}

TEST_F(MusicInterface, NothingPlaysWithoutACardOrWithABadModule) {
  struct Case {
    const char* name;
    bool card;
    size_t size;
  };
  ModuleBuilder m = Tune();
  const Case cases[] = {
      {"no card", false, m.bytes.size()},
      {"too short", true, hsc::kMinModuleSize - 1},
      {"empty", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.card);
    size_t before = log_.writes.size();
    music::PlayMusic(m.bytes.data(), c.size);
    EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
    pc::Advance(500'000'000);
    if (c.card) {
      EXPECT_EQ(log_.writes.size(), before);
    } else {
      EXPECT_TRUE(log_.writes.empty());
    }
    music::FadeMusic();
    music::StopMusic();
    EXPECT_EQ(pc::timer::GetHook(), ChainedHook);
    TearDown();
    booted_ = false;
    log_.writes.clear();
  }
}

}  // namespace
