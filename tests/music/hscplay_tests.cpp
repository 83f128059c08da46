// hscplay as a user runs it: the register listing against the player's own
// writes, the WAV it renders, and its answers to bad files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module_builder.h"
#include "tests/common/run_program.h"
#include "music/player.h"
#include "music/tunes.h"

namespace {

using music_test::Capture;
using music_test::ClearWrites;
using music_test::Writes;

using krltest::Result;

// A temporary file name of this test process's own: ctest runs the tests
// of this file side by side.
std::string TempName(const std::string& name) {
  return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
}

// hscplay with its arguments (white-space separated), started as every
// end-to-end test starts a program.
Result RunHscplay(const std::string& args) {
  std::vector<std::string> argv;
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  return krltest::RunProgram(std::string(KRL_BIN_DIR) + "/hscplay", argv,
                             std::filesystem::current_path());
}

std::string Listing(const std::vector<std::pair<uint8_t, uint8_t>>& writes) {
  std::string text;
  for (auto [reg, value] : writes) {
    char line[8];
    std::snprintf(line, sizeof line, "%02X %02X\n", reg, value);
    text += line;
  }
  return text;
}

TEST(Hscplay, ListsTheWritesOfTheStartAndOfEachTick) {
  const std::string file = std::string(KRL_BUILD_DIR) + "/music/reqgen.hsc";
  Result r = RunHscplay(file + " --registers --ticks 40");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The same module through the player core, with the card detection the
  // machine's player does first.
  music::Player player(Capture);
  ClearWrites();
  player.Start(music::tunes::kRequestMusic, sizeof music::tunes::kRequestMusic);
  std::string expected =
      "init\n04 60\n04 80\n02 FF\n04 21\n04 60\n04 80\n" + Listing(Writes());
  for (int t = 0; t < 40; ++t) {
    ClearWrites();
    player.Tick();
    expected += "tick " + std::to_string(t) + "\n" + Listing(Writes());
  }
  EXPECT_EQ(r.out, expected);
}

TEST(Hscplay, AnswersBadFilesWithOneLineAndExitCode1) {
  const std::string short_file = TempName("hscplay_short.hsc");
  {
    std::ofstream out(short_file, std::ios::binary);
    out << std::string(2000, '\0');
  }
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"/nonexistent/TUNE.HSC --registers",
       "hscplay: cannot open /nonexistent/TUNE.HSC: No such file or directory\n"},
      {short_file + " --registers", "hscplay: " + short_file + " is not an HSC module (2000 bytes)\n"},
      {short_file + " --wav /dev/null", "hscplay: " + short_file + " is not an HSC module (2000 bytes)\n"},
  };
  for (const Case& c : cases) {
    Result r = RunHscplay(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
  std::filesystem::remove(short_file);
}

TEST(Hscplay, AnswersHelpWithItsUsageAndAFailureWithItsCause) {
  const std::string tune = std::string(KRL_BUILD_DIR) + "/music/reqgen.hsc";
  struct Case {
    std::string args;
    int exit_code;
    std::string out_start;  // the start of standard output
    std::string err_start;  // the start of standard error
  };
  const Case cases[] = {
      {"--help", 0, "usage: hscplay FILE", ""},
      {"-h", 0, "usage: hscplay FILE", ""},
      {tune + " --wav x.wav --help", 0, "usage: hscplay FILE", ""},
      {"", 2, "", "hscplay: no module given\nusage: hscplay FILE"},
      {tune + " --wav", 2, "", "hscplay: --wav needs a file name\n"},
      {tune + " --seconds 0 --wav x.wav", 2, "", "hscplay: --seconds needs a whole number"},
      {tune + " --ticks 5", 2, "", "hscplay: --ticks goes with --registers\n"},
      {tune + " --loud", 2, "", "hscplay: unknown option --loud\n"},
      {tune + " --wav /nonexistent/x.wav", 1, "",
       "hscplay: cannot write /nonexistent/x.wav: No such file or directory\n"},
      {tune + " --wav /dev/full --seconds 1", 1, "",
       "hscplay: writing /dev/full failed: No space left on device\n"},
  };
  for (const Case& c : cases) {
    if (c.args.find("/dev/full") != std::string::npos && !std::filesystem::exists("/dev/full"))
      continue;
    Result r = RunHscplay(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << c.args;
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << c.args << ": " << r.err;
    if (c.exit_code == 1) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

// Played where there is no sound device (headless has none), it says so
// under its banner and plays on until the key.
TEST(Hscplay, SaysWhenThereIsNoSoundDevice) {
  Result r = krltest::RunProgram(std::string(KRL_BIN_DIR) + "/hscplay",
                                 {std::string(KRL_BUILD_DIR) + "/music/krlinfo.hsc"},
                                 std::filesystem::current_path(), {{"KRLPC_KEYS", "wait:500 Space"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("press a key to stop\nhscplay: no sound device - playing silent"),
            std::string::npos)
      << r.out;
}

TEST(Hscplay, RendersTheRequestedSecondsAsA16BitWav) {
  const std::string wav = TempName("hscplay_test.wav");
  Result r = RunHscplay(std::string(KRL_BUILD_DIR) + "/music/krlinfo.hsc --wav " + wav + " --seconds 3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream in(wav, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
  auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  EXPECT_EQ(u16(20), 1);   // PCM
  EXPECT_EQ(u16(34), 16);  // bits a sample
  uint32_t byte_rate = u32(28);
  double seconds = static_cast<double>(bytes.size() - 44) / byte_rate;
  EXPECT_NEAR(seconds, 3.0, 0.05);
  // Not silence: the music plays from the start.
  int peak = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(u16(i))));
  EXPECT_GT(peak, 1000);
}

}  // namespace
