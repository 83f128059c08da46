#include "pc/host/headless/keyscript.h"

#include <gtest/gtest.h>

#include "pc/ports.h"
#include "pc/timer.h"
#include "tests/common/machine_fixture.h"

using pc::host::KeyToken;
using pc::host::ParseKeyScript;

TEST(KeyScript, ParsesTokensAndDueTimes) {
  std::vector<KeyToken> t;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("\"a\\\"\\x41\" Enter wait:100 wait:50 Up pace:20 F10 AltF1 "
                             "pace:0 key:1A scan:3C mouse:10,-5 button:1 snap:menu",
                             t, error))
      << error;
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[0].code, 0x1E61);
  EXPECT_EQ(t[1].code & 0xFF, '"');
  EXPECT_EQ(t[2].code & 0xFF, 'A');
  EXPECT_EQ(t[3].code, 0x1C0D);
  EXPECT_EQ(t[3].delay_ms, -1);
  EXPECT_EQ(t[4].code, 0x4800);
  EXPECT_EQ(t[4].delay_ms, 150);  // waits in a row add up
  EXPECT_EQ(t[5].code, 0x4400);
  EXPECT_EQ(t[5].delay_ms, 20);
  EXPECT_EQ(t[6].code, 0x6800);
  EXPECT_EQ(t[7].code, 0x001A);
  EXPECT_EQ(t[7].delay_ms, -1);
  EXPECT_EQ(t[8].code, 0x3C00);
  EXPECT_EQ(t[9].kind, KeyToken::Kind::kMouse);
  EXPECT_EQ(t[9].y, -5);
  EXPECT_EQ(t[10].kind, KeyToken::Kind::kButtons);
  EXPECT_EQ(t[11].name, "menu");
}

TEST(KeyScript, RefusesBadTokensNamingThem) {
  struct Case {
    const char* script;
    const char* token;
  };
  for (const Case& c : {Case{"Enter Entr", "\"Entr\" (token 2, offset 6)"},
                        Case{"\"abc", "\"\"abc\" (token 1, offset 0)"},
                        Case{"wait:x", "\"wait:x\""}, Case{"key:123", "\"key:123\""},
                        Case{"F11", "\"F11\""}, Case{"snap:", "\"snap:\""},
                        Case{"mouse:1", "\"mouse:1\""},
                        // Longer than a day, alone or added up (once past
                        // the range of a 64-bit nanosecond count).
                        Case{"wait:86400001", "\"wait:86400001\""},
                        Case{"wait:86400000 wait:1 Enter", "\"wait:1\" (token 2"},
                        Case{"wait:9223372036854775807 wait:50", "\"wait:9223372036854775807\""},
                        Case{"pace:99999999999999999999", "\"pace:99999999999999999999\""}}) {
    std::vector<KeyToken> t;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.script, t, error)) << c.script;
    EXPECT_NE(error.find(c.token), std::string::npos) << error;
  }
}

using DeliveryTest = MachineTest;

// A token with a due time enters the buffer when machine time reaches it,
// read or not; one without waits until the program blocks on input.
TEST_F(DeliveryTest, DatedKeysArriveOnTimeUndatedOnesWhenRead) {
  Boot("wait:500 \"a\" \"b\" wait:1000 \"c\"");
  pc::console::Delay(400);
  EXPECT_FALSE(pc::keyboard::Waiting());
  pc::console::Delay(200);
  EXPECT_EQ(pc::keyboard::Count(), 1);
  EXPECT_EQ(pc::console::ReadKey(), 'a');
  int64_t t = pc::NowNs();
  EXPECT_EQ(pc::console::ReadKey(), 'b');  // delivered at once, being read
  EXPECT_LT(pc::NowNs() - t, 1'000'000);
  EXPECT_EQ(pc::console::ReadKey(), 'c');
  EXPECT_NEAR(static_cast<double>(pc::NowNs() - t), 1e9, 1e6);
}

// Two key checks in a row are not a wait: the program goes on within a
// millisecond; a spin on the check meets a dated key when it falls due.
TEST_F(DeliveryTest, KeyChecksInARowNeverBlock) {
  Boot("wait:5000 \"x\"");
  int64_t t0 = pc::NowNs();
  EXPECT_FALSE(pc::console::KeyPressed());
  EXPECT_FALSE(pc::console::KeyPressed());
  EXPECT_LE(pc::NowNs() - t0, 1'100'000);
  while (!pc::console::KeyPressed()) {
  }
  EXPECT_NEAR(static_cast<double>(pc::NowNs() - t0), 5e9, 1.1e6);
}

namespace {
int g_ticks_seen = 0;
int64_t g_tick_at = -1;
void NoteTick() {
  if (g_ticks_seen == 0) g_tick_at = pc::NowNs();
  ++g_ticks_seen;
}
}  // namespace

// A spin on the key test passes over the milliseconds at which nothing can
// change for it: it gets control back on its millisecond grid just after
// each timer tick (where a hook may have set what it also looks at) and
// meets a dated key on its time, with a few tests a tick rather than one a
// millisecond.
TEST_F(DeliveryTest, ASpinOnTheKeyTestWakesOnlyForEvents) {
  Boot("wait:1000 \"x\"");
  g_ticks_seen = 0;
  pc::timer::Handler bios = pc::timer::GetHook();
  pc::timer::SetHook(NoteTick);
  EXPECT_FALSE(pc::console::KeyPressed());
  const int64_t t0 = pc::NowNs();
  int tests = 0;
  while (!pc::console::KeyPressed() && g_ticks_seen == 0) ++tests;
  ASSERT_EQ(g_ticks_seen, 1);
  int64_t grid = (g_tick_at - t0 + 999'999) / 1'000'000 * 1'000'000;
  EXPECT_EQ(pc::NowNs() - t0, grid);
  while (!pc::console::KeyPressed()) ++tests;
  EXPECT_EQ(pc::console::ReadKey(), 'x');
  EXPECT_NEAR(static_cast<double>(pc::NowNs() - t0), 1e9, 1e6);
  EXPECT_GE(g_ticks_seen, 18);
  EXPECT_LE(tests, 3 * g_ticks_seen);
  pc::timer::SetHook(bios);
}

TEST_F(DeliveryTest, SpinningOnKeyPressedIsWaitingForAKey) {
  Boot("\"x\"");
  while (!pc::console::KeyPressed()) {
  }
  EXPECT_EQ(pc::console::ReadKey(), 'x');
  EXPECT_THROW(
      {
        while (!pc::console::KeyPressed()) {
        }
      },
      pc::ProgramEnd);
}

// A program that looks for keys once a frame, keeping the last of the
// frame, is waiting for input: undated keys come one a frame, every one is
// seen, and with the script used up the run ends.
TEST_F(DeliveryTest, AKeyTestPolledOnceAFrameTakesTheUndatedKeys) {
  Boot("\"abc\" Enter");
  std::string keys;
  int frames = 0;
  try {
    for (;; ++frames) {
      while (pc::In(0x3DA) & 8) {
      }
      while (!(pc::In(0x3DA) & 8)) {
      }
      char key = 0;
      while (pc::console::KeyPressed()) key = pc::console::ReadKey();
      if (key) keys += key;
    }
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 125);
  }
  EXPECT_EQ(keys, "abc\r");
  EXPECT_LT(frames, 200);
}

TEST_F(DeliveryTest, TheTimeLimitEndsARun) {
  pc::Settings s;
  s.time_limit_s = 5;
  Boot(s);
  try {
    pc::console::Delay(10000);
    FAIL();
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 124);
  }
}
