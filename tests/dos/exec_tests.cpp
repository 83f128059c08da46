// The command interpreter stand-in and its COPY.
#include <sys/stat.h>
#include <unistd.h>

#include "dos_fixture.h"

namespace dos_test {
namespace {

using namespace pc::dos;

// The leading blanks and the CR LF are part of the expected text, since the tests compare the
// whole captured output byte for byte.
constexpr const char* kOneCopied = "        1 file(s) copied\r\n";
constexpr const char* kNoneCopied = "        0 file(s) copied\r\n";
// The explicit length of 15 keeps the bytes after the NUL: built from the bare literal, the string
// would end after the 6 bytes of "script". With NUL, 0x1A and CR LF inside, a copy that stops at a
// text end mark or converts line ends fails the comparison.
const std::string kScript("script\0\x1A\r\nbytes", 15);

class CopyTest : public DosTest {
 protected:
  // The base set-up must run first, because it makes the folders and fills in c_. The source then
  // lies in C:\Kit, the starting directory, so the tests can name it without a path.
  void SetUp() override {
    DosTest::SetUp();
    WriteHostFile(c_ + "/Kit/vk-trlk.ipx", kScript);
  }
  // Runs "/c copy ..." and gives what the interpreter printed.
  std::string Copy(const std::string& arguments) {
    // The capture only ever grows, so it is emptied here to hold the output of this one command.
    captured_stdout.clear();
    // Exec is expected to give kOk even when the copy fails; a failure shows only in the printed
    // text.
    EXPECT_EQ(Exec("C:\\COMMAND.COM", "/c copy " + arguments), kOk);
    return captured_stdout;
  }
};

TEST_F(CopyTest, CopiesIntoAFolderOrOntoAName) {
  struct Case {
    const char* arguments;
    const char* created;  // host file below the drives' parent
  };
  const Case cases[] = {
      {"vk-trlk.ipx D:\\DATA", "/d/Data/vk-trlk.ipx"},
      {"VK-TRLK.IPX d:\\data\\", "/d/Data/vk-trlk.ipx"},   // the source's own name
      {"vk-trlk.ipx D:\\Data\\Script.IPX", "/d/Data/Script.IPX"},
      {"C:\\KIT\\vk-trlk.ipx D:", "/d/vk-trlk.ipx"},       // D:'s current directory
      {"vk-trlk.ipx sub", "/c/Kit/Sub/vk-trlk.ipx"},
      {"vk-trlk.ipx D:\\NEWNAME", "/d/NEWNAME"},            // no such folder: a file name
  };
  // Each row starts with a fresh D: and no copy in Sub. The first two rows create the same file,
  // so a leftover from one would let the next pass without copying.
  for (const Case& c : cases) {
    std::filesystem::remove_all(d_);
    std::filesystem::create_directories(d_ + "/Data");
    std::filesystem::remove(c_ + "/Kit/Sub/vk-trlk.ipx");
    EXPECT_EQ(Copy(c.arguments), kOneCopied) << c.arguments;
    EXPECT_EQ(ReadHostFile(top_ + c.created), kScript) << c.arguments;
  }

  // Onto an existing file: replaced, under its own spelling; date and time kept.
  WriteHostFile(d_ + "/Data/OLD.IPX", "a much longer old file that goes");
  EXPECT_EQ(Copy("vk-trlk.ipx d:\\data\\old.ipx"), kOneCopied);
  EXPECT_EQ(ReadHostFile(d_ + "/Data/OLD.IPX"), kScript);
  // Host names differ by case, so a wrong lookup would leave a second file beside OLD.IPX.
  EXPECT_FALSE(HostExists(d_ + "/Data/old.ipx"));
  struct stat source{}, copy{};
  ASSERT_EQ(::stat((c_ + "/Kit/vk-trlk.ipx").c_str(), &source), 0);
  ASSERT_EQ(::stat((d_ + "/Data/OLD.IPX").c_str(), &copy), 0);
  // Only whole seconds are compared; a lost fraction of a second passes.
  EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
}

TEST_F(CopyTest, FailuresAreReportedAsDosDoes) {
  // The link leads from D: to the folder holding both drives, so a path through it leaves the
  // drive and must be refused.
  ASSERT_EQ(::symlink(top_.c_str(), (d_ + "/Data/up").c_str()), 0);
  WriteHostFile(d_ + "/Data/locked.ipx", "locked");
  ::chmod((d_ + "/Data/locked.ipx").c_str(), 0444);
  ASSERT_EQ(::mkfifo((d_ + "/Data/pipe").c_str(), 0666), 0);
  struct Case {
    const char* arguments;
    std::string output;
  };
  // The rows share one set of files without a reset, which works because each must fail and change
  // nothing. A missing target means the current directory, here the source's own folder. The last
  // three rows are refused for their arguments, before any copying, and so print no count.
  const Case cases[] = {
      {"nofile.txt D:\\DATA", std::string("File not found - nofile.txt\r\n") + kNoneCopied},
      {"nope\\vk-trlk.ipx D:\\", std::string("File not found - nope\\vk-trlk.ipx\r\n") + kNoneCopied},
      {"sub D:\\", std::string("File not found - sub\r\n") + kNoneCopied},
      {"..\\..\\..\\c\\Kit\\vk-trlk.ipx D:\\", std::string("File not found - ..\\..\\..\\c\\Kit\\vk-trlk.ipx\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\NOPE\\X.IPX", std::string("Invalid path\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\NOPE\\", std::string("Invalid path\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\DATA\\UP\\", std::string("Invalid path\r\n") + kNoneCopied},
      {"vk-trlk.ipx C:\\KIT", std::string("File cannot be copied onto itself\r\n") + kNoneCopied},
      {"vk-trlk.ipx", std::string("File cannot be copied onto itself\r\n") + kNoneCopied},
      {"vk-trlk.ipx .\\VK-TRLK.IPX", std::string("File cannot be copied onto itself\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\DATA\\LOCKED.IPX", std::string("File creation error\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\DATA\\A*B", std::string("File creation error\r\n") + kNoneCopied},
      {"vk-trlk.ipx D:\\DATA\\PIPE", std::string("File creation error\r\n") + kNoneCopied},
      {"D:\\DATA\\PIPE C:\\", std::string("Access denied - D:\\DATA\\PIPE\r\n") + kNoneCopied},
      {"vk-trlk.ipx Q:\\", std::string("Invalid drive specified\r\n") + kNoneCopied},
      {"", "Required parameter missing\r\n"},
      {"a b c", "Too many parameters\r\n"},
      {"vk-trlk.ipx D:\\ /Q", "Invalid switch - /Q\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy(c.arguments), c.output) << c.arguments;
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/vk-trlk.ipx"), kScript);  // never truncated
  EXPECT_EQ(ReadHostFile(d_ + "/Data/locked.ipx"), "locked");
  // This is where the copy through the "up" link would have landed.
  EXPECT_FALSE(HostExists(top_ + "/vk-trlk.ipx"));
  EXPECT_FALSE(HostExists(d_ + "/NOPE"));
}

TEST_F(CopyTest, OnlyCopyUnderSlashCRuns) {
  struct Case {
    const char* program;
    const char* tail;
    uint16_t code;
    std::string output;
  };
  // No COMMAND.COM exists on the drives: the last part of the program path decides, in either case
  // and with either slash. An unknown command still gives kOk and prints its message, while
  // another program gives kFileNotFound and prints nothing.
  const Case cases[] = {
      {"C:\\COMMAND.COM", "  /C   COPY   vk-trlk.ipx   D:\\  \r", kOk, kOneCopied},
      {"c:/dos/command.com", "/ccopy vk-trlk.ipx D:\\", kOk, kOneCopied},
      {"C:\\COMMAND.COM", "/c copy vk-trlk.ipx,D:\\ /y", kOk, kOneCopied},
      {"C:\\COMMAND.COM", "/c dir", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.COM", "/c copyvk-trlk.ipx D:\\", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.COM", "copy vk-trlk.ipx D:\\", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.COM", "/c", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.COM", "", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.COM", "-c copy vk-trlk.ipx D:\\", kOk, "Bad command or file name\r\n"},
      {"C:\\COMMAND.EXE", "/c copy vk-trlk.ipx D:\\", kFileNotFound, ""},
      {"C:\\BIN\\SH", "/c copy vk-trlk.ipx D:\\", kFileNotFound, ""},
      {"", "/c copy vk-trlk.ipx D:\\", kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    // Removing the last copy ties the existence check below to this row alone.
    std::filesystem::remove(d_ + "/vk-trlk.ipx");
    captured_stdout.clear();
    EXPECT_EQ(Exec(c.program, c.tail), c.code) << c.program << " " << c.tail;
    EXPECT_EQ(captured_stdout, c.output) << c.program << " " << c.tail;
    EXPECT_EQ(HostExists(d_ + "/vk-trlk.ipx"), c.output == kOneCopied) << c.tail;
  }
}

TEST_F(CopyTest, CopyOntoAFullDiskFails) {
  WriteHostFile(c_ + "/Kit/old.ipx", "the copy made last time");
  // Room for 14 bytes is one short of the 15 in the source, so the copy breaks off at its very
  // end.
  krltest::DiskRoom room(kScript.size() - 1);
  EXPECT_EQ(Copy("vk-trlk.ipx full"), std::string("Insufficient disk space\r\n") + kNoneCopied);
  EXPECT_FALSE(HostExists(c_ + "/Kit/full"));  // what did not fit is taken back
  // A copy over an older one leaves that one whole, and nothing beside it.
  EXPECT_EQ(Copy("vk-trlk.ipx old.ipx"), std::string("Insufficient disk space\r\n") + kNoneCopied);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/old.ipx"), "the copy made last time");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(c_ + "/Kit")) {
    // Adds 1 for each name that starts with a dot, so a leftover under any other name would not be
    // counted.
    entries += entry.path().filename().string()[0] == '.';
  }
  EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace dos_test
