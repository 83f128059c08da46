// The oplrender tool, run as a program: WAV output from a log, its memory
// over long gaps, its usage and its one-line complaints about bad input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "synth_test_util.h"

namespace {

namespace fs = std::filesystem;

class OplRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "oplrender_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs oplrender with `args`; returns the exit code, stderr in `err`.
  int Run(const std::string& args, std::string& err) {
    std::string err_path = (dir_ / "stderr.txt").string();
    std::string cmd = std::string(KRL_BIN_DIR) + "/oplrender " + args + " 2> " + err_path;
    int status = std::system(cmd.c_str());
    std::ifstream in(err_path);
    std::stringstream ss;
    ss << in.rdbuf();
    err = ss.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

struct Wav {
  int rate_hz = 0;
  int channels = 0;
  int bits = 0;
  uint32_t riff_size = 0;
  std::vector<int16_t> samples;
};

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

bool ReadWav(const std::string& path, Wav& wav) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      b.compare(36, 4, "data") != 0 || U32(b, 16) != 16 || (U32(b, 20) & 0xFFFF) != 1) {
    return false;
  }
  wav.riff_size = U32(b, 4);
  wav.channels = static_cast<int>(U32(b, 20) >> 16);
  wav.rate_hz = static_cast<int>(U32(b, 24));
  wav.bits = static_cast<int>(U32(b, 32) >> 16);
  uint32_t data = U32(b, 40);
  if (data != b.size() - 44) return false;
  wav.samples.resize(data / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i) {
    wav.samples[i] = static_cast<int16_t>(static_cast<uint8_t>(b[44 + 2 * i]) |
                                          static_cast<uint8_t>(b[45 + 2 * i]) << 8);
  }
  return true;
}

// A 440 Hz tone keyed at 10 ms and released at 250 ms; comments, blank lines
// and CR LF line ends on the way.
const char kToneLog[] =
    "# a tone\r\n"
    "0 01 20\n"
    "0 20 01\n0 40 3F\n0 60 00\n"
    "0 23 21   # carrier: sustained\n"
    "0 43 00\n0 63 F0\n0 83 08\n0 C0 00\n"
    "\n"
    "10000 A0 44\n"
    "10000 b0 32\n"
    "250000 B0 12\n";

TEST_F(OplRender, RendersTheLogToAWavUntilASecondAfterTheLastWrite) {
  std::string log = WriteFile("tone.log", kToneLog);
  struct Case {
    std::string rate_arg;
    int rate_hz;
  };
  const Case cases[] = {{"", 44100}, {" --rate 49716", 49716}, {" --rate 48000", 48000}};
  for (const Case& c : cases) {
    std::string wav_path = (dir_ / "out.wav").string();
    std::string err;
    ASSERT_EQ(Run(log + " --wav " + wav_path + c.rate_arg, err), 0) << err;
    EXPECT_EQ(err, "");
    Wav wav;
    ASSERT_TRUE(ReadWav(wav_path, wav)) << c.rate_hz;
    EXPECT_EQ(wav.rate_hz, c.rate_hz);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.riff_size, 36 + 2 * wav.samples.size());
    // 0.25 s of log and a second of tail.
    EXPECT_EQ(wav.samples.size(), static_cast<size_t>(c.rate_hz * 5 / 4)) << c.rate_hz;
    std::vector<int16_t> held(wav.samples.begin() + c.rate_hz / 50,
                              wav.samples.begin() + c.rate_hz / 5);
    EXPECT_NEAR(synth_test::MeasureFrequency(held, c.rate_hz), 440.0, 0.5);
    std::vector<int16_t> tail(wav.samples.end() - c.rate_hz / 4, wav.samples.end());
    EXPECT_EQ(synth_test::Peak(tail), 0) << "released by the end";
  }
}

TEST_F(OplRender, BadLogLineGetsOneLineNamingItAndExitCode1) {
  struct Case {
    const char* log;
    int line;
  };
  const Case cases[] = {
      {"0 01 20\nfoo bar baz\n", 2},
      {"0 01 20\n\n# only a comment\n100 B0\n", 4},  // value missing
      {"5 1FF 00\n", 1},                            // register of three digits
      {"5 A0 44 12\n", 1},                          // one word too many
      {"1.5 A0 44\n", 1},
      {"-5 A0 44\n", 1},
      {"10 A0 44\n20 A0 4G\n", 2},
      {"10 A0 44\n5 B0 20\n", 2},  // time going backwards
  };
  for (const Case& c : cases) {
    std::string log = WriteFile("bad.log", c.log);
    std::string wav_path = (dir_ / "bad.wav").string();
    std::string err;
    EXPECT_EQ(Run(log + " --wav " + wav_path, err), 1) << c.log;
    EXPECT_NE(err.find(log + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << c.log << " -> " << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_FALSE(fs::exists(wav_path)) << "no output from a bad log";
  }
}

TEST_F(OplRender, MissingLogAndBadCommandLine) {
  std::string err;
  std::string wav_path = (dir_ / "x.wav").string();
  EXPECT_EQ(Run((dir_ / "absent.log").string() + " --wav " + wav_path, err), 1);
  EXPECT_NE(err.find("absent.log"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  std::string log = WriteFile("ok.log", "0 01 20\n");
  EXPECT_EQ(Run(log, err), 2);  // no --wav
  EXPECT_NE(err.find("usage"), std::string::npos) << err;
  EXPECT_EQ(Run(log + " --wav " + wav_path + " --rate 12x", err), 2);
  // An output that cannot be created or written, with the system's reason.
  EXPECT_EQ(Run(log + " --wav /nonexistent/x.wav", err), 1);
  EXPECT_EQ(err, "oplrender: /nonexistent/x.wav: cannot create the WAV file: No such file or directory\n");
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(Run(log + " --wav /dev/full", err), 1);
    EXPECT_EQ(err, "oplrender: /dev/full: writing the WAV file failed: No space left on device\n");
  }
}

TEST_F(OplRender, HelpPrintsTheUsageOnStandardOutput) {
  for (const char* arg : {"--help", "-h", "x.log --wav x.wav --help"}) {
    std::string out_path = (dir_ / "stdout.txt").string();
    std::string err;
    EXPECT_EQ(Run(std::string(arg) + " > " + out_path, err), 0) << arg;
    EXPECT_EQ(err, "");
    std::ifstream in(out_path);
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_EQ(out.str().rfind("usage: oplrender LOG --wav OUT", 0), 0u) << arg << ": " << out.str();
  }
}

// A log whose writes lie ten minutes apart: the output is rendered a piece at
// a time, so the tool's memory stays small (all at once, the gap alone would
// take some 180 MB at the chip's rate).
TEST_F(OplRender, MemoryStaysSmallAcrossALongGapBetweenWrites) {
  std::string log = WriteFile("gap.log", std::string(kToneLog) + "600000000 B0 32\n600100000 B0 12\n");
  std::string wav_path = (dir_ / "gap.wav").string();
  std::string bin = std::string(KRL_BIN_DIR) + "/oplrender";
  pid_t pid = fork();
  if (pid == 0) {
    execl(bin.c_str(), bin.c_str(), log.c_str(), "--wav", wav_path.c_str(), "--rate", "49716",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident kilobytes";
  // The tone again after the gap, where the log puts it.
  Wav wav;
  ASSERT_TRUE(ReadWav(wav_path, wav));
  fs::remove(wav_path);
  EXPECT_EQ(wav.samples.size(), static_cast<size_t>(49716 * 601.1 + 0.5));
  auto peak_in = [&](double from_s, double to_s) {
    return synth_test::Peak(std::vector<int16_t>(wav.samples.begin() + static_cast<long>(from_s * 49716),
                                                 wav.samples.begin() + static_cast<long>(to_s * 49716)));
  };
  EXPECT_EQ(peak_in(300.0, 599.9), 0);
  EXPECT_GT(peak_in(600.0, 600.1), 4000);
}

}  // namespace
