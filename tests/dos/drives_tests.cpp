// Start-up, drives and current directories, the command line, the environment.
#include <stdlib.h>
#include <unistd.h>

#include "dos_fixture.h"
#include "pc/machine/host.h"
#include "pc/start/boot.h"

namespace dos_test {
namespace {

using namespace pc::dos;

TEST_F(DosTest, StartsInTheFolderOfTheHostWorkingFolder) {
  config_.args = {"/500", "x"};
  Boot();
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(CurrentDir(), "C:\\Kit");  // spelled as the folder is
  EXPECT_EQ(ParamStr(0), "C:\\Kit\\APPGEN.EXE");
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "/500");
  EXPECT_EQ(ParamStr(2), "x");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");

  // Inside D:'s folder only: the program starts there.
  config_.host_cwd = d_ + "/Data";
  Boot();
  EXPECT_EQ(CurrentDir(), "D:\\Data");
  EXPECT_EQ(ParamStr(0), "D:\\Data\\APPGEN.EXE");

  // Outside every drive: the root of C:.
  config_.host_cwd = top_;
  Boot();
  EXPECT_EQ(CurrentDir(), "C:\\");
  EXPECT_EQ(ParamStr(0), "C:\\APPGEN.EXE");

  // No C: setting: C: is the working folder itself.
  config_.drive_folder['C' - 'A'].clear();
  config_.host_cwd = c_ + "/Kit";
  config_.program_name = "reqgen";
  Boot();
  EXPECT_EQ(CurrentDir(), "C:\\");
  EXPECT_EQ(ParamStr(0), "C:\\REQGEN.EXE");
  EXPECT_TRUE(FileExists("C:\\README.TXT"));
}

TEST_F(DosTest, ChangeDirFollowsDosRules) {
  EXPECT_EQ(ChangeDir("sub"), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\Kit\\Sub");
  EXPECT_EQ(ChangeDir(".."), kOk);
  EXPECT_EQ(CurrentDir(), "C:\\Kit");

  // With a drive prefix: that drive's directory, not the current drive.
  EXPECT_EQ(ChangeDir("D:\\DATA\\"), kOk);
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(CurrentDir(), "C:\\Kit");
  SelectDrive(3);
  EXPECT_EQ(CurrentDrive(), 3);
  EXPECT_EQ(CurrentDir(), "D:\\Data");
  EXPECT_TRUE(FileExists("C:readme.txt"));  // C: kept its own directory

  // Failures change nothing.
  for (const char* bad : {"nope", "C:\\KIT\\README.TXT", "Q:\\", "", "a*b"}) {
    EXPECT_EQ(ChangeDir(bad), kPathNotFound) << bad;
  }
  EXPECT_EQ(CurrentDir(), "D:\\Data");
  SelectDrive(25);  // Z: is not mapped
  SelectDrive(200);
  EXPECT_EQ(CurrentDrive(), 3);
  EXPECT_EQ(ChangeDir("\\"), kOk);
  EXPECT_EQ(CurrentDir(), "D:\\");
}

TEST_F(DosTest, EnvironmentIsTheMachinesOwn) {
  std::string value;
  ASSERT_TRUE(GetEnv("COMSPEC", value));
  EXPECT_EQ(value, "C:\\COMMAND.COM");
  EXPECT_TRUE(GetEnv("comspec", value));
  EXPECT_FALSE(GetEnv("HOME", value));  // the host's variables are not there
  SetEnv("prompt", "$p$g");
  ASSERT_TRUE(GetEnv("PROMPT", value));
  EXPECT_EQ(value, "$p$g");
  UnsetEnv("COMSPEC");
  EXPECT_FALSE(GetEnv("COMSPEC", value));
  EXPECT_EQ(value, "");
  Boot();
  EXPECT_TRUE(GetEnv("COMSPEC", value));
  EXPECT_FALSE(GetEnv("PROMPT", value));
  EXPECT_EQ(SwitchChar(), '/');
}

TEST_F(DosTest, DrivesComeFromTheHostEnvironment) {
  const std::string d_setting = d_;
  ::setenv("KRLPC_DRIVE_D", d_setting.c_str(), 1);
  Config config;
  std::string error;
  EXPECT_TRUE(ConfigFromEnvironment(config, error));
  EXPECT_EQ(config.drive_folder[3], d_setting);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(config.host_cwd, cwd);

  ::setenv("KRLPC_DRIVE_D", (top_ + "/nothing").c_str(), 1);
  EXPECT_FALSE(ConfigFromEnvironment(config, error));
  EXPECT_NE(error.find("KRLPC_DRIVE_D"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  ::unsetenv("KRLPC_DRIVE_D");
}

// DOS's tables and the run time's state are the machine's: what one run
// leaves (a directory, a drive, an environment variable, an open file, an
// I/O error not yet read) is gone with it, and the next machine in the same
// process starts as new.
TEST_F(DosTest, EachMachineStartsAsNew) {
  ASSERT_EQ(ChangeDir("Sub"), kOk);
  SelectDrive(3);
  SetEnv("LEFT", "over");
  uint16_t handle = 0;
  ASSERT_EQ(Open("C:\\Kit\\Readme.TXT", Access::kRead, handle), kOk);
  pc::rt::SetInOutRes(2);
  pc::Shutdown();
  EXPECT_FALSE(pc::MachineRunning());

  std::string error;
  ASSERT_TRUE(pc::Boot(pc::Settings{}, error)) << error;
  std::string value;
  EXPECT_FALSE(GetEnv("LEFT", value));
  EXPECT_EQ(pc::rt::IOResult(), 0);
  EXPECT_EQ(Close(handle), kInvalidHandle);
  Boot();  // the fixture's drives again
  EXPECT_EQ(CurrentDrive(), 2);
  EXPECT_EQ(CurrentDir(), "C:\\Kit");
  EXPECT_EQ(Close(handle), kInvalidHandle);
  SelectDrive(3);
  EXPECT_EQ(CurrentDir(), "D:\\");
}

}  // namespace
}  // namespace dos_test
