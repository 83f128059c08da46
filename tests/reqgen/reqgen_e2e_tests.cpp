// reqgen run headless as a user would run it: switches, the menu's keys,
// request forms typed from a key script, the request file byte for byte,
// both closing screens by their cells, and the error stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fstream>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/disk_room.h"
#include "common/run_program.h"
#include "opl_log.h"

namespace {

namespace fs = std::filesystem;
using krltest::CellsAttr;
using krltest::CellsRow;
using krltest::ReadFile;

const std::string kProgram = KRL_BIN_DIR "/reqgen";

// The menu is ready once the start line's wait, the font and the slide-in
// of the group's name are over.
constexpr const char* kMenuReady = "wait:3000 ";

// A run's end, its dumps (in a folder of their own) and its OPL log.
struct Outcome {
  krltest::Result result;
  std::shared_ptr<krltest::TempDir> dumps = std::make_shared<krltest::TempDir>();
  std::string opl_log;
  std::string Dump(const std::string& name, const std::string& ext) const {
    return ReadFile(*dumps / (name + "." + ext));
  }
};

Outcome RunReqgen(const fs::path& dir, const std::vector<std::string>& args, const std::string& keys) {
  Outcome run;
  const fs::path log = *run.dumps / "opl.log";
  run.result = krltest::RunProgram(kProgram, args, dir,
                                   {{"KRLPC_KEYS", keys},
                                    {"KRLPC_DUMP", run.dumps->path().string()},
                                    {"KRLPC_OPL_LOG", log.string()}});
  run.opl_log = ReadFile(log);
  return run;
}

// One form field as typed, then Enter.
using krltest::Typed;

struct Request {
  std::string nickname, email, modder, board, number;
  std::vector<std::string> info = {"", "", "", "", ""};
};

// The form's fields, then the key after "done!".
std::string FormKeys(const Request& r) {
  std::string keys = Typed(r.nickname) + Typed(r.email) + Typed(r.modder) + Typed(r.board) +
                     Typed(r.number);
  for (const std::string& line : r.info) keys += Typed(line);
  return keys + "Space ";
}

std::string Block(const Request& r, const std::string& software) {
  std::string b = "\r\n\r\n  Mod Request Information\r\n";
  b += " requestor    : " + r.nickname + "\r\n";
  b += " email        : " + r.email + "\r\n";
  b += " software     : " + software + "\r\n";
  b += " board name   : " + r.board + "\r\n";
  b += " board number : " + r.number + "\r\n";
  b += "\r\n\r\n Information on requested mod\r\n\r\n";
  for (const std::string& line : r.info) b += line + "\r\n";
  return b;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The check mark's row on a menu dump (0 when none is shown).
int CheckedItem(const std::string& cells) {
  for (int k = 1; k <= 8; ++k) {
    if (static_cast<uint8_t>(CellsRow(cells, 11 + k, 33, 33)[0]) == 0xFB) return k;
  }
  return 0;
}

// The DAC's red, green and blue of one register in a .dac dump.
std::vector<int> DacEntry(const std::string& dac, int index) {
  return {dac[index * 3], dac[index * 3 + 1], dac[index * 3 + 2]};
}

const char kHelp[] =
    "kRL97 requestor v1 - coded by quorlane\n"
    "commandline parameters:\n"
    "\n"
    "  /?       - help screen\n"
    "  /nosound - disable sound\n"
    "  /nofnt   - disable font\n"
    "\n";

TEST(ReqgenE2E, HelpTextAtTheCursorEndsWithExitCode1) {
  krltest::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/?"}, std::vector<std::string>{"/?", "/nosound"}}) {
    Outcome run = RunReqgen(dir.path(), args, "");
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.result.out, kHelp);
    EXPECT_FALSE(NotesKeyedOn(run.opl_log));
  }
}

TEST(ReqgenE2E, SwitchesTurnOffTheFontAndTheMusic) {
  krltest::TempDir dir;
  const std::string keys = std::string(kMenuReady) + "snap:menu Up Enter";
  Outcome plain = RunReqgen(dir.path(), {}, keys);
  Outcome rom_font = RunReqgen(dir.path(), {"/nofnt", "/nosound"}, keys);
  ASSERT_EQ(plain.result.exit_code, 0);
  EXPECT_EQ(plain.result.out, "kRL97 Request v1 /? For Help\n");
  EXPECT_TRUE(NotesKeyedOn(plain.opl_log));
  EXPECT_FALSE(NotesKeyedOn(rom_font.opl_log));
  const std::string font_picture = plain.Dump("menu", "png");
  const std::string rom_picture = rom_font.Dump("menu", "png");
  ASSERT_TRUE(font_picture != rom_picture);
  EXPECT_EQ(plain.Dump("menu", "cells"), rom_font.Dump("menu", "cells"));

  struct Case {
    std::vector<std::string> args;
    bool font, music;
  };
  for (const Case& c : {Case{{"/NoFnt"}, false, true}, Case{{"/NOSOUND"}, true, false},
                        Case{{"/NOSOUNDS"}, true, true}, Case{{"-nosound"}, true, true},
                        Case{{"x", "/?"}, true, true}, Case{{"/nosound", "/NOFNT"}, false, false},
                        Case{{"/nofnt", "/nofnt", "/nosound"}, false, true}}) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome run = RunReqgen(dir.path(), c.args, keys);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_TRUE(run.Dump("menu", "png") == (c.font ? font_picture : rom_picture));
    EXPECT_EQ(NotesKeyedOn(run.opl_log), c.music);
  }
}

TEST(ReqgenE2E, MenuWrapsAroundFlashesItsArrowsAndIgnoresOtherKeys) {
  krltest::TempDir dir;
  // Keys at set times, each followed 50 ms later (during an arrow's flash)
  // and 200 ms later (after it) by a snapshot.
  std::string keys = std::string(kMenuReady) + "snap:start ";
  const char* steps[][2] = {{"Up", "up"},       {"Down", "down"},   {"AltF9", "altf9"},
                            {"AltF1", "altf1"}, {"\"a\"", "letter"}, {"\"5\"", "digit"},
                            {"Esc", "esc"},     {"F1", "f1"},       {"Right", "right"},
                            {"Down", "two"},    {"Down", "three"}};
  for (auto& step : steps) {
    keys += std::string("wait:300 ") + step[0] + " wait:50 snap:" + step[1] + "_flash wait:150 snap:" +
            step[1] + " ";
  }
  keys += "Up Up Up Enter";  // three, two, one, eight: out through the closing screen
  Outcome run = RunReqgen(dir.path(), {}, keys);
  ASSERT_EQ(run.result.exit_code, 0);
  const std::string start = run.Dump("start", "cells");
  EXPECT_EQ(CheckedItem(start), 1);
  EXPECT_EQ(CellsAttr(start, 33, 12), 0x09);                  // light blue check mark
  EXPECT_EQ(CellsRow(start, 12, 35, 43), " renegade");
  EXPECT_EQ(CellsAttr(start, 36, 12), 0x0F);                  // the marked item in white
  EXPECT_EQ(CellsAttr(start, 36, 13), 0x07);
  EXPECT_EQ(CellsRow(start, 23, 21, 41), "k r e l l w r i g h t");

  struct Expect {
    const char* name;
    int item;
    int flash_column;  // the arrow shown white during the flash, 0 for none
  };
  int before = 1;
  for (const Expect& e : {Expect{"up", 8, 35}, Expect{"down", 1, 37}, Expect{"altf9", 2, 37},
                          Expect{"altf1", 1, 35}, Expect{"letter", 1, 0}, Expect{"digit", 1, 0},
                          Expect{"esc", 1, 0}, Expect{"f1", 1, 0}, Expect{"right", 1, 0},
                          Expect{"two", 2, 37}, Expect{"three", 3, 37}}) {
    SCOPED_TRACE(e.name);
    const std::string flash = run.Dump(std::string(e.name) + "_flash", "cells");
    const std::string after = run.Dump(e.name, "cells");
    // The mark moves when the flash is over.
    EXPECT_EQ(CheckedItem(flash), e.flash_column ? before : e.item);
    EXPECT_EQ(CheckedItem(after), e.item);
    for (int column : {35, 37}) {
      EXPECT_EQ(CellsAttr(flash, column, 21), column == e.flash_column ? 0x0F : 0x08) << column;
      EXPECT_EQ(CellsAttr(after, column, 21), 0x08) << column;
    }
    before = e.item;
  }
}

const Request kZed = {"zed", "zed@example.org", "mister x", "the zed zone", "+1-555-0100",
                      {"a new logon matrix", "", "with ansi   ", "and a | bar", "thanks!"}};

TEST(ReqgenE2E, RequestsAppendToTheNicknamesFileAcrossRuns) {
  krltest::TempDir dir;
  // First run: renegade for zed, then out; the closing screen names the file.
  Outcome first = RunReqgen(dir.path(), {},
                        std::string(kMenuReady) + "Enter " + FormKeys(kZed) +
                            "wait:100 snap:wipe wait:2500 snap:menu Up Enter wait:100 snap:closing");
  ASSERT_EQ(first.result.exit_code, 0) << first.result.err;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"zed.REQ"});
  const std::string file = ReadFile(dir / "zed.REQ");
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[11], "");
  const size_t lengths[10] = {65, 65, 73, 74, 75, 76, 75, 74, 0, 74};
  for (int i = 0; i < 10; ++i) {
    const std::string& l = lines[1 + i];
    EXPECT_NE(l.back(), ' ') << "logo line " << i + 1;
    if (i != 8) {
      EXPECT_EQ(l.size(), lengths[i]) << "logo line " << i + 1;
      EXPECT_EQ(l.find_first_not_of(" _/\\|:="), std::string::npos) << "logo line " << i + 1;
    }
  }
  EXPECT_EQ(lines[1].find_first_not_of(' '), 14u);
  EXPECT_EQ(lines[9], std::string(13, ' ') + "%kRELLWRIGHT%nINETEEN%nINETY%sEVEN%oHH%");
  EXPECT_EQ(lines[10], "   " + std::string(71, '='));
  const std::string header = file.substr(0, file.size() - Block(kZed, "renegade").size());
  EXPECT_EQ(file, header + Block(kZed, "renegade"));
  EXPECT_EQ(Lines(header).size(), 12u);

  // Mid-wipe, the form has slid down: blank rows above, its rows below.
  const std::string wipe = first.Dump("wipe", "cells");
  int blank_rows = 0;
  while (blank_rows < 25 && CellsRow(wipe, blank_rows + 1, 1, 79) == std::string(79, ' ')) ++blank_rows;
  ASSERT_GT(blank_rows, 0);
  ASSERT_LT(blank_rows, 12);
  EXPECT_EQ(CellsRow(wipe, blank_rows + 12, 7, 19), "your nickname");
  EXPECT_EQ(CheckedItem(first.Dump("menu", "cells")), 1);

  // The closing screen shows at once, at full brightness.
  const std::string closing = first.Dump("closing", "cells");
  EXPECT_EQ(CellsRow(closing, 1, 1, 42), "kRL request generator v1 coded by quorlane");
  EXPECT_EQ(CellsAttr(closing, 1, 1), 0x03);
  EXPECT_EQ(CellsRow(closing, 2, 1, 45), "send \"zed.req\" to a member in #kRL97 on EFNET");
  for (auto [x, attr] : std::vector<std::pair<int, int>>{{1, 0x07}, {6, 0x07}, {7, 0x0F}, {13, 0x0F},
                                                         {14, 0x07}, {16, 0x07}, {42, 0x0F}}) {
    EXPECT_EQ(CellsAttr(closing, x, 2), attr) << x;
  }
  EXPECT_EQ(CellsRow(closing, 3, 1, 56), "send all questions and comments about krl requestor to: ");
  EXPECT_EQ(CellsAttr(closing, 54, 3), 0x07);
  EXPECT_EQ(CellsAttr(closing, 55, 3), 0x08);
  EXPECT_EQ(CellsAttr(closing, 57, 3), 0x0F);
  EXPECT_EQ(CellsRow(closing, 3, 57, 80) + CellsRow(closing, 4, 1, 8), "requests@krellwright.example.org");
  EXPECT_EQ(DacEntry(first.Dump("closing", "dac"), 7), (std::vector<int>{42, 42, 42}));
  EXPECT_EQ(first.Dump("exit", "cells").substr(0, 480), closing.substr(0, 480));

  // Second run: a misc request for zed with nothing but the nickname; the
  // menu comes back after it. Then a form left at once, then out: the
  // nickname is empty now, so the closing screen is the greeting (an empty
  // nickname names no file, not even one called ".REQ").
  krltest::WriteFile(dir / ".REQ", "");
  const Request bare = {"zed", "", "", "", "", {"", "", "", "", ""}};
  Outcome second = RunReqgen(dir.path(), {},
                         std::string(kMenuReady) + "Up Up Enter " + FormKeys(bare) + "wait:2500 snap:after_misc " +
                             "Enter Enter wait:2500 snap:after_empty Up Enter wait:150 snap:fading");
  ASSERT_EQ(second.result.exit_code, 0) << second.result.err;
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{".REQ", "zed.REQ"}));
  EXPECT_EQ(ReadFile(dir / "zed.REQ"), file + Block(bare, "misc"));
  EXPECT_EQ(Lines(ReadFile(dir / "zed.REQ"))[33], " email        : ");
  EXPECT_EQ(CheckedItem(second.Dump("after_misc", "cells")), 1);
  EXPECT_EQ(CheckedItem(second.Dump("after_empty", "cells")), 1);

  // The menu fades to black first...
  const std::vector<int> fading = DacEntry(second.Dump("fading", "dac"), 7);
  EXPECT_GT(fading[0], 0);
  EXPECT_LT(fading[0], 42);
  // ...and the greeting ends faded in.
  const std::string exit_cells = second.Dump("exit", "cells");
  EXPECT_EQ(CellsRow(exit_cells, 1, 1, 42), "kRL request generator v1 coded by quorlane");
  EXPECT_EQ(CellsRow(exit_cells, 2, 1, 29), "visit us! #kRL97 on EFNET    ");
  EXPECT_EQ(CellsAttr(exit_cells, 1, 2), 0x07);
  EXPECT_EQ(CellsAttr(exit_cells, 11, 2), 0x0F);
  EXPECT_EQ(CellsAttr(exit_cells, 18, 2), 0x07);
  EXPECT_EQ(CellsAttr(exit_cells, 21, 2), 0x0F);
  EXPECT_EQ(CellsRow(exit_cells, 3, 1, 56), "send all questions and comments about krl requestor to: ");
  EXPECT_EQ(DacEntry(second.Dump("exit", "dac"), 7), (std::vector<int>{42, 42, 42}));
}

TEST(ReqgenE2E, AnEarlierFileEndingInCtrlZIsCutThereAndFoundWhateverItsCase) {
  krltest::TempDir dir;
  const std::string old = "an older request\r\n";
  krltest::WriteFile(dir / "ZED.REQ", old + "\x1A" "left behind by an editor");
  Outcome run = RunReqgen(dir.path(), {}, std::string(kMenuReady) + "Down Down Enter " + FormKeys(kZed) +
                                          "wait:2500 Up Enter wait:100 snap:closing");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"ZED.REQ"});
  EXPECT_EQ(ReadFile(dir / "ZED.REQ"), old + Block(kZed, "iniquity"));
  // The closing screen names the file as it stands, with its own ".req".
  EXPECT_EQ(CellsRow(run.Dump("closing", "cells"), 2, 1, 14), "send \"ZED.req\"");
}

TEST(ReqgenE2E, NicknamesThatNameFoldersOrDrivesStayInTheCurrentFolder) {
  struct Case {
    std::string nickname, file;
  };
  for (const Case& c : {Case{"a/b:c*", "a_b_c_.REQ"}, Case{"..\\up", ".._up.REQ"},
                        Case{"c:\\x?<y>\"", "c__x__y__.REQ"}, Case{"a/b", "a_b.REQ"},
                        Case{"..\\..\\x", ".._.._x.REQ"},
                        // Pipe codes: a colour and a background, as the nickname.
                        Case{"ab|12cd", "ab_12cd.REQ"}, Case{"|17|14x", "_17_14x.REQ"}}) {
    SCOPED_TRACE(c.nickname);
    krltest::TempDir dir;
    Request r = kZed;
    r.nickname = c.nickname;
    Outcome run = RunReqgen(dir.path(), {},
                        std::string(kMenuReady) + "Enter " + FormKeys(r) + "wait:2500 Up Enter wait:100 snap:closing");
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.file});
    EXPECT_EQ(Lines(ReadFile(dir / c.file))[15], " requestor    : " + c.nickname);
    // The closing screen finds the file and names it as written, its name
    // in white and the rest of the line in its own colours, on black.
    const std::string closing = run.Dump("closing", "cells");
    const std::string name = c.file.substr(0, c.file.size() - 4) + ".req";
    const int last = 38 + static_cast<int>(name.size());  // the N of EFNET
    EXPECT_EQ(CellsRow(closing, 2, 1, last + 1),
              "send \"" + name + "\" to a member in #kRL97 on EFNET ");  // nothing after it
    for (int x = 1; x <= last; ++x) {
      const bool white = (x >= 7 && x <= last - 32) || (x >= last - 4 && x <= last);
      const int want = white ? 0x0F : 0x07;
      ASSERT_EQ(CellsAttr(closing, x, 2), want) << "column " << x;
    }
  }
}

// A FIFO under the name is no file: it stops the run at once (a plain open
// of it would wait for a writer forever).
TEST(ReqgenE2E, AFolderOrFileThatCannotBeWrittenStopsTheRun) {
  enum class Kind { kReadOnlyFolder, kReadOnlyFile, kFifo };
  struct Case {
    const char* what;
    Kind kind;
  };
  for (const Case& c : {Case{"read-only folder", Kind::kReadOnlyFolder},
                        Case{"read-only file", Kind::kReadOnlyFile}, Case{"FIFO", Kind::kFifo}}) {
    SCOPED_TRACE(c.what);
    krltest::TempDir dir;
    if (c.kind == Kind::kReadOnlyFile) {
      krltest::WriteFile(dir / "zed.REQ", "kept\r\n");
      chmod((dir / "zed.REQ").c_str(), 0444);
    } else if (c.kind == Kind::kFifo) {
      ASSERT_EQ(mkfifo((dir / "zed.REQ").c_str(), 0666), 0);
    } else {
      chmod(dir.path().c_str(), 0555);
    }
    Outcome run = RunReqgen(dir.path(), {}, std::string(kMenuReady) + "Enter " + FormKeys(kZed));
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.result.exit_code, 5);  // access denied
    const std::string screen = run.Dump("exit", "txt");
    const size_t report = screen.find("Runtime error 5 at ");
    ASSERT_NE(report, std::string::npos) << screen;
    EXPECT_EQ(screen[report + 23], ':');
    EXPECT_EQ(screen[report + 28], '.');
    EXPECT_EQ(FilesIn(dir.path()), c.kind == Kind::kReadOnlyFolder ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{"zed.REQ"});
    if (c.kind == Kind::kReadOnlyFile) {
      EXPECT_EQ(ReadFile(dir / "zed.REQ"), "kept\r\n");
    }
  }
}

// Runs that finish a request for one nickname in one folder at the same time
// take turns with the file: one header, then every run's block whole.
TEST(ReqgenE2E, RunsAtOnceInOneFolderEachAddTheirBlock) {
  constexpr int kRuns = 20;
  const Request request = {"zed", "e", "m", "b", "1", {"l", "", "", "", ""}};
  const std::string keys = std::string(kMenuReady) + "Enter " + FormKeys(request) + "wait:2500 Up Enter";
  krltest::TempDir dir;
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = krltest::StartQuietly(kProgram, dir.path(),
                                            {{"KRLPC_HOST", "headless"}, {"KRLPC_KEYS", keys}});
    ASSERT_GE(pid, 0);
    runs.push_back(pid);
  }
  for (const pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"zed.REQ"});
  const std::string file = ReadFile(dir / "zed.REQ");
  const std::string block = Block(request, "renegade");
  std::string blocks;
  for (int i = 0; i < kRuns; ++i) blocks += block;
  ASSERT_GE(file.size(), blocks.size());
  const std::string header = file.substr(0, file.size() - blocks.size());
  EXPECT_EQ(Lines(header).size(), 12u);
  EXPECT_EQ(header.find("Mod Request"), std::string::npos);
  EXPECT_EQ(file.substr(header.size()), blocks);
}

// A disk that fills up at any write of the block: the run stops with the
// disk write error, and the file is as it was before the run, never the old
// one with part of the new block.
TEST(ReqgenE2E, AFullDiskAtAnyWriteOfTheBlockLeavesTheOldFile) {
  const std::string keys = std::string(kMenuReady) + "Enter " + FormKeys(kZed) + "wait:2500 Up Enter";
  const std::string old = std::string(3998, 'o') + "\r\n";
  const std::string block = Block(kZed, "renegade");
  // Every line of the block is one write: a room that ends inside each.
  std::vector<size_t> rooms;
  for (size_t at = 0; at < block.size(); at = block.find("\r\n", at) + 2) rooms.push_back(old.size() + at + 1);
  rooms.push_back(old.size() + block.size());
  for (const size_t room : rooms) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    krltest::TempDir dir;
    krltest::WriteFile(dir / "zed.REQ", old);
    krltest::Result r;
    {
      krltest::DiskRoom disk(room);
      r = krltest::RunProgram(kProgram, {}, dir.path(), {{"KRLPC_KEYS", keys}});
    }
    const bool fits = room == old.size() + block.size();
    EXPECT_EQ(r.exit_code, fits ? 0 : 101) << r.err;
    EXPECT_EQ(ReadFile(dir / "zed.REQ"), fits ? old + block : old);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"zed.REQ"});
  }
}

// Whether /proc/locks shows a process waiting for a lock on this inode.
bool LockWaitedFor(ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(ino) + " ";
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// The headless host (cron, a pipe) sent TERM while the run is in its
// append, waiting for its turn with a file another writer holds for ever:
// the run ends there as a break does (143), and the file is as it was.
TEST(ReqgenE2E, TermWhileWaitingToAppendEndsTheRunAndKeepsTheFile) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the wait";
  krltest::TempDir dir;
  std::string old;
  for (int i = 0; i < 20; ++i) old += "an older line\r\n";
  krltest::WriteFile(dir / "zed.REQ", old);
  // Another writer's turn with the file.
  const int other = open((dir / "zed.REQ").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(fstat(other, &st), 0);
  const std::string keys = std::string(kMenuReady) + "Enter " + FormKeys(kZed) + "wait:2500 Up Enter";
  const pid_t pid = krltest::StartQuietly(kProgram, dir.path(),
                                          {{"KRLPC_HOST", "headless"}, {"KRLPC_KEYS", keys}});
  ASSERT_GE(pid, 0);
  int status = 0;
  bool waiting = false;
  while (!waiting && waitpid(pid, &status, WNOHANG) == 0) {
    waiting = LockWaitedFor(st.st_ino);
    if (!waiting) usleep(1000);
  }
  ASSERT_TRUE(waiting) << "the run did not wait for its turn";
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(other);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(ReadFile(dir / "zed.REQ"), old);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"zed.REQ"});
}

}  // namespace
