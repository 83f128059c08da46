// A DOS machine over temporary host folders: C: and D: are folders of one
// mkdtemp folder, with C:\Kit (holding "Readme.TXT" and the folder "Sub") as
// the starting directory and D:\Data on D:. Standard output is captured.
// Each test has a machine of its own, headless.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/disk_room.h"
#include "pc/dos.h"
#include "pc/runtime.h"
#include "pc/start/boot.h"

namespace dos_test {

inline std::string captured_stdout;

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool HostExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/krl-dos-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
    c_ = top_ + "/c";
    d_ = top_ + "/d";
    std::filesystem::create_directories(c_ + "/Kit/Sub");
    std::filesystem::create_directories(d_ + "/Data");
    WriteHostFile(c_ + "/Kit/Readme.TXT", "read me\r\n");
    config_.drive_folder['C' - 'A'] = c_;
    config_.drive_folder['D' - 'A'] = d_;
    config_.host_cwd = c_ + "/Kit";
    config_.program_name = "appgen";
    std::string error;
    ASSERT_TRUE(pc::Boot(pc::Settings{}, error)) << error;
    Boot();
    captured_stdout.clear();
    pc::dos::detail::stdout_writer = [](std::string_view bytes) { captured_stdout += bytes; };
    pc::rt::IOResult();
  }

  void TearDown() override {
    pc::rt::IOResult();
    pc::dos::detail::stdout_writer = nullptr;
    pc::dos::Reset(pc::dos::Config{});  // closes whatever a test left open
    pc::Shutdown();
    // Give write permission back so that the tree can go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top_)) {
      if (entry.is_directory() && !entry.is_symlink()) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
      }
    }
    std::filesystem::remove_all(top_);
  }

  void Boot() { pc::dos::Reset(config_); }

  // Makes a host FIFO under a DOS name in C:\Kit.
  bool MakeFifo(const std::string& name) { return ::mkfifo((c_ + "/Kit/" + name).c_str(), 0666) == 0; }

  std::string top_, c_, d_;
  pc::dos::Config config_;
};

}  // namespace dos_test
