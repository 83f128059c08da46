// DOS file services: handles, error codes, create, read, write, seek, erase.
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "pc/textfile.h"

#include "dos_fixture.h"

namespace dos_test {
namespace {

using namespace pc::dos;

TEST_F(DosTest, FileServicesReturnDosErrorCodes) {
  WriteHostFile(c_ + "/Kit/locked.txt", "locked");
  std::filesystem::permissions(c_ + "/Kit/locked.txt", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read);
  std::filesystem::create_directories(c_ + "/Kit/Shut");
  std::filesystem::permissions(c_ + "/Kit/Shut", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
  uint16_t h = 0;
  struct Case {
    const char* what;
    uint16_t code;
    uint16_t expected;
  };
  const Case cases[] = {
      {"open missing", Open("missing.txt", Access::kRead, h), kFileNotFound},
      {"open in missing folder", Open("nope\\x.txt", Access::kRead, h), kPathNotFound},
      {"open a folder", Open("sub", Access::kRead, h), kAccessDenied},
      {"open no DOS name", Open("a?.txt", Access::kRead, h), kFileNotFound},
      {"open read-only to write", Open("locked.txt", Access::kWrite, h), kAccessDenied},
      {"open read-only to read and write", Open("locked.txt", Access::kReadWrite, h), kAccessDenied},
      {"create over read-only", Create("locked.txt", h), kAccessDenied},
      {"create a folder", Create("SUB", h), kAccessDenied},
      {"create a folder name", Create("sub\\", h), kAccessDenied},
      {"create in missing folder", Create("nope\\x.txt", h), kPathNotFound},
      {"create in read-only folder", Create("shut\\x.txt", h), kAccessDenied},
      {"create no DOS name", Create("a*.txt", h), kAccessDenied},
      {"erase missing", Erase("missing.txt"), kFileNotFound},
      {"erase read-only", Erase("locked.txt"), kAccessDenied},
      {"erase a folder", Erase("sub"), kAccessDenied},
      {"erase in missing folder", Erase("nope\\x.txt"), kPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  EXPECT_TRUE(HostExists(c_ + "/Kit/locked.txt"));
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/locked.txt"), "locked");
  EXPECT_FALSE(HostExists(c_ + "/Kit/Shut/x.txt"));

  // Reading a read-only file is fine.
  ASSERT_EQ(Open("LOCKED.TXT", Access::kRead, h), kOk);
  char buffer[16];
  uint16_t done = 0;
  EXPECT_EQ(Read(h, buffer, sizeof buffer, done), kOk);
  EXPECT_EQ(std::string(buffer, done), "locked");
  EXPECT_EQ(Write(h, "x", 1, done), kAccessDenied);  // handle opened for reading
  EXPECT_EQ(Close(h), kOk);
}

TEST_F(DosTest, BadHandlesAreRefused) {
  char byte = 0;
  uint16_t done = 0;
  uint32_t position = 0;
  for (uint16_t handle : {uint16_t{5}, uint16_t{19}, uint16_t{20}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(Close(handle), kInvalidHandle) << handle;
    EXPECT_EQ(Read(handle, &byte, 1, done), kInvalidHandle) << handle;
    EXPECT_EQ(Write(handle, &byte, 1, done), kInvalidHandle) << handle;
    EXPECT_EQ(Seek(handle, Whence::kStart, 0, position), kInvalidHandle) << handle;
  }
  uint16_t handle = 0;
  ASSERT_EQ(Create("x.txt", handle), kOk);
  ASSERT_EQ(Close(handle), kOk);
  EXPECT_EQ(Close(handle), kInvalidHandle);  // closed twice
  EXPECT_EQ(Write(handle, &byte, 1, done), kInvalidHandle);
}

TEST_F(DosTest, FifteenFilesCanBeOpen) {
  uint16_t handles[15];
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(Create("f" + std::to_string(i), handles[i]), kOk) << i;
    EXPECT_GE(handles[i], 5);
  }
  uint16_t extra = 0;
  EXPECT_EQ(Open("readme.txt", Access::kRead, extra), kTooManyOpenFiles);
  EXPECT_EQ(Create("f15", extra), kTooManyOpenFiles);
  EXPECT_FALSE(HostExists(c_ + "/Kit/f15"));
  ASSERT_EQ(Close(handles[7]), kOk);
  ASSERT_EQ(Open("readme.txt", Access::kRead, extra), kOk);
  EXPECT_EQ(extra, handles[7]);  // the lowest free handle again
}

TEST_F(DosTest, CreateReplacesAtTheCloseAndWriteOfNothingCuts) {
  WriteHostFile(c_ + "/Kit/data.bin", "old contents that are long");
  uint16_t h = 0;
  ASSERT_EQ(Create("DATA.BIN", h), kOk);
  // The new file is written beside the old one, which stays until the close.
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/data.bin"), "old contents that are long");
  uint16_t done = 0;
  ASSERT_EQ(Write(h, "0123456789", 10, done), kOk);
  EXPECT_EQ(done, 10);
  uint32_t position = 0;
  ASSERT_EQ(Seek(h, Whence::kCurrent, -6, position), kOk);
  EXPECT_EQ(position, 4u);
  ASSERT_EQ(Write(h, nullptr, 0, done), kOk);  // truncates at 4
  ASSERT_EQ(Seek(h, Whence::kEnd, 0, position), kOk);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(Seek(h, Whence::kStart, -1, position), kInvalidFunction);
  ASSERT_EQ(Seek(h, Whence::kStart, 1, position), kOk);
  char buffer[8] = {};
  ASSERT_EQ(Read(h, buffer, sizeof buffer, done), kOk);
  EXPECT_EQ(std::string(buffer, done), "123");
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/data.bin"), "0123");

  // A new file gets the name as given; the old one keeps its spelling.
  ASSERT_EQ(Create("Brand New.Dat", h), kOk);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_TRUE(HostExists(c_ + "/Kit/Brand New.Dat"));
  EXPECT_TRUE(FileExists("brand new.dat"));
  EXPECT_FALSE(FileExists("sub"));
  // A directory search reports the name as stored.
  std::string stored;
  EXPECT_EQ(StoredName("BRAND new.dat", stored), kOk);
  EXPECT_EQ(stored, "Brand New.Dat");
  EXPECT_EQ(StoredName("c:\\KIT\\readme.txt", stored), kOk);
  EXPECT_EQ(stored, "Readme.TXT");
  EXPECT_EQ(StoredName("sub", stored), kFileNotFound);
  EXPECT_EQ(StoredName("absent.txt", stored), kFileNotFound);
  EXPECT_EQ(StoredName("nowhere\\readme.txt", stored), kPathNotFound);
  EXPECT_EQ(stored, "");
  EXPECT_EQ(Erase("BRAND NEW.DAT"), kOk);
  EXPECT_FALSE(HostExists(c_ + "/Kit/Brand New.Dat"));
}

// A full disk: the write is short, and the replacement it belonged to is
// never put in place; the old file stays whole.
TEST_F(DosTest, WriteOnAFullDiskIsShortAndTheOldFileStays) {
  WriteHostFile(c_ + "/Kit/full", "old");
  uint16_t h = 0;
  ASSERT_EQ(Create("full", h), kOk);
  {
    krltest::DiskRoom room(2);
    uint16_t done = 99;
    EXPECT_EQ(Write(h, "abc", 3, done), kOk);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(Write(h, "d", 1, done), kOk);
    EXPECT_EQ(done, 0);
  }
  EXPECT_EQ(Close(h), kDiskWriteError);
  EXPECT_EQ(ReadHostFile(c_ + "/Kit/full"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c_ + "/Kit"),
                          std::filesystem::directory_iterator()),
            3) << "the replacement is erased";
}

// A FIFO with no writer would hold a plain open for reading forever, and one
// with no reader an open for writing; a socket cannot be opened at all; a
// device is no file either. Each is access denied, at once.
TEST_F(DosTest, OnlyRegularFilesOpen) {
  std::vector<std::string> names;
  ASSERT_TRUE(MakeFifo("PIPE.REQ"));
  names.push_back("pipe.req");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = c_ + "/Kit/sock.req";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  names.push_back("SOCK.REQ");
  // The host's null device (1, 3), where device nodes can be made.
  if (::mknod((c_ + "/Kit/null.req").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    names.push_back("null.req");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    uint16_t h = 0;
    EXPECT_EQ(Open(name, Access::kRead, h), kAccessDenied);
    EXPECT_EQ(Open(name, Access::kWrite, h), kAccessDenied);
    EXPECT_EQ(Open(name, Access::kReadWrite, h), kAccessDenied);
    EXPECT_EQ(Create(name, h), kAccessDenied);
    EXPECT_EQ(ExtendedOpen(name, Access::kReadWrite, Share::kDenyAll,
                           kIfExistsOpen | kIfMissingCreate, h),
              kAccessDenied);
    pc::rt::TextFile text;
    text.Assign(name);
    text.Reset();
    EXPECT_EQ(pc::rt::IOResult(), 5);
    text.AppendOrCreate();
    EXPECT_EQ(pc::rt::IOResult(), 5);
    text.Rewrite();
    EXPECT_EQ(pc::rt::IOResult(), 5);
    EXPECT_FALSE(text.IsOpen());
    EXPECT_EQ(Open("readme.txt", Access::kRead, h), kOk);  // no handle was lost
    EXPECT_EQ(Close(h), kOk);
  }
  ::close(sock);
}

TEST_F(DosTest, ExtendedOpenActionsAndDenyAll) {
  WriteHostFile(c_ + "/Kit/old.txt", "old");
  struct Case {
    const char* name;
    uint8_t action;
    uint16_t code;
    const char* after;  // the host file afterwards; nullptr: none
  };
  const Case cases[] = {
      {"old.txt", kIfExistsFail | kIfMissingCreate, kFileExists, "old"},
      {"old.txt", kIfExistsOpen | kIfMissingFail, kOk, "old"},
      {"old.txt", kIfExistsReplace | kIfMissingFail, kOk, ""},
      {"new.txt", kIfExistsOpen | kIfMissingFail, kFileNotFound, nullptr},
      {"new.txt", kIfExistsFail | kIfMissingCreate, kOk, ""},
      {"new.txt", 0x03, kInvalidFunction, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.action));
    uint16_t h = 0;
    EXPECT_EQ(ExtendedOpen(c.name, Access::kReadWrite, Share::kDenyAll, c.action, h), c.code);
    if (c.code == kOk) {
      // Held: asking for it deny-all again in this run is refused, not
      // waited on; a plain open still gets it.
      uint16_t again = 0;
      EXPECT_EQ(ExtendedOpen(c.name, Access::kReadWrite, Share::kDenyAll,
                             kIfExistsOpen | kIfMissingFail, again),
                kSharingViolation);
      EXPECT_EQ(Open(c.name, Access::kRead, again), kOk);
      EXPECT_EQ(Close(again), kOk);
      EXPECT_EQ(Close(h), kOk);
    }
    const std::string host = c_ + "/Kit/" + c.name;
    EXPECT_EQ(HostExists(host), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(ReadHostFile(host), c.after);
    }
  }
  // Closed, it can be held again.
  uint16_t h = 0;
  EXPECT_EQ(ExtendedOpen("old.txt", Access::kWrite, Share::kDenyAll, kIfExistsOpen, h), kOk);
  EXPECT_EQ(Close(h), kOk);
}

TEST_F(DosTest, StandardOutputGoesToTheConsole) {
  uint16_t done = 0;
  EXPECT_EQ(Write(1, "hello\r\n", 7, done), kOk);
  EXPECT_EQ(done, 7);
  EXPECT_EQ(Write(4, "printer", 7, done), kOk);  // PRN takes it and shows nothing
  WriteStdout("!");
  EXPECT_EQ(captured_stdout, "hello\r\n!");
}

}  // namespace
}  // namespace dos_test
