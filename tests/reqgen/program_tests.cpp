// The request generator's routines on a headless machine: the font load, and
// the whole program run in-process to see what an error stop leaves behind.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/run_program.h"
#include "tests/common/machine_fixture.h"
#include "opl_log.h"
#include "pc/devices/capture.h"
#include "pc/video/render.h"
#include "reqgen/reqgen.h"
#include "reqgen/resources.h"

namespace {

using ProgramTest = MachineTest;

TEST_F(ProgramTest, LoadScreenFontPutsTheProgramsGlyphsInMode3) {
  Boot();
  pc::bios::SetVideoMode(0x13);
  reqgen::LoadScreenFont();
  pc::Frame frame;
  pc::RenderFrame(frame);
  EXPECT_FALSE(frame.graphics);
  EXPECT_EQ(frame.char_height, 16);
  EXPECT_EQ(std::memcmp(frame.font.data(), reqgen::ScreenFont, sizeof reqgen::ScreenFont), 0);
}

TEST_F(ProgramTest, AnErrorStopTakesTheTuneOffTheTimerTick) {
  // A read-only folder as drive C:: the new request file cannot be created.
  krltest::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  setenv("KRLPC_DRIVE_C", dir.path().c_str(), 1);
  krltest::TempDir logs;
  const std::string opl_log = (logs / "opl.log").string();
  Boot("Enter \"zed\" Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Space",
       12 * 3600, opl_log);
  unsetenv("KRLPC_DRIVE_C");
  const pc::timer::Handler bios_handler = pc::timer::GetHook();
  int exit_code = -1;
  try {
    reqgen::Main();
  } catch (const pc::ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(exit_code, 5);  // access denied
  EXPECT_EQ(pc::timer::GetHook(), bios_handler);
  pc::Shutdown();
  booted_ = false;
  // The tune had been playing.
  EXPECT_TRUE(NotesKeyedOn(krltest::ReadFile(opl_log)));
}

}  // namespace
