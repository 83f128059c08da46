// TRLK.DAT's writer on a disk that fills up: DOS reports the lines that did
// not fit as short writes, the file does not close cleanly (the run's exit
// status 255), and the TRLK.DAT written before stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/disk_room.h"
#include "common/run_program.h"
#include "nupsetup/nupsetup.h"
#include "pc/dos.h"
#include "pc/start/boot.h"

namespace {

TEST(TrlkDat, LinesThatDoNotFitFailTheClose) {
  krltest::TempDir dir;
  std::string error;
  ASSERT_TRUE(pc::Boot(pc::Settings{}, error)) << error;
  pc::dos::Config config;
  config.drive_folder['C' - 'A'] = dir.path().string();
  config.host_cwd = dir.path().string();
  pc::dos::Reset(config);
  for (const size_t room : {size_t{100}, size_t{5}, size_t{0}}) {
    SCOPED_TRACE(room);
    ASSERT_TRUE(nupsetup::CreateTrlkDat());
    {
      krltest::DiskRoom disk(room);
      nupsetup::WriteTrlkLine("|12first");
      nupsetup::WriteTrlkLine("SECOND");
    }
    EXPECT_EQ(nupsetup::CloseTrlkDat(), room == 100);
    EXPECT_EQ(krltest::ReadFile(dir / "TRLK.DAT"), "|12first\r\nSECOND\r\n");
  }
  pc::Shutdown();
}

}  // namespace
