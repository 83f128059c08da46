// Two machines in one process: each thread's pc calls go to the machine it
// booted, so two runs side by side give what each gives alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pc/pc.h"
#include "pc/machine/host.h"
#include "pc/start/boot.h"

namespace {

// A short session on machine `n`: the time of day, the screen, typed keys,
// the System unit's exit code and machine time all differ by n.
std::string Session(int n) {
  pc::Settings s;
  s.start_time_s = 3600 * n;
  std::string error;
  if (!pc::Boot(s, error)) return "boot: " + error;
  pc::console::TextColor(static_cast<uint8_t>(n));
  pc::console::ClrScr();
  pc::console::Write("machine " + std::to_string(n));
  for (int k = 0; k < 3; ++k) pc::TypeKey(static_cast<uint16_t>('a' + n + k));
  std::string keys;
  for (int k = 0; k < 3; ++k) keys += pc::console::ReadKey();
  pc::rt::ExitCode = static_cast<uint16_t>(n);
  pc::Advance(static_cast<int64_t>(n) * 1'000'000'000);
  std::string screen(reinterpret_cast<const char*>(pc::TextBuffer()), 40);
  std::string out = std::to_string(pc::bios::Ticks()) + " " + keys + " " + screen + " " +
                    std::to_string(pc::rt::ExitCode) + " " + std::to_string(pc::NowNs() / 1'000'000);
  pc::Shutdown();
  return out;
}

TEST(Machines, TwoSideBySideInOneProcessEachAsAlone) {
  const std::string alone1 = Session(1);
  const std::string alone2 = Session(2);
  ASSERT_NE(alone1, alone2);
  EXPECT_FALSE(pc::MachineRunning());
  std::string ran1[20], ran2[20];
  std::thread one([&] {
    for (std::string& r : ran1) r = Session(1);
  });
  std::thread two([&] {
    for (std::string& r : ran2) r = Session(2);
  });
  one.join();
  two.join();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ran1[i], alone1) << "run " << i;
    EXPECT_EQ(ran2[i], alone2) << "run " << i;
  }
  // This thread never had a machine of its own; it has none now.
  EXPECT_FALSE(pc::MachineRunning());
}

}  // namespace
