#include <string>
#include <vector>

#include "tests/common/machine_fixture.h"

using RuntimeTest = MachineTest;

namespace {
std::vector<std::string> g_order;
pc::rt::ExitProcedure g_saved_a = nullptr, g_saved_b = nullptr;
void ExitA() {
  g_order.push_back("A:" + std::to_string(pc::rt::ExitCode));
  pc::rt::ExitProc = g_saved_a;
}
void ExitB() {
  g_order.push_back("B:" + std::to_string(pc::rt::ExitCode));
  // An exit procedure may change how the program ends.
  pc::rt::ExitCode = 7;
  pc::rt::ErrorAddr = {};
  pc::rt::ExitProc = g_saved_b;
}
}  // namespace

TEST_F(RuntimeTest, ExitProceduresRunLastInstalledFirstAndMayChangeTheCode) {
  Boot();
  g_order.clear();
  g_saved_a = pc::rt::ExitProc;
  pc::rt::ExitProc = ExitA;
  g_saved_b = pc::rt::ExitProc;
  pc::rt::ExitProc = ExitB;
  try {
    pc::rt::RunError(203);
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 7);
  }
  EXPECT_EQ(g_order, (std::vector<std::string>{"B:203", "A:7"}));
  // The report was cleared by B: nothing on the screen.
  EXPECT_EQ(Row(1, 1, 7), "       ");
}

TEST_F(RuntimeTest, RunErrorReportsItsNumberAndAddress) {
  Boot();
  try {
    pc::rt::RunError(101);
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 101);
  }
  std::string row = Row(1, 1, 32);
  EXPECT_EQ(row.substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(row[25], ':');
  EXPECT_EQ(row.substr(30), ". ");
}

TEST_F(RuntimeTest, HeapBudgetStopsWithError203) {
  pc::Settings s;
  s.heap_bytes = 100000;
  Boot(s);
  void* a = pc::rt::GetMem(64000);
  EXPECT_EQ(pc::rt::MaxAvail(), 36000u);
  try {
    pc::rt::GetMem(64000);
    FAIL();
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 203);
  }
  pc::rt::FreeMem(a, 64000);
}
