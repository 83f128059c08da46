// DOS path resolution onto the drive folders.
#include <unistd.h>

#include "dos_fixture.h"
#include "pc/textfile.h"

namespace dos_test {
namespace {

using pc::dos::HostPath;

TEST_F(DosTest, PathsResolveLikeDos) {
  WriteHostFile(c_ + "/Kit/\xC3\xA9t\xC3\xA9.txt", "");  // "été.txt"
  struct Case {
    const char* dos_path;
    std::string host;  // relative to the drive folders' parent
  };
  const Case cases[] = {
      {"readme.txt", "/c/Kit/Readme.TXT"},            // case, relative to C:\Kit
      {"C:\\KIT\\README.TXT", "/c/Kit/Readme.TXT"},
      {"c:/kit/readme.txt", "/c/Kit/Readme.TXT"},     // slashes work too
      {"C:readme.txt", "/c/Kit/Readme.TXT"},          // drive with relative path
      {"\\kit\\sub\\..\\readme.txt", "/c/Kit/Readme.TXT"},
      {"..\\..\\..\\kit\\.\\readme.txt", "/c/Kit/Readme.TXT"},  // ".." stops at the root
      {"README.TXT. ", "/c/Kit/Readme.TXT"},          // trailing dots and blanks dropped
      {"nope\\..", "/c/Kit"},                         // a folder named
      {"\\", "/c"},
      {"sub\\New File.Txt", "/c/Kit/Sub/New File.Txt"},  // a new name keeps its spelling
      {"\x82t\x82.TXT", "/c/Kit/\xC3\xA9t\xC3\xA9.txt"},  // code page 437 as UTF-8
      {"\x82\xC4.new", "/c/Kit/\xC3\xA9\xE2\x94\x80.new"},
      {"d:data", "/d/Data"},                          // D:'s own current directory
      {"D:\\DATA\\..\\x.txt", "/d/x.txt"},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(HostPath(c.dos_path, host), pc::dos::kOk) << c.dos_path;
    EXPECT_EQ(host, top_ + c.host) << c.dos_path;
  }
}

TEST_F(DosTest, BadPathsGiveDosErrors) {
  struct Case {
    const char* dos_path;
    uint16_t code;
  };
  const Case cases[] = {
      {"nope\\x.txt", pc::dos::kPathNotFound},
      {"Q:\\x.txt", pc::dos::kPathNotFound},        // drive not mapped
      {"readme.txt\\x", pc::dos::kPathNotFound},    // a file used as a folder
      {"a?b\\x.txt", pc::dos::kPathNotFound},       // no DOS name in a folder part
      {"a|b\\x.txt", pc::dos::kPathNotFound},
      {"a*b.txt", pc::dos::kFileNotFound},          // ... or in the last part
      {"ab:c", pc::dos::kFileNotFound},
      {"a<b>", pc::dos::kFileNotFound},
      {"a\"b", pc::dos::kFileNotFound},
      {"a\x01z", pc::dos::kFileNotFound},
      {"...", pc::dos::kFileNotFound},
  };
  for (const Case& c : cases) {
    std::string host = "unchanged";
    EXPECT_EQ(HostPath(c.dos_path, host), c.code) << c.dos_path;
    EXPECT_EQ(host, "") << c.dos_path;
  }
  std::string host;
  EXPECT_EQ(HostPath(std::string_view("a\0z", 3), host), pc::dos::kFileNotFound);
}

TEST_F(DosTest, ExactSpellingWinsOverOtherCase) {
  WriteHostFile(c_ + "/Kit/name.txt", "lower");
  WriteHostFile(c_ + "/Kit/NAME.TXT", "upper");
  std::string host;
  ASSERT_EQ(HostPath("name.txt", host), pc::dos::kOk);
  EXPECT_EQ(host, c_ + "/Kit/name.txt");
  ASSERT_EQ(HostPath("NAME.TXT", host), pc::dos::kOk);
  EXPECT_EQ(host, c_ + "/Kit/NAME.TXT");
  ASSERT_EQ(HostPath("Name.Txt", host), pc::dos::kOk);
  EXPECT_EQ(host, c_ + "/Kit/NAME.TXT");  // the lowest of the others
}

// Out of the drive is out whatever the folder: one elsewhere, a sibling
// whose name starts as the drive's does ("c" and "c-private"), the folder
// holding the drive.
TEST_F(DosTest, LinksOutOfTheDriveAreNotFollowed) {
  for (const std::string& outside : {top_ + "/outside", c_ + "-private", top_}) {
    SCOPED_TRACE(outside);
    std::filesystem::create_directories(outside);
    WriteHostFile(outside + "/secret.txt", "secret");
    ASSERT_EQ(::symlink(outside.c_str(), (c_ + "/Kit/out").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/secret.txt").c_str(), (c_ + "/Kit/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/none.txt").c_str(), (c_ + "/Kit/dangling.txt").c_str()), 0);

    std::string host;
    EXPECT_EQ(HostPath("out\\secret.txt", host), pc::dos::kPathNotFound);
    EXPECT_EQ(HostPath("link.txt", host), pc::dos::kAccessDenied);
    EXPECT_FALSE(pc::dos::FileExists("link.txt"));
    EXPECT_EQ(pc::dos::ChangeDir("out"), pc::dos::kPathNotFound);
    uint16_t handle = 0;
    EXPECT_EQ(pc::dos::Open("link.txt", pc::dos::Access::kRead, handle), pc::dos::kAccessDenied);
    EXPECT_EQ(pc::dos::Create("link.txt", handle), pc::dos::kAccessDenied);
    EXPECT_EQ(pc::dos::Create("dangling.txt", handle), pc::dos::kAccessDenied);
    EXPECT_EQ(pc::dos::Create("out\\new.txt", handle), pc::dos::kPathNotFound);
    EXPECT_EQ(pc::dos::Erase("link.txt"), pc::dos::kAccessDenied);
    EXPECT_EQ(pc::dos::UseShared("link.txt", "x", 1, handle), pc::dos::kAccessDenied);
    pc::rt::TextFile text;
    text.Assign("link.txt");
    text.AppendOrCreate();
    EXPECT_EQ(pc::rt::IOResult(), 5);
    EXPECT_EQ(ReadHostFile(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(HostExists(outside + "/none.txt"));
    EXPECT_FALSE(HostExists(outside + "/new.txt"));
    for (const char* link : {"out", "link.txt", "dangling.txt"}) {
      ::unlink((c_ + "/Kit/" + link).c_str());
    }
  }

  ASSERT_EQ(::symlink((c_ + "/Kit/Sub").c_str(), (c_ + "/Kit/inside").c_str()), 0);
  std::string host;
  // A link that stays inside the drive is an ordinary folder.
  ASSERT_EQ(HostPath("inside\\x.txt", host), pc::dos::kOk);
  EXPECT_EQ(host, c_ + "/Kit/Sub/x.txt");
}

}  // namespace
}  // namespace dos_test
