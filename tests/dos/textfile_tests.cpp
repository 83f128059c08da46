// The run time's text and untyped files and their IOResult codes.
#include "pc/textfile.h"

#include <functional>

#include "dos_fixture.h"

namespace dos_test {
namespace {

using pc::rt::IOResult;

TEST_F(DosTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  const std::string x100(100, 'x');
  const std::string x200(200, 'x');
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"empty", "", "new\r\n"},
      {"no Ctrl-Z", "abc\r\n", "abc\r\nnew\r\n"},
      {"Ctrl-Z at the end", "abc\r\n\x1A", "abc\r\nnew\r\n"},
      {"Ctrl-Z with bytes after it", "abc\x1A" "def", "abcnew\r\n"},
      {"two: the first counts", "ab\x1A" "cd\x1A" "ef", "abnew\r\n"},
      {"first byte of the last 128", "\x1A" + std::string(127, 'x'), "new\r\n"},
      {"one byte before the last 128", "\x1A" + std::string(128, 'x'),
       "\x1A" + std::string(128, 'x') + "new\r\n"},
      {"earlier one kept, later one cuts", x100 + "\x1A" + x200 + "\x1A" + "tail",
       x100 + "\x1A" + x200 + "new\r\n"},
  };
  for (const Case& c : cases) {
    WriteHostFile(c_ + "/Kit/ZED.REQ", c.before);
    pc::rt::TextFile file;
    file.Assign("zed.REQ");
    file.Append();
    file.WriteLn("new");
    file.Close();
    EXPECT_EQ(IOResult(), 0) << c.what;
    EXPECT_EQ(ReadHostFile(c_ + "/Kit/ZED.REQ"), c.after) << c.what;
  }
}

TEST_F(DosTest, AppendOrCreateMakesAMissingFileAndGivesItsSize) {
  pc::rt::TextFile file;
  file.Assign("New.Req");
  for (const char* line : {"one", "two"}) {
    file.AppendOrCreate();
    EXPECT_EQ(file.SizeAtOpen(), line[0] == 'o' ? 0u : 5u);
    file.WriteLn(line);
    file.Close();
  }
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/New.Req"), "one\r\ntwo\r\n");
}

// The run time's output files are held alone from open to close (another
// run asking for them waits its turn; this run is refused), its input files
// are not.
TEST_F(DosTest, OutputFilesAreHeldUntilClosed) {
  WriteHostFile(c_ + "/Kit/held.txt", "");
  const auto held = [] {
    uint16_t h = 0;
    const uint16_t code = pc::dos::ExtendedOpen("held.txt", pc::dos::Access::kWrite, pc::dos::Share::kDenyAll,
                                                pc::dos::kIfExistsOpen, h);
    if (code == pc::dos::kOk) pc::dos::Close(h);
    return code == pc::dos::kSharingViolation;
  };
  pc::rt::TextFile text;
  text.Assign("HELD.TXT");
  pc::rt::File file;
  file.Assign("held.txt");
  struct Case {
    const char* what;
    std::function<void()> open, close;
    bool holds;
  };
  const Case cases[] = {
      {"TextFile Rewrite", [&] { text.Rewrite(); }, [&] { text.Close(); }, true},
      {"TextFile Append", [&] { text.Append(); }, [&] { text.Close(); }, true},
      {"TextFile AppendOrCreate", [&] { text.AppendOrCreate(); }, [&] { text.Close(); }, true},
      {"File Rewrite", [&] { file.Rewrite(); }, [&] { file.Close(); }, true},
      {"TextFile Reset", [&] { text.Reset(); }, [&] { text.Close(); }, false},
      {"File Reset", [&] { file.Reset(); }, [&] { file.Close(); }, false},
  };
  for (const Case& c : cases) {
    c.open();
    EXPECT_EQ(IOResult(), 0) << c.what;
    EXPECT_EQ(held(), c.holds) << c.what;
    c.close();
    EXPECT_EQ(IOResult(), 0) << c.what;
    EXPECT_FALSE(held()) << c.what;
  }
}

TEST_F(DosTest, TextFileWritesCrLfLines) {
  WriteHostFile(c_ + "/Kit/out.txt", "old and long contents");
  pc::rt::TextFile file;
  file.Assign("OUT.TXT");
  file.Rewrite();
  EXPECT_TRUE(file.IsOpen());
  file.Write("ab");
  file.Write("");  // writes nothing (and truncates nothing)
  file.WriteLn("c");
  file.WriteLn();
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/out.txt"), "abc\r\n\r\n");

  file.Append();
  file.Write("");
  file.Write("\xC4\xCD");  // code page 437 bytes go as they are
  file.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/out.txt"), "abc\r\n\r\n\xC4\xCD");
}

TEST_F(DosTest, TextFileErrorsGoToIOResult) {
  pc::rt::TextFile file;
  file.Assign("missing.req");
  file.Reset();
  EXPECT_EQ(IOResult(), 2);
  EXPECT_EQ(IOResult(), 0);  // read and cleared
  file.Append();
  EXPECT_EQ(IOResult(), 2);
  EXPECT_FALSE(HostExists(c_ + "/Kit/missing.req"));
  file.Close();
  EXPECT_EQ(IOResult(), 103);
  file.Write("x");
  EXPECT_EQ(IOResult(), 103);

  file.Assign("readme.txt");
  file.Reset();
  EXPECT_EQ(IOResult(), 0);
  file.WriteLn("x");
  EXPECT_EQ(IOResult(), 105);
  file.Close();
  EXPECT_EQ(IOResult(), 0);

  file.Assign("nope\\x.req");
  file.Rewrite();
  EXPECT_EQ(IOResult(), 3);
  file.Assign("a?b.req");
  file.Rewrite();
  EXPECT_EQ(IOResult(), 5);

  // While an error is pending, file operations are skipped.
  file.Assign("nope\\x.req");
  file.Rewrite();
  file.Assign("later.req");
  file.Rewrite();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(HostExists(c_ + "/Kit/later.req"));
  EXPECT_EQ(IOResult(), 3);  // the first error is the one kept
  file.Rewrite();
  EXPECT_TRUE(file.IsOpen());
  file.Close();
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(DosTest, FullDiskIsRunTimeError101) {
  krltest::DiskRoom room(2);
  pc::rt::TextFile text;
  text.Assign("FULL");
  text.Rewrite();
  EXPECT_EQ(IOResult(), 0);
  text.WriteLn("line");
  EXPECT_EQ(IOResult(), 101);
  // A file that was not written whole is not put in place.
  text.Close();
  EXPECT_EQ(IOResult(), 101);

  pc::rt::File file;
  file.Assign("FULL");
  file.Rewrite();
  file.BlockWrite("abc", 3);
  EXPECT_EQ(IOResult(), 101);
  file.Close();
  EXPECT_EQ(IOResult(), 101);
  EXPECT_FALSE(HostExists(c_ + "/Kit/FULL"));
}

TEST_F(DosTest, UntypedFileRoundTrip) {
  const std::string module("HSC\0\x1A\xFF module", 14);
  pc::rt::File file;
  file.Assign("KRL97GEN.HSC");
  file.Rewrite();
  file.BlockWrite(module.data(), static_cast<uint16_t>(module.size()));
  file.Close();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/KRL97GEN.HSC"), module);

  file.Reset();
  EXPECT_EQ(file.FileSize(), module.size());
  char buffer[32] = {};
  uint16_t done = 0;
  file.BlockRead(buffer, sizeof buffer, done);  // a short read is no error
  EXPECT_EQ(std::string(buffer, done), module);
  file.Close();
  EXPECT_EQ(IOResult(), 0);

  file.Erase();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_FALSE(HostExists(c_ + "/Kit/KRL97GEN.HSC"));
  file.Erase();
  EXPECT_EQ(IOResult(), 2);
  file.BlockWrite("x", 1);
  EXPECT_EQ(IOResult(), 103);
  EXPECT_EQ(file.FileSize(), 0u);
  EXPECT_EQ(IOResult(), 103);
  file.Close();
  EXPECT_EQ(IOResult(), 103);
}

}  // namespace
}  // namespace dos_test
