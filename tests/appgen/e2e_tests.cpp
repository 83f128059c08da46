// appgen run headless with key scripts: the application files it writes,
// its screens at the end, its exit codes, and that every end leaves no
// music file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/disk_room.h"
#include "common/run_program.h"
#include "music/tunes.h"

namespace {

namespace fs = std::filesystem;
using Answers = std::array<std::string, 6>;

const std::string kAppgen = KRL_BIN_DIR "/appgen";

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Keys for a run through the menu and the forms. The menu and the forms
// read keys once a frame, so every key falls due at a time of its own: the
// menu after the intro (about 2.1 s), a section's first answer after its
// title and first label (1.4 s), each further answer after its label
// (0.4 s after the Enter before), the final Esc after "Press ESC to quit".
std::string RunScript(const std::vector<std::string>& menu_keys, const std::vector<Answers>& sections,
                      const std::string& ending = "wait:1500 Esc") {
  std::string s = "wait:2500";
  for (const std::string& k : menu_keys) s += " wait:100 " + k;
  s += " wait:100 Space pace:40";
  for (const Answers& section : sections) {
    for (int q = 0; q < 6; ++q) {
      s += q == 0 ? " wait:2000" : " wait:700";
      if (!section[q].empty()) s += " " + Quote(section[q]);
      s += " Enter";
    }
  }
  return s + " " + ending;
}

struct AppgenRun {
  krltest::TempDir dir;
  krltest::Result result;
  std::string screen;  // the text screen at the end (exit.txt)

  void Start(const std::string& keys, std::vector<std::string> args = {},
             std::map<std::string, std::string> env = {}) {
    env["KRLPC_KEYS"] = keys;
    env["KRLPC_DUMP"] = (dir / "dump").string();
    if (!env.count("KRLPC_START_TIME")) env["KRLPC_START_TIME"] = "12:00:00";
    fs::create_directory(dir / "dump");
    result = krltest::RunProgram(kAppgen, args, dir.path(), env);
    screen = krltest::ReadFile(dir / "dump" / "exit.txt");
  }
  // Row y (1-based) of the final text screen, trailing blanks cut.
  std::string Row(int y) const {
    std::istringstream in(screen);
    std::string line;
    for (int i = 0; i < y && std::getline(in, line); ++i) {
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != "dump") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Lines(const std::string& file) const {
    std::string text = krltest::ReadFile(dir / file);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(text.substr(at) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

// The box-drawing characters as the file holds them (code page 437).
std::string Cp437Table(const std::string& utf8) {
  static const std::map<std::string, char> kBox = {
      {"┌", '\xDA'}, {"┬", '\xC2'}, {"┐", '\xBF'}, {"├", '\xC3'}, {"┼", '\xC5'}, {"┤", '\xB4'},
      {"└", '\xC0'}, {"┴", '\xC1'}, {"┘", '\xD9'}, {"─", '\xC4'}, {"│", '\xB3'}, {"\n", '\n'}};
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i] == '\n' ? std::string("\r\n") : std::string(1, utf8[i]);
      ++i;
    } else {
      out += kBox.at(utf8.substr(i, 3));
      i += 3;
    }
  }
  return out;
}

void ExpectNoMusicFile(const AppgenRun& run) {
  EXPECT_FALSE(fs::exists(run.dir / "KRL97GEN.HSC")) << "the music file is left behind";
}

}  // namespace

TEST(AppgenRuns, CoderOnlyGivesTheExampleFileAndTheEndScreenNamesIt) {
  AppgenRun run;
  run.Start(RunScript({"Right", "Enter"}, {{"Zed", "Jo Smith", "", "", "", ""},
                                          {"asm", "13h", "y", "2 years", "", "none"}}));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string expected = Cp437Table(
      "┌──────────────────────────────┬──────────────────────────────────────────────┐\n"
      "│             General Questions│                                              │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│                alias         │                                          Zed │\n"
      "│                real name     │                                     Jo Smith │\n"
      "│                birth date    │                                              │\n"
      "│                location      │                                              │\n"
      "│                home phone    │                                              │\n"
      "│                email address │                                              │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│            Artist's Questions│ Not Filled out                               │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│               Coder Questions│                                              │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│              languages       │                                          asm │\n"
      "│              video modes     │                                          13h │\n"
      "│              doors (y/n)     │                                            y │\n"
      "│              experience      │                                      2 years │\n"
      "│              currents affils │                                              │\n"
      "│              past affils     │                                         none │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│              Modder Questions│ Not Filled out                               │\n"
      "├──────────────────────────────┼──────────────────────────────────────────────┤\n"
      "│   Other: You got 6 lines here│ Not Filled out                               │\n"
      "└──────────────────────────────┴──────────────────────────────────────────────┘\n");
  EXPECT_EQ(krltest::ReadFile(run.dir / "Zed.APP"), expected);
  EXPECT_EQ(run.Files(), std::vector<std::string>{"Zed.APP"});
  // The end screen: the image's last credit line on row 19, then the lines.
  EXPECT_EQ(run.Row(20), "Please send Zed.APP to marrick or quorlane for approval.");
  EXPECT_EQ(run.Row(21), "");
  EXPECT_EQ(run.Row(22), "IRC   - #krl97 (efnet)");
  ExpectNoMusicFile(run);
}

TEST(AppgenRuns, NoRoleGivesEighteenLinesEvenAcrossMidnight) {
  AppgenRun run;
  // Midnight falls while the general questions are asked: the tick count
  // starts again at 0 and the forms must go on.
  run.Start(RunScript({}, {{"nobody", "", "", "", "", ""}}), {},
            {{"KRLPC_START_TIME", "23:59:57"}});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  auto lines = run.Lines("nobody.APP");
  ASSERT_EQ(lines.size(), 18u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 79u) << l;
  EXPECT_EQ(lines[10].substr(0, 31), "\xB3" + std::string(12, ' ') + "Artist's Questions");
  EXPECT_EQ(lines[16].substr(31), "\xB3 Not Filled out" + std::string(31, ' ') + "\xB3");
  EXPECT_EQ(lines[17][0], '\xC0');
  ExpectNoMusicFile(run);
}

TEST(AppgenRuns, AllRolesGiveFortyFiveLinesAndALongAnswerWidensItsLine) {
  const std::string fifty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  std::string too_long;
  for (int i = 0; i < 260; ++i) too_long += static_cast<char>('a' + i % 26);
  AppgenRun run;
  run.Start(RunScript({"Enter", "Right", "Enter", "Down", "Enter", "Left", "Enter"},
                      {{"all", fifty, "", "", "", ""},
                       {"a1", "a2", "a3", "a4", "a5", "a6"},
                       {"c1", "c2", "c3", "c4", "c5", "c6"},
                       {"m1", "m2", "m3", "m4", "m5", "m6"},
                       {"o1", "o2", "o3", "o4", "o5", too_long}}));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  auto lines = run.Lines("all.APP");
  ASSERT_EQ(lines.size(), 45u);
  EXPECT_EQ(lines[4], "\xB3" + std::string(16, ' ') + "real name     \xB3" + fifty + " \xB3");
  EXPECT_EQ(lines[4].size(), 84u);
  // The Other section: title, then its six lines with no separator, then
  // the bottom line.
  EXPECT_EQ(lines[37].substr(0, 31), "\xB3   Other: You got 6 lines here");
  EXPECT_EQ(lines[38].substr(0, 31), "\xB3" + std::string(28, ' ') + "1 ");
  EXPECT_EQ(lines[42].substr(70), "     o5 \xB3");
  // An answer keeps 255 characters, and a full one gets no trailing blank.
  EXPECT_EQ(lines[43].substr(32), too_long.substr(0, 255) + "\xB3");
  EXPECT_EQ(lines[44][0], '\xC0');
  EXPECT_EQ(lines[36][0], '\xC3');
  EXPECT_EQ(lines[35].substr(0, 31), "\xB3" + std::string(10, ' ') + "do your own artwork ");
  ExpectNoMusicFile(run);
}

TEST(AppgenRuns, AliasRulesNameTheFile) {
  for (auto [alias, name] : {std::pair{"The Boss!", "The_Boss.APP"}, {"", "NoName.APP"},
                             {" ", "_.APP"}}) {
    AppgenRun run;
    run.Start(RunScript({}, {{alias, "", "", "", "", ""}}));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(run.Files(), std::vector<std::string>{name}) << alias;
    EXPECT_EQ(run.Row(20), std::string("Please send ") + name + " to marrick or quorlane for approval.");
  }
  // An earlier file in other letters is overwritten under its own name, and
  // the end screen names it so.
  AppgenRun run;
  krltest::WriteFile(run.dir / "ZED.APP", "an older application\r\n");
  run.Start(RunScript({}, {{"zed", "", "", "", "", ""}}));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.Files(), std::vector<std::string>{"ZED.APP"});
  EXPECT_EQ(run.Lines("ZED.APP").size(), 18u);
  EXPECT_EQ(run.Row(20), "Please send ZED.APP to marrick or quorlane for approval.");
}

TEST(AppgenRuns, EscDuringAQuestionIsTheQuickExit) {
  AppgenRun run;
  run.Start("wait:2500 wait:100 Space pace:40 wait:2000 \"Ze\" Esc wait:1500 Esc");
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.Row(1), "QuickExit selected : App not completed.");
  EXPECT_EQ(run.Row(2), "");
  EXPECT_TRUE(run.Files().empty());
}

TEST(AppgenRuns, TheHiddenWordEndsThroughTheCrashTrap) {
  AppgenRun run;
  // Typed after other letters of the answer it does nothing; as the whole
  // answer it ends the run at its eighth letter.
  run.Start("wait:2500 wait:100 Space pace:40 wait:2000 \"xplumvane\" Enter wait:700 \"plumvane\"");
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.Row(1), "Tormek's Error trapper");
  EXPECT_EQ(run.Row(2), "CRASH! Unexpected error #500 - LATK error");
  EXPECT_EQ(run.Row(3), "CRASH ADDR: 0:0");
  EXPECT_EQ(run.Row(4).rfind("Memory free: ", 0), 0u) << run.Row(4);
  EXPECT_EQ(run.Row(5), "run C:\\APPGEN.EXE /500 for explaination.");
  EXPECT_TRUE(run.Files().empty());
}

TEST(AppgenRuns, TooLittleHeapForTheRoleMenuIsReportedByTheCrashTrap) {
  AppgenRun run;
  // Enough for the screen and the module, not for the menu's texture.
  run.Start("", {}, {{"KRLPC_HEAP", "100000"}});
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.Row(1), "Tormek's Error trapper");
  EXPECT_EQ(run.Row(2), "CRASH! Unexpected error #203 - Out of memory!");
  EXPECT_EQ(run.Row(3).rfind("CRASH ADDR: ", 0), 0u);
  EXPECT_NE(run.Row(3), "CRASH ADDR: 0:0");
  EXPECT_EQ(run.Row(5), "");
  ExpectNoMusicFile(run);
}

TEST(AppgenRuns, TooLittleHeapForTheScreenIsTheRunTimesOwnReport) {
  AppgenRun run;
  run.Start("", {}, {{"KRLPC_HEAP", "50000"}});
  EXPECT_EQ(run.result.exit_code, 203);
  EXPECT_EQ(run.result.out.rfind("Runtime error 203 at ", 0), 0u) << run.result.out;
  ExpectNoMusicFile(run);
}

TEST(AppgenRuns, ParametersOtherThan500AreRefused) {
  for (std::string p : {"/5000", "/50", "/501", "500", "/#"}) {
    AppgenRun run;
    // An old music file is overwritten at start and erased at the end.
    krltest::WriteFile(run.dir / "krl97gen.hsc", "old");
    run.Start("", {p});
    EXPECT_EQ(run.result.exit_code, 0) << p;
    EXPECT_NE(run.result.out.find("Unknown parameter!\nQuitting...\n"), std::string::npos)
        << p << ": " << run.result.out;
    EXPECT_TRUE(run.Files().empty()) << p;
  }
}

TEST(AppgenRuns, The500JokeAndTheGameEndWithHaHa) {
  const std::string joke =
      "Error # 500 - Lamer At The Keyboard\n\n"
      "  This error occurs when someone of emense lameness runs the\n"
      "Program... Please press any key to stop this error from\n"
      "Occuring again.\n";
  struct Case {
    const char* keys;
    const char* mouse;
  };
  // Esc at once: the key that ends the joke screen's wait is the game's
  // first key. Or a game: a key, the mouse moves, the anvil drops, Esc.
  const Case cases[] = {
      {"Esc", "present"},
      {"Space wait:100 mouse:300,100 wait:500 button:1 wait:300 button:0 wait:2000 Esc", "present"},
      {"Space wait:100 mouse:300,100 wait:500 button:1 wait:300 button:0 wait:2000 Esc", "none"},
  };
  for (const Case& c : cases) {
    AppgenRun run;
    run.Start(c.keys, {"/500", "more"}, {{"KRLPC_MOUSE", c.mouse}});
    EXPECT_EQ(run.result.exit_code, 0) << c.keys << run.result.err;
    EXPECT_EQ(run.result.out.rfind(joke, 0), 0u) << run.result.out;
    EXPECT_EQ(run.Row(1), "Ha Ha!") << c.keys;
    EXPECT_TRUE(run.Files().empty());
  }
}

namespace {

const std::string kModule(reinterpret_cast<const char*>(music::tunes::kAppgenMusic),
                          sizeof music::tunes::kAppgenMusic);

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A disk that fills up at any write of the application file: the exit
// status is the disk write error (101), and the file from before is still
// there, whole.
TEST(AppgenRuns, AFullDiskAtAnyWriteOfTheApplicationKeepsTheOldOne) {
  const std::string keys = RunScript({"Right", "Enter"}, {{"Zed", "Jo Smith", "", "", "", ""},
                                                         {"asm", "13h", "y", "2 years", "", "none"}});
  const std::string old = "the application sent last week\r\n";
  std::string fresh;
  {
    AppgenRun run;
    run.Start(keys);
    ASSERT_EQ(run.result.exit_code, 0);
    fresh = krltest::ReadFile(run.dir / "Zed.APP");
  }
  // Every line is one write: a room that ends inside each.
  std::vector<size_t> rooms;
  for (size_t at = 0; at < fresh.size(); at = fresh.find("\r\n", at) + 2) rooms.push_back(at + 1);
  rooms.push_back(fresh.size());
  for (const size_t room : rooms) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    krltest::TempDir dir;
    krltest::WriteFile(dir / "Zed.APP", old);
    // The module as a run before left it, so that only the application
    // file meets the full disk.
    krltest::WriteFile(dir / "KRL97GEN.HSC", kModule);
    krltest::Result r;
    {
      krltest::DiskRoom disk(room);
      r = krltest::RunProgram(kAppgen, {}, dir.path(),
                              {{"KRLPC_KEYS", keys}, {"KRLPC_START_TIME", "12:00:00"}});
    }
    const bool fits = room == fresh.size();
    EXPECT_EQ(r.exit_code, fits ? 0 : 101) << r.err;
    EXPECT_EQ(krltest::ReadFile(dir / "Zed.APP"), fits ? fresh : old);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"Zed.APP"});
  }
}

// The music file is the folder's, shared by the runs in it: a run that finds
// another using it plays it and leaves it to that one; the last erases it.
TEST(AppgenRuns, RunsInOneFolderShareTheMusicFileAndTheLastErasesIt) {
  const std::string keys = "wait:2500 wait:100 Space pace:40 wait:2000 \"Ze\" Esc wait:1500 Esc";
  krltest::TempDir dir;
  krltest::WriteFile(dir / "KRL97GEN.HSC", kModule);
  // Another run using it: held as every run holds it.
  const int other = open((dir / "KRL97GEN.HSC").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  const auto run = [&](const std::string& log) {
    return krltest::RunProgram(kAppgen, {}, dir.path(),
                               {{"KRLPC_KEYS", keys}, {"KRLPC_OPL_LOG", (dir / log).string()}});
  };
  krltest::Result r = run("one.log");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(krltest::ReadFile(dir / "KRL97GEN.HSC"), kModule) << "erased under the other run";
  close(other);
  r = run("two.log");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_FALSE(fs::exists(dir / "KRL97GEN.HSC"));
  // Both played the music: hundreds of register writes, the same in each.
  const std::string one = krltest::ReadFile(dir / "one.log");
  EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 300);
  EXPECT_EQ(krltest::ReadFile(dir / "two.log"), one);

  // Runs started together: each plays and ends cleanly, none leaves the file.
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = krltest::StartQuietly(
        kAppgen, dir.path(),
        {{"KRLPC_HOST", "headless"},
         {"KRLPC_KEYS", keys},
         {"KRLPC_OPL_LOG", (dir / ("run" + std::to_string(i))).string()}});
    ASSERT_GE(pid, 0);
    pids.push_back(pid);
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(krltest::ReadFile(dir / ("run" + std::to_string(i))), one) << "run " << i;
  }
  EXPECT_FALSE(fs::exists(dir / "KRL97GEN.HSC"));
}
