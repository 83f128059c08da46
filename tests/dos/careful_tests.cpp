// Files under faults: a full disk at every write of a replacement and of an
// append leaves the old file or the new one, never a mix; a second process
// asking for a held file waits for it (seen as its lock waiting, not
// guessed from timing); a file several runs use at once is erased by the
// last of them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dos_fixture.h"
#include "pc/start/boot.h"
#include "pc/textfile.h"

namespace dos_test {
namespace {

using pc::rt::IOResult;

int EntriesIn(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

// Whether /proc/locks shows a process waiting for a lock on this inode.
bool LockWaitedFor(ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(ino) + " ";
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The lines of a request-sized block, one write each.
const std::string kLines[] = {"  Mod Request Information", " requestor    : zed",
                              " email        : zed@bbs", " board name   : The Forge",
                              " board number : 555-1212"};

std::string Joined() {
  std::string all;
  for (const std::string& line : kLines) all += line + "\r\n";
  return all;
}

// Writes every line with the disk holding `room` bytes of file; what
// IOResult said first, and the close's.
void WriteUnder(pc::rt::TextFile& text, size_t room, uint16_t& write_code, uint16_t& close_code) {
  write_code = 0;
  {
    krltest::DiskRoom disk(room);
    for (const std::string& line : kLines) {
      text.WriteLn(line);
      const uint16_t code = IOResult();
      if (code != 0 && write_code == 0) write_code = code;
    }
  }
  text.Close();
  close_code = IOResult();
}

TEST_F(DosTest, AFullDiskAtAnyWriteLeavesTheOldFileOrTheNew) {
  const std::string old_app = "the old application\r\n";
  const std::string old_req = std::string(4000, 'r') + "\x1A\x1A";  // with an end mark
  const std::string block = Joined();
  struct Case {
    const char* what;
    const char* name;
    const std::string& old_bytes;
    std::function<void(pc::rt::TextFile&)> open;
    std::string new_bytes;
    size_t first_room;  // the smallest disk: the old file fitted
  };
  const Case cases[] = {
      {"Rewrite of an existing file", "ZED.APP", old_app, [](pc::rt::TextFile& t) { t.Rewrite(); },
       block, 0},
      {"Append after an end mark", "ZED.REQ", old_req, [](pc::rt::TextFile& t) { t.Append(); },
       std::string(4000, 'r') + block, old_req.size()},
  };
  for (const Case& c : cases) {
    const std::string host = c_ + "/Kit/" + c.name;
    for (size_t room = c.first_room; room <= c.new_bytes.size(); ++room) {
      SCOPED_TRACE(std::string(c.what) + ", room for " + std::to_string(room) + " bytes");
      WriteHostFile(host, c.old_bytes);
      const int entries = EntriesIn(c_ + "/Kit");
      pc::rt::TextFile text;
      text.Assign(c.name);
      c.open(text);
      ASSERT_EQ(IOResult(), 0);
      uint16_t write_code = 0;
      uint16_t close_code = 0;
      WriteUnder(text, room, write_code, close_code);
      const std::string now = ReadHostFile(host);
      if (room == c.new_bytes.size()) {
        EXPECT_EQ(write_code, 0);
        EXPECT_EQ(close_code, 0);
        EXPECT_EQ(now, c.new_bytes);
      } else {
        EXPECT_EQ(write_code, 101);
        EXPECT_EQ(now, c.old_bytes) << "a mix of old and new";
      }
      EXPECT_EQ(EntriesIn(c_ + "/Kit"), entries) << "a replacement left behind";
    }
  }
}

TEST_F(DosTest, AReplacementGoesWhereALinkInsideTheDriveLeads) {
  WriteHostFile(c_ + "/Kit/Sub/real.txt", "old");
  ASSERT_EQ(::symlink("Sub/real.txt", (c_ + "/Kit/link.txt").c_str()), 0);
  ::chmod((c_ + "/Kit/Sub/real.txt").c_str(), 0640);
  uint16_t h = 0;
  uint16_t done = 0;
  ASSERT_EQ(pc::dos::Create("LINK.TXT", h), pc::dos::kOk);
  ASSERT_EQ(pc::dos::Write(h, "new", 3, done), pc::dos::kOk);
  ASSERT_EQ(pc::dos::Close(h), pc::dos::kOk);
  struct stat st{};
  ASSERT_EQ(::lstat((c_ + "/Kit/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/Sub/real.txt"), "new");
  ASSERT_EQ(::stat((c_ + "/Kit/Sub/real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permissions";
}

// A run that ends with a replacement open (a break, a run-time error) leaves
// the old file; so does a folder removed under a written file, and its close
// says so.
TEST_F(DosTest, AnEndBeforeTheCloseOrAFolderGoneLosesNothingSilently) {
  WriteHostFile(c_ + "/Kit/TRLK.DAT", "old\r\n");
  uint16_t h = 0;
  uint16_t done = 0;
  ASSERT_EQ(pc::dos::Create("TRLK.DAT", h), pc::dos::kOk);
  ASSERT_EQ(pc::dos::Write(h, "half", 4, done), pc::dos::kOk);
  pc::dos::EndProcess();
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/TRLK.DAT"), "old\r\n");
  EXPECT_EQ(EntriesIn(c_ + "/Kit"), 3);

  Boot();
  std::filesystem::create_directories(c_ + "/Kit/Sub/Gone");
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "appended");
    pc::rt::TextFile text;
    text.Assign("SUB\\GONE\\X.DAT");
    if (replace) {
      text.Rewrite();
    } else {
      text.AppendOrCreate();
    }
    ASSERT_EQ(IOResult(), 0);
    text.WriteLn("line");
    ASSERT_EQ(IOResult(), 0);
    std::filesystem::remove_all(c_ + "/Kit/Sub/Gone");
    text.Close();
    EXPECT_EQ(IOResult(), 101);
    std::filesystem::create_directories(c_ + "/Kit/Sub/Gone");
  }
}

// The lock itself: a second process asking for a held file is seen waiting
// for its lock until the first closes, and its lines come after the first's.
TEST_F(DosTest, ASecondProcessWaitsForTheHeldFile) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the wait";
  WriteHostFile(c_ + "/Kit/ZED.REQ", "");
  struct stat st{};
  ASSERT_EQ(::stat((c_ + "/Kit/ZED.REQ").c_str(), &st), 0);
  pc::rt::TextFile first;
  first.Assign("ZED.REQ");
  first.Append();
  ASSERT_EQ(IOResult(), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other run: a machine of its own over the same folder.
    pc::dos::Reset(config_);
    pc::rt::TextFile second;
    second.Assign("zed.req");
    second.AppendOrCreate();
    second.WriteLn("second");
    second.Close();
    _exit(IOResult() == 0 ? 0 : 1);
  }
  int status = 0;
  bool waiting = false;
  while (!waiting) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    waiting = LockWaitedFor(st.st_ino);
    if (!waiting) ::usleep(1000);
  }
  EXPECT_TRUE(waiting) << "the second writer did not wait for the first";
  first.WriteLn("first");
  first.Close();
  ASSERT_EQ(IOResult(), 0);
  if (waiting) {
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/ZED.REQ"), waiting ? "first\r\nsecond\r\n" : "second\r\nfirst\r\n");
}

// Two runs using one shared file: each finds the bytes whole (a cut or
// foreign file is put right), the first to end leaves it to the other, the
// last erases it, and a run after that makes it again.
TEST_F(DosTest, ASharedFileIsErasedByTheLastRunUsingIt) {
  const std::string module = "HSC module bytes\x1A\x00\xFF";
  const std::string host = c_ + "/Kit/KRL97GEN.HSC";
  WriteHostFile(host, "HSC mod");  // left cut by a run that crashed
  uint16_t one = 0;
  uint16_t two = 0;
  ASSERT_EQ(pc::dos::UseShared("krl97gen.hsc", module.data(), module.size(), one), pc::dos::kOk);
  EXPECT_EQ(ReadHostFile(host), module);
  // The other run's own open of the file, as a second process has it.
  ASSERT_EQ(pc::dos::UseShared("KRL97GEN.HSC", module.data(), module.size(), two), pc::dos::kOk);
  char buffer[64];
  uint16_t done = 0;
  ASSERT_EQ(pc::dos::Read(two, buffer, sizeof buffer, done), pc::dos::kOk);
  EXPECT_EQ(std::string(buffer, done), module);
  EXPECT_EQ(pc::dos::EndShared(one), pc::dos::kOk);
  EXPECT_EQ(ReadHostFile(host), module) << "erased under the other run";
  EXPECT_EQ(pc::dos::EndShared(two), pc::dos::kOk);
  EXPECT_FALSE(HostExists(host));
  EXPECT_EQ(pc::dos::EndShared(two), pc::dos::kInvalidHandle);

  ASSERT_EQ(pc::dos::UseShared("KRL97GEN.HSC", module.data(), module.size(), one), pc::dos::kOk);
  EXPECT_EQ(ReadHostFile(host), module);
  {
    // A disk too full for it is the run time's disk write error.
    krltest::DiskRoom disk(4);
    EXPECT_EQ(pc::dos::UseShared("OTHER.HSC", module.data(), module.size(), two),
              pc::dos::kDiskWriteError);
  }
  EXPECT_EQ(pc::dos::EndShared(one), pc::dos::kOk);
  EXPECT_FALSE(HostExists(host));
}

}  // namespace
}  // namespace dos_test
