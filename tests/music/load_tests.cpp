// LoadMusic, FreeMusic and PlayMusic of the loaded module, as appgen uses
// them, and the start-up banner.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module_builder.h"
#include "music/music.h"
#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/start/boot.h"
#include "pc/timer.h"

namespace {

using music_test::ModuleBuilder;
using music_test::Note;
namespace hsc = music::hsc;

class MusicFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/krl-music-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (booted_) {
      music::StopMusic();
      music::FreeMusic();
      pc::Shutdown();
    }
    std::filesystem::remove_all(folder_);
  }
  void Boot(size_t heap_bytes = 450000, std::vector<std::string> args = {}) {
    pc::Settings s;
    s.heap_bytes = heap_bytes;
    s.start_time_s = 12 * 3600;
    std::string error;
    ASSERT_TRUE(pc::Boot(s, error)) << error;
    booted_ = true;
    pc::dos::Config config;
    config.drive_folder['C' - 'A'] = folder_;
    config.host_cwd = folder_;
    config.program_name = "appgen";
    config.args = std::move(args);
    pc::dos::Reset(config);
  }
  void WriteFile(const std::string& name, size_t size) {
    ModuleBuilder m(hsc::kMaxPatterns, 64);
    m.Orders({0});
    m.Cell(0, 0, 0, Note(0, 4), 0);
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<std::streamsize>(size));
  }

  std::string folder_;
  bool booted_ = false;
};

TEST_F(MusicFiles, LoadsAModuleIntoOneHeapBlockAndPlaysIt) {
  Boot();
  WriteFile("KRL97GEN.HSC", 7348);
  pc::timer::Handler bios = pc::timer::GetHook();
  size_t free_before = pc::rt::MaxAvail();
  ASSERT_TRUE(music::LoadMusic("krl97gen.hsc"));
  EXPECT_EQ(free_before - pc::rt::MaxAvail(), 7348u);
  music::PlayMusic();
  EXPECT_NE(pc::timer::GetHook(), bios);
  // Giving the block back while it plays stops the tune first.
  music::FreeMusic();
  EXPECT_EQ(pc::timer::GetHook(), bios);
  EXPECT_EQ(pc::rt::MaxAvail(), free_before);
  music::PlayMusic();  // nothing loaded: nothing plays
  EXPECT_EQ(pc::timer::GetHook(), bios);
  music::FreeMusic();  // and nothing to free
  EXPECT_EQ(pc::rt::MaxAvail(), free_before);
}

TEST_F(MusicFiles, RefusesWhatCannotBeLoaded) {
  struct Case {
    const char* name;
    size_t file_size;  // 0: no file
    size_t heap_bytes;
  };
  const Case cases[] = {
      {"missing file", 0, 450000},
      {"shorter than instruments, orders and a pattern", hsc::kMinModuleSize - 1, 450000},
      {"larger than 50 patterns", hsc::kMaxModuleSize + 1, 450000},
      {"heap too small", 7348, 7347},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.heap_bytes);
    if (c.file_size) WriteFile("TUNE.HSC", c.file_size);
    pc::timer::Handler bios = pc::timer::GetHook();
    size_t free_before = pc::rt::MaxAvail();
    EXPECT_FALSE(music::LoadMusic("TUNE.HSC"));  // and no run-time error stop
    EXPECT_EQ(pc::rt::MaxAvail(), free_before);
    music::PlayMusic();
    EXPECT_EQ(pc::timer::GetHook(), bios);
    TearDown();
    booted_ = false;
    SetUp();
  }
}

TEST_F(MusicFiles, LoadsTheSmallestAndLargestModules) {
  for (size_t size : {hsc::kMinModuleSize, hsc::kMaxModuleSize}) {
    SCOPED_TRACE(size);
    Boot(size);
    WriteFile("TUNE.HSC", size);
    EXPECT_TRUE(music::LoadMusic("TUNE.HSC"));
    EXPECT_EQ(pc::rt::MaxAvail(), 0u);
    music::FreeMusic();
    EXPECT_EQ(pc::rt::MaxAvail(), size);
    TearDown();
    booted_ = false;
    SetUp();
  }
}

TEST_F(MusicFiles, StartUpNamesThePlayerWhenTheLastParameterIsHash) {
  struct Case {
    std::vector<std::string> args;
    bool banner;
  };
  const Case cases[] = {
      {{"/#"}, true}, {{"/500", "/#"}, true}, {{"/#", "/500"}, false}, {{}, false}, {{"/#x"}, false}};
  for (const Case& c : cases) {
    Boot(450000, c.args);
    music::StartUpPlayer();
    std::string first_row;
    for (int x = 0; x < 80; ++x) first_row += static_cast<char>(pc::TextBuffer()[x * 2]);
    bool shown = first_row.rfind(std::string(music::kBanner), 0) == 0;
    EXPECT_EQ(shown, c.banner) << (c.args.empty() ? "" : c.args.back()) << " [" << first_row << "]";
    TearDown();
    booted_ = false;
    SetUp();
  }
}

}  // namespace
