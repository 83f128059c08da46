// The probe program run headless: exit codes, dumps, standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "tests/common/disk_room.h"
#include "tests/common/picture.h"
#include "tests/common/run_program.h"

using krltest::RunProgram;
using krltest::TempDir;

TEST(ProbeE2E, CommandLineOutputReachesStandardOutput) {
  TempDir dir;
  auto r = RunProgram(PC_PROBE, {"hello"}, dir.path());
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "hello from the probe\n");
}

TEST(ProbeE2E, SnapshotsAndExitDumps) {
  TempDir dir;
  auto r = RunProgram(PC_PROBE, {"screen"}, dir.path(),
               {{"KRLPC_KEYS", "wait:100 snap:first \"A\" \"z\""}, {"KRLPC_DUMP", dir.path().string()}});
  EXPECT_EQ(r.exit_code, 'A');
  std::string first = krltest::ReadFile(dir / "first.cells");
  ASSERT_EQ(first.size(), 4000u);
  EXPECT_EQ(krltest::CellsRow(first, 5, 10, 21), "probe screen");
  EXPECT_EQ(krltest::CellsAttr(first, 10, 5), 0x1E);
  std::string txt = krltest::ReadFile(dir / "exit.txt");
  EXPECT_EQ(txt.size(), 25u * 81u);
  EXPECT_EQ(txt.substr(6 * 81, 5), "key A");
  EXPECT_EQ(krltest::ReadFile(dir / "exit.dac").size(), 768u);
  std::string png = krltest::ReadFile(dir / "exit.png");
  ASSERT_GT(png.size(), 100u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(ProbeE2E, EndsOfRun) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exit_code;
    std::string err;
  };
  for (const Case& c : {
           Case{{"screen"}, {{"KRLPC_KEYS", "\"A\""}}, 125, "key script exhausted\n"},
           Case{{"wait"}, {{"KRLPC_TIME_LIMIT", "10"}}, 124,
                "pc_probe: stopped at the time limit, 10 s of machine time (KRLPC_TIME_LIMIT)\n"},
           Case{{"error"}, {}, 101, ""},
           Case{{"hello"}, {{"KRLPC_KEYS", "Enter Bogus"}}, 2, "Bogus"},
           Case{{"hello"}, {{"KRLPC_SOUND", "adlib"}}, 2, "KRLPC_SOUND"},
           Case{{"hello"}, {{"KRLPC_VOLUME", "loud"}}, 2, "KRLPC_VOLUME"},
           Case{{"hello"}, {{"KRLPC_VOLUME", "-5"}}, 2, "KRLPC_VOLUME"},
           Case{{"hello"}, {{"KRLPC_VOLUME", "201"}}, 2, "KRLPC_VOLUME"},
       }) {
    auto r = RunProgram(PC_PROBE, c.args, dir.path(), c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  auto r = RunProgram(PC_PROBE, {"error"}, dir.path());
  EXPECT_EQ(r.out.rfind("Runtime error 101 at ", 0), 0u) << r.out;
}

// KRLPC_WAV at KRLPC_VOLUME: a full-level tone peaks at the card's 4084
// (-18.1 dBFS) at 100 %, and the volume scales every sample.
TEST(ProbeE2E, TheWavFollowsTheVolumeSetting) {
  TempDir dir;
  auto samples = [&](const char* volume) {
    std::map<std::string, std::string> env = {{"KRLPC_WAV", (dir / "tone.wav").string()}};
    if (volume) env["KRLPC_VOLUME"] = volume;
    auto r = RunProgram(PC_PROBE, {"tone"}, dir.path(), env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string wav = krltest::ReadFile(dir / "tone.wav");
    std::vector<int> s;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
      s.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                       static_cast<uint8_t>(wav[i + 1]) << 8));
    }
    return s;
  };
  std::vector<int> full = samples(nullptr);
  ASSERT_NEAR(full.size(), 44100 / 2, 50);
  int peak = 0;
  for (int v : full) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 4084, 50);
  EXPECT_EQ(samples("100"), full);
  struct Case {
    const char* volume;
    int percent;
  };
  for (const Case& c : {Case{"50", 50}, Case{"0", 0}, Case{"200", 200}}) {
    std::vector<int> s = samples(c.volume);
    ASSERT_EQ(s.size(), full.size()) << c.volume;
    for (size_t i = 0; i < s.size(); ++i) {
      ASSERT_NEAR(s[i], full[i] * c.percent / 100.0, 0.5) << c.volume << " at " << i;
    }
  }
}

// The bell in the WAV as the PC speaker sounds it: 896 Hz from the moment
// it rang for a quarter of a second, at the volume, and band-limited: the
// square wave's partials above the output's band would fold back onto
// tones between its harmonics (the 27th and 31st onto 19897 and 16311 Hz).
TEST(ProbeE2E, TheBeepIsInTheWavBandLimited) {
  TempDir dir;
  auto samples = [&](const char* volume) {
    std::map<std::string, std::string> env = {{"KRLPC_WAV", (dir / "beep.wav").string()},
                                              {"KRLPC_VOLUME", volume}};
    auto r = RunProgram(PC_PROBE, {"beep"}, dir.path(), env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string wav = krltest::ReadFile(dir / "beep.wav");
    std::vector<double> s;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
      s.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                       static_cast<uint8_t>(wav[i + 1]) << 8));
    }
    return s;
  };
  // The level of a tone of `hz` in samples [from, to), by correlation.
  auto level = [](const std::vector<double>& s, size_t from, size_t to, double hz) {
    double re = 0, im = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) {
      double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / 44100;
      re += s[i] * std::cos(a);
      im += s[i] * std::sin(a);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
  };
  std::vector<double> s = samples("100");
  ASSERT_NEAR(s.size(), 44100 / 2, 50);
  size_t onset = 0;
  while (onset < s.size() && std::abs(s[onset]) < 100) ++onset;
  EXPECT_NEAR(static_cast<double>(onset), 4410, 3);
  size_t end = s.size();
  while (end > 0 && std::abs(s[end - 1]) < 100) --end;
  EXPECT_NEAR(static_cast<double>(end - onset), 44100 / 4, 30);
  const double hz = 1193182.0 / 1331;
  // The fundamental of a square wave of amplitude 1500: 4 / pi times that.
  double fundamental = level(s, onset, onset + 8820, hz);
  EXPECT_NEAR(fundamental, 1500 * 4 / std::numbers::pi, 20);
  EXPECT_NEAR(level(s, onset, onset + 8820, 3 * hz), fundamental / 3, 10);
  for (double folded : {44100 - 27 * hz, 44100 - 31 * hz}) {
    EXPECT_LT(level(s, onset, onset + 8820, folded), fundamental * 1e-3) << folded;
  }
  // Silent before the bell and after the quarter of a second.
  EXPECT_LT(level(s, 0, onset, hz), 1);
  std::vector<double> half = samples("50");
  ASSERT_EQ(half.size(), s.size());
  EXPECT_NEAR(level(half, onset, onset + 8820, hz), fundamental / 2, 2);
}

// A run-time error in mode 13h: the report is drawn at the cursor by the
// BIOS teletype with the 8 x 8 font, so it shows in the picture; it also
// goes to standard error.
TEST(ProbeE2E, ARunTimeErrorInGraphicsModeShowsInThePicture) {
  TempDir dir;
  auto r = RunProgram(PC_PROBE, {"graphics-error"}, dir.path(), {{"KRLPC_DUMP", dir.path().string()}});
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(r.err.rfind("Runtime error 203 at ", 0), 0u) << r.err;
  std::string error;
  krltest::RgbPicture picture = krltest::ReadPngRgb((dir / "exit.png").string(), &error);
  ASSERT_EQ(picture.width, 320) << error;
  ASSERT_EQ(picture.height, 200);
  const std::string& rgb = picture.rgb;
  auto at = [&](int x, int y) { return rgb.substr((y * 320 + x) * 3, 3); };
  const std::string grey("\xaa\xaa\xaa", 3), black(3, '\0'), blue("\0\0\xaa", 3);
  // "Runtime error 203 at SSSS:OOOO." is 31 cells of 8 x 8 in the top row:
  // light grey on black there, the picture untouched below and after it.
  int lit = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 31 * 8; ++x) {
      ASSERT_TRUE(at(x, y) == grey || at(x, y) == black) << x << "," << y;
      lit += at(x, y) == grey;
    }
  }
  EXPECT_GT(lit, 31 * 8);
  EXPECT_EQ(at(31 * 8, 0), blue);
  EXPECT_EQ(at(0, 16), blue);
}

// Every setting is checked before the program starts, whichever host it is
// for: one line naming the variable, exit code 2, nothing run.
TEST(ProbeE2E, RefusedSettings) {
  TempDir dir;
  std::string file = (dir / "file").string();
  krltest::WriteFile(dir / "file", "");
  // Key scripts from anything but a regular file of at most 1 MiB: a folder,
  // an endless device, a FIFO nobody writes, a file too long, none.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  krltest::WriteFile(dir / "long.keys", std::string((1 << 20) + 1, ' '));
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"KRLPC_TIME_LIMIT", "nan"},
           {"KRLPC_TIME_LIMIT", "inf"},
           {"KRLPC_TIME_LIMIT", "1e-12"},
           {"KRLPC_TIME_LIMIT", "1e300"},
           {"KRLPC_TIME_LIMIT", "0"},
           {"KRLPC_KEYS", "wait:90000000 Enter"},
           {"KRLPC_HEAP", "99999999999999999999999"},
           {"KRLPC_HEAP", "655361"},  // past the 640 KiB of conventional memory
           {"KRLPC_COLOURS", "lots"},
           {"KRLPC_ASPECT", "16:9"},
           {"KRLPC_HOLD", "forever"},
           {"KRLPC_DUMP", file},
           {"KRLPC_DUMP", "/proc/no/such"},
           {"KRLPC_WAV", (dir / "no" / "such.wav").string()},
           {"KRLPC_WAV", dir.path().string()},
           {"KRLPC_OPL_LOG", (dir / "file" / "opl.log").string()},
           {"KRLPC_KEYS", "@" + dir.path().string()},
           {"KRLPC_KEYS", "@/dev/zero"},
           {"KRLPC_KEYS", "@" + (dir / "fifo").string()},
           {"KRLPC_KEYS", "@" + (dir / "long.keys").string()},
           {"KRLPC_KEYS", "@" + (dir / "none.keys").string()},
       }) {
    auto r = RunProgram(PC_PROBE, {"hello"}, dir.path(), {{name, value}});
    EXPECT_EQ(r.exit_code, 2) << name << "=" << value;
    EXPECT_EQ(r.out, "") << name << "=" << value;
    const bool script = name == "KRLPC_KEYS" && value[0] != '@';
    EXPECT_NE(r.err.find(script ? "wait:" : name), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The heap's ceiling is the 640 KiB itself.
  auto heap = RunProgram(PC_PROBE, {"heap"}, dir.path(), {{"KRLPC_HEAP", "655360"}});
  EXPECT_EQ(heap.exit_code, 0) << heap.err;
  EXPECT_EQ(heap.out, "655360\n");
  // A dump folder that is not there yet is made.
  auto r = RunProgram(PC_PROBE, {"hello"}, dir.path(),
                      {{"KRLPC_DUMP", (dir / "dumps").string()}, {"KRLPC_TIME_LIMIT", "0.5"}});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "dumps" / "exit.png"));
}

// A misspelt setting changes nothing, but is said once on standard error;
// the drive letters are settings too.
TEST(ProbeE2E, UnknownSettingNamesAreWarnedOfOnce) {
  TempDir dir;
  auto r = RunProgram(PC_PROBE, {"hello"}, dir.path(),
                      {{"KRLPC_SOUNDS", "none"}, {"KRLPC_DRIVE_C", dir.path().string()}});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, "KRLPC_SOUNDS: no such setting (ignored)\n");
}

// The sound files on a disk that fills up: the run says which file, and ends
// with exit code 2 instead of the program's 0.
TEST(ProbeE2E, SoundFilesThatDoNotFitFailTheRun) {
  for (const char* name : {"KRLPC_WAV", "KRLPC_OPL_LOG"}) {
    TempDir dir;
    const std::string path = (dir / "sound.out").string();
    krltest::Result r;
    {
      krltest::DiskRoom disk(std::string(name) == "KRLPC_WAV" ? 4096 : 100);
      r = RunProgram(PC_PROBE, {"tone"}, dir.path(), {{name, path}});
    }
    EXPECT_EQ(r.exit_code, 2) << name;
    EXPECT_EQ(r.err.rfind(std::string(name) + ": cannot write " + path, 0), 0u) << r.err;
    // With room, the same run ends as the program does.
    r = RunProgram(PC_PROBE, {"tone"}, dir.path(), {{name, path}});
    EXPECT_EQ(r.exit_code, 0) << name << r.err;
  }
}
