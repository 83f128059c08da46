// The terminal host as a user meets it: the test program on a
// pseudo-terminal, the test reading the screen through a terminal model and
// typing as a terminal sends keys.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "pty_program.h"
#include "tests/common/run_program.h"
#include "vt_model.h"

namespace {

using hoststest::PtyProgram;
using hoststest::VtModel;

VtModel Screen(const PtyProgram& p, int columns = 80, int rows = 25) {
  VtModel vt(columns, rows);
  vt.Feed(p.output());
  return vt;
}

// The normal screen after the run: what the terminal shows at the prompt.
std::string Rows(const VtModel& vt, int count) {
  std::string s;
  for (int y = 0; y < count; ++y) {
    std::string row = vt.Row(y);
    row.erase(row.find_last_not_of(' ') + 1);
    s += row + "\n";
  }
  return s;
}

// Reads until row `y` of the screen starts with `text`.
bool ReadUntilRow(PtyProgram& p, int y, const std::string& text) {
  return p.ReadUntil([&](const std::string& out) {
    VtModel vt(80, 25);
    vt.Feed(out);
    return vt.Row(y).rfind(text, 0) == 0;
  });
}

void ExpectTerminalAsBefore(const PtyProgram& p, const VtModel& vt) {
  EXPECT_TRUE(p.SettingsRestored());
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_FALSE(vt.mouse_any);
  EXPECT_FALSE(vt.mouse_sgr);
}

TEST(TerminalHost, KeysAreDecodedAndTheFinalScreenIsPrintedBack) {
  PtyProgram p(HOST_PROBE, {"keys", "8"}, 80, 25);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadUntilContains("keys:"));
  VtModel during = Screen(p);
  EXPECT_TRUE(during.alternate);
  EXPECT_TRUE(during.mouse_any && during.mouse_sgr);
  EXPECT_EQ(during.Row(0, 0, 5), "keys:");
  EXPECT_EQ(during.At(0, 0).bg, VtModel::Rgb(0, 0, 170));
  // Up, F1 (SS3), Alt+F1 (xterm), Alt+F9 (ESC prefix), a letter, Backspace,
  // Enter, and a lone Esc.
  p.Type("\x1b[A\x1bOP\x1b[1;3P\x1b\x1b[20~A\x7f\r");
  p.Type("\x1b");
  EXPECT_EQ(p.Wait(), 0);
  VtModel vt = Screen(p);
  EXPECT_EQ(Rows(vt, 10),
            "keys:\ncode 4800\ncode 3B00\ncode 6800\ncode 7000\ncode 1E41\ncode 0E08\n"
            "code 1C0D\ncode 011B\n\n");
  // Printed back in the screen's colours.
  EXPECT_EQ(vt.At(0, 1).bg, VtModel::Rgb(0, 0, 170));
  ExpectTerminalAsBefore(p, vt);
}

// A paste of 200 keys arrives in one read: every key reaches a line input
// and a program that takes one key a frame, in order.
TEST(TerminalHost, APasteArrivesWholeAndInOrder) {
  std::string paste;
  for (int i = 0; i < 200; ++i) paste += static_cast<char>('a' + i % 26);
  for (const char* what : {"line", "frame"}) {
    std::vector<std::string> args = {what};
    if (std::string(what) == "frame") args.push_back("200");
    PtyProgram p(HOST_PROBE, args, 80, 25);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.ReadUntilContains("\x1b[?1049h")) << what;
    p.Type(std::string(what) == "line" ? paste + "\r" : paste);
    EXPECT_EQ(p.Wait(), 0) << what;
    std::string row = Screen(p).Row(9) + Screen(p).Row(10) + Screen(p).Row(11);
    std::string expected = std::string(what) + " 200: " + paste;
    EXPECT_EQ(row.substr(0, expected.size()), expected) << what;
  }
}

// A paste longer than the line takes: each key past the end is refused
// with a beep, but the terminal gets one bell a frame, not one a key.
TEST(TerminalHost, APasteIntoAFullLineRingsOnceAFrame) {
  PtyProgram p(HOST_PROBE, {"line"}, 80, 25, {{"KRLPC_SOUND", "none"}});
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadUntilContains("\x1b[?1049h"));
  p.Type("\x1b[200~" + std::string(400, 'a') + "\x1b[201~\r");
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Screen(p).Row(9).substr(0, 9), "line 254:");
  size_t bells = std::count(p.output().begin(), p.output().end(), '\a');
  EXPECT_GE(bells, 1u);
  EXPECT_LE(bells, 5u) << "146 keys refused";
}

TEST(TerminalHost, SignalsEndTheRunAsADosBreakAndRestoreTheTerminal) {
  struct Case {
    const char* name;
    std::vector<int> signals;  // sent to the program at once; none: Ctrl+C typed
    int exit_code;
  };
  for (const Case& c : {Case{"SIGTERM", {SIGTERM}, 143}, Case{"Ctrl+C", {}, 130},
                        Case{"SIGHUP", {SIGHUP}, 129},
                        Case{"SIGHUP twice, as a hang-up comes", {SIGHUP, SIGHUP}, 129},
                        Case{"SIGQUIT", {SIGQUIT}, 131}}) {
    krltest::TempDir dir;
    krltest::WriteFile(dir / "PROBE.DAT", "old");
    PtyProgram p(HOST_PROBE, {"wait"}, 80, 25, {{"KRLPC_DRIVE_C", dir.path().string()}});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.ReadUntilContains("waiting")) << c.name;
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "PROBE.TMP")) << c.name;
    for (int sig : c.signals) kill(p.pid(), sig);
    if (c.signals.empty()) p.Type("\x03");
    EXPECT_EQ(p.Wait(), c.exit_code) << c.name;
    VtModel vt = Screen(p);
    // The exit chain ran to its end before the screen was printed back.
    EXPECT_EQ(Rows(vt, 2), "waiting exit chain ran\n\n") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "PROBE.TMP")) << c.name;
    // The file being replaced when the run was broken off is the old one.
    EXPECT_EQ(krltest::ReadFile(dir.path() / "PROBE.DAT"), "old") << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1) << c.name;
    ExpectTerminalAsBefore(p, vt);
  }
}

// A crash gives the terminal back from the signal handler and erases the
// file being written to replace another, with nothing but what a handler
// may call: the exit chain does not run (PROBE.TMP stays), and the process
// dies of the signal. (Under the address sanitizer the sanitizer keeps
// SIGSEGV and SIGBUS for its own report.)
TEST(TerminalHost, ACrashRestoresTheTerminalAndKeepsTheOldFile) {
#if defined(__SANITIZE_ADDRESS__)
  const std::vector<int> signals = {SIGABRT};
#else
  const std::vector<int> signals = {SIGSEGV, SIGABRT, SIGBUS};
#endif
  for (int sig : signals) {
    krltest::TempDir dir;
    krltest::WriteFile(dir / "PROBE.DAT", "old");
    PtyProgram p(HOST_PROBE, {"wait"}, 80, 25, {{"KRLPC_DRIVE_C", dir.path().string()}});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.ReadUntilContains("waiting")) << sig;
    kill(p.pid(), sig);
    EXPECT_EQ(p.Wait(), 128 + sig);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "PROBE.TMP")) << sig;
    EXPECT_EQ(krltest::ReadFile(dir.path() / "PROBE.DAT"), "old") << sig;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2) << "the replacement is left behind";
    ExpectTerminalAsBefore(p, Screen(p));
  }
}

TEST(TerminalHost, ARunTimeErrorLeavesTheTerminalAsItWasWithTheReport) {
  PtyProgram p(HOST_PROBE, {"error"}, 80, 25);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 101);
  VtModel vt = Screen(p);
  std::string rows = Rows(vt, 3);
  EXPECT_EQ(rows.rfind("about to fail\nRuntime error 101 at ", 0), 0u) << rows;
  ExpectTerminalAsBefore(p, vt);
  // In mode 13h the picture is not printed back, the report is.
  PtyProgram g(HOST_PROBE, {"error", "graphics"}, 80, 25);
  ASSERT_TRUE(g.started());
  EXPECT_EQ(g.Wait(), 101);
  vt = Screen(g);
  rows = Rows(vt, 2);
  EXPECT_EQ(rows.rfind("Runtime error 101 at ", 0), 0u) << rows;
  ExpectTerminalAsBefore(g, vt);
}

TEST(TerminalHost, ACommandLineProgramRunsInline) {
  PtyProgram p(HOST_PROBE, {"hello"}, 80, 25);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 3);
  EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
  VtModel vt = Screen(p);
  EXPECT_EQ(Rows(vt, 3), "hello from the probe\nno line end\n\n");
  // The program's cursor stayed behind its last character; handing the
  // terminal back ends that line, so the shell's prompt has its own.
  EXPECT_EQ(vt.x, 0);
  EXPECT_EQ(vt.y, 2);
  EXPECT_EQ(p.output().find("no line end\r\n"), p.output().find("no line end"));
  ExpectTerminalAsBefore(p, vt);
}

TEST(TerminalHost, MouseReportsReachTheDriverInItsCoordinates) {
  PtyProgram p(HOST_PROBE, {"mouse"}, 80, 25);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadUntilContains("\x1b[?1006h"));
  // Left button down on cell (41, 13), a key; released at (1, 1), a key;
  // moved to the far corner, a key. Each report is read before the next
  // is sent, as a hand on a mouse would give them.
  p.Type("\x1b[<0;41;13M");
  p.Type("x");
  ASSERT_TRUE(ReadUntilRow(p, 0, "mouse 320 96 1"));
  p.Type("\x1b[<0;1;1m");
  p.Type("x");
  ASSERT_TRUE(ReadUntilRow(p, 1, "mouse 0 0 0"));
  p.Type("\x1b[<35;80;25M");
  p.Type("x");
  ASSERT_TRUE(ReadUntilRow(p, 2, "mouse 632 192 0"));
  p.Type("\x1b");
  EXPECT_EQ(p.Wait(), 0);
  VtModel vt = Screen(p);
  // The text screen spans the driver's 640 x 200: 8 points a cell.
  EXPECT_EQ(Rows(vt, 4), "mouse 320 96 1\nmouse 0 0 0\nmouse 632 192 0\n\n");
}

TEST(TerminalHost, ASlowReaderCostsFramesButNeverMachineTimeOrKeys) {
  // Every pixel changes every frame: a full frame of half blocks is tens of
  // kilobytes, so a terminal read at 40 KB/s takes a frame a second or
  // two. The program must see the retraces of machine time all the same
  // (70 a second; blocking writes would let it see one a frame written).
  PtyProgram p(HOST_PROBE, {"storm", "3"}, 80, 25);
  ASSERT_TRUE(p.started());
  constexpr int kRate = 40'000;
  auto has = [](const std::string& text) {
    return [text](const std::string& out) { return out.find(text) != std::string::npos; };
  };
  ASSERT_TRUE(p.ReadSlowlyUntil(has("\x1b[?1049h"), kRate, 10000));
  p.ReadSlowlyUntil([](const std::string&) { return false; }, kRate, 500);
  p.Type("a");
  p.ReadSlowlyUntil([](const std::string&) { return false; }, kRate, 300);
  p.Type("bc");
  ASSERT_TRUE(p.ReadSlowlyUntil(has("keys "), kRate, 30000));
  ASSERT_TRUE(p.ReadSlowlyUntil(has("."), kRate, 5000));
  p.Type("x");
  EXPECT_EQ(p.Wait(), 0);
  VtModel vt = Screen(p);
  int frames = 0;
  char keys[8] = {};
  ASSERT_EQ(std::sscanf(vt.Row(0).c_str(), "frames %d keys %7[^.]", &frames, keys), 2)
      << vt.Row(0);
  EXPECT_EQ(std::string(keys), "abc");
  // 3 s at 70 frames a second; a loaded machine may miss many retraces,
  // a blocked one misses nearly all.
  EXPECT_GT(frames, 35) << "the machine waited for the terminal";
  ExpectTerminalAsBefore(p, vt);
}

TEST(TerminalHost, ModeThirteenIsASixelPictureWhereTheTerminalSaysItHasSixel) {
  struct Case {
    const char* name;
    std::string answer;  // to the device attributes query
    std::map<std::string, std::string> env;
    bool sixel;
  };
  const Case cases[] = {
      {"sixel", "\x1b[?63;1;2;4;6c", {}, true},
      {"no sixel", "\x1b[?62;1;6c", {}, false},
      {"blocks chosen", "", {{"KRLPC_GRAPHICS", "blocks"}}, false},
      {"sixel chosen", "", {{"KRLPC_GRAPHICS", "sixel"}}, true},
  };
  for (const Case& c : cases) {
    PtyProgram p(HOST_PROBE, {"graphics"}, 80, 25, c.env);
    ASSERT_TRUE(p.started());
    if (!c.answer.empty()) {
      ASSERT_TRUE(p.ReadUntilContains("\x1b[c")) << c.name;
      p.Type(c.answer);
    }
    // The picture in cells (the red band's brightest end), or its sixel
    // image.
    ASSERT_TRUE(p.ReadUntilContains(c.sixel ? "\x1bP" : "48;2;255;0;0m")) << c.name;
    p.Type("x");
    EXPECT_EQ(p.Wait(), 0) << c.name;
    // Until the answer comes, the picture is in half blocks.
    if (!c.sixel) {
      EXPECT_EQ(p.output().find("\x1bP"), std::string::npos) << c.name;
    }
    EXPECT_EQ(p.output().find("\x1b[c") != std::string::npos, !c.answer.empty()) << c.name;
  }
}

// Without COLORTERM (as over SSH) the terminal is asked for its colours;
// the screen is drawn again in what it answers. Set or announced colours
// are not asked for.
TEST(TerminalHost, TheColourDepthIsAskedOfTheTerminal) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string answer;  // "": not asked
    const char* sgr;     // a foreground as the screen is drawn after it
  };
  const std::map<std::string, std::string> plain = {
      {"TERM", "xterm"}, {"COLORTERM", ""}, {"KRLPC_GRAPHICS", "blocks"}};
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(plain.begin(), plain.end());
    return more;
  };
  const Case cases[] = {
      {"RGB by name", plain, "\x1bP1+r524742=382f382f38\x1b\\\x1b[?62;22c", "\x1b[38;2;"},
      {"rendition read back", plain,
       "\x1bP0+r524742\x1b\\\x1bP0+r5463\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?62c",
       "\x1b[38;2;"},
      {"256 colours", plain,
       "\x1bP0+r524742\x1b\\\x1bP1+r636f6c6f7273=323536\x1b\\\x1bP1$r0;48;5;16m\x1b\\"
       "\x1b[?62c",
       "\x1b[38;5;"},
      {"no answer but the attributes", plain, "\x1b[?62c", nullptr},
      {"set", with({{"KRLPC_COLOURS", "256"}}), "", "\x1b[38;5;"},
      {"announced", with({{"COLORTERM", "truecolor"}}), "", "\x1b[38;2;"},
  };
  for (const Case& c : cases) {
    PtyProgram p(HOST_PROBE, {"picture", "still"}, 80, 25, c.env);
    ASSERT_TRUE(p.started());
    if (!c.answer.empty()) {
      ASSERT_TRUE(p.ReadUntilContains("\x1b[c")) << c.name;
      EXPECT_NE(p.output().find("\x1bP+q524742\x1b\\"), std::string::npos) << c.name;
      size_t asked = p.output().size();
      p.Type(c.answer);
      if (c.sgr) {
        EXPECT_TRUE(p.ReadUntil([&](const std::string& out) {
          return out.find(c.sgr, asked) != std::string::npos;
        })) << c.name;
      } else {
        p.ReadUntil([](const std::string&) { return false; }, 300);
      }
    } else {
      ASSERT_TRUE(p.ReadUntilContains(c.sgr)) << c.name;
    }
    p.Type("x");
    EXPECT_EQ(p.Wait(), 0) << c.name;
    if (!c.sgr) {
      EXPECT_EQ(p.output().find("\x1b[38;5;"), std::string::npos) << c.name;
      EXPECT_EQ(p.output().find("\x1b[38;2;"), std::string::npos) << c.name;
    }
    if (c.answer.empty()) {
      EXPECT_EQ(p.output().find("\x1bP+q"), std::string::npos) << c.name;
    }
  }
}

TEST(TerminalHost, AFrameWaitsForTheTerminalsAnswerToTheLastOne) {
  // A terminal that answers queries but is slow to take the frames (an
  // SSH link with deep buffers): one frame goes out, with a status request,
  // and no other until the answer.
  PtyProgram p(HOST_PROBE, {"storm", "4"}, 80, 25);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadUntilContains("\x1b[c"));
  p.Type("\x1b[?62;22c");
  auto requests = [&p](size_t from) {
    int n = 0;
    for (size_t at = p.output().find("\x1b[5n", from); at != std::string::npos;
         at = p.output().find("\x1b[5n", at + 1)) {
      ++n;
    }
    return n;
  };
  // Once the answer has reached the host, a frame at most (after the wait
  // for an answer is given up) where the budget alone would let several go.
  p.ReadUntil([](const std::string&) { return false; }, 1000);
  size_t answered_at = p.output().size();
  p.ReadUntil([](const std::string&) { return false; }, 1500);
  EXPECT_LE(requests(answered_at), 1) << "frames went out unanswered";
  p.Type("\x1b[0n\x1b[0n");
  size_t before = p.output().size();
  EXPECT_TRUE(p.ReadUntil([&](const std::string&) { return requests(before) >= 1; }));
  ASSERT_TRUE(p.ReadUntilContains("keys", 10000));
  p.Type("x");
  EXPECT_EQ(p.Wait(), 0);
}

TEST(TerminalHost, ATooSmallTerminalShowsAMessageUntilItIsEnlarged) {
  PtyProgram p(HOST_PROBE, {"keys", "1"}, 60, 20);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.ReadUntilContains("at least 80 x 24"));
  p.Resize(80, 25);
  ASSERT_TRUE(p.ReadUntilContains("keys:"));
  p.Type("z");
  EXPECT_EQ(p.Wait(), 0);
  std::string out = p.output();
  VtModel vt(80, 25);
  vt.Feed(out.substr(out.find("\x1b[?1049h")));
  EXPECT_EQ(Rows(vt, 2), "keys:\ncode 2C7A\n");
}

TEST(TerminalHost, WithoutATerminalItSaysSoAndEnds) {
  krltest::TempDir dir;
  auto r = krltest::RunProgram(HOST_PROBE, {"keys", "1"}, dir.path(), {{"KRLPC_HOST", "terminal"}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "host_probe: the terminal host needs a terminal on standard input and output\n");
  r = krltest::RunProgram(HOST_PROBE, {"keys", "1"}, dir.path(),
                          {{"KRLPC_HOST", "terminal"}, {"KRLPC_COLOURS", "lots"}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("KRLPC_COLOURS"), std::string::npos) << r.err;
  r = krltest::RunProgram(HOST_PROBE, {"keys", "1"}, dir.path(),
                          {{"KRLPC_HOST", "terminal"}, {"KRLPC_GRAPHICS", "pixels"}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("KRLPC_GRAPHICS"), std::string::npos) << r.err;
}

}  // namespace
