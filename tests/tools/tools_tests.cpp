// The build's art and score tools as a user runs them: --help, and the
// reason when an input is missing or an output cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/artfile/artfile.h"

namespace {

using krltest::RunProgram;
using krltest::TempDir;
namespace fs = std::filesystem;

std::string error_text;

art::Bytes ToBytes(const std::string& s) { return art::Bytes(s.begin(), s.end()); }

struct Tool {
  std::string name;
  std::string path;
};

const Tool kTools[] = {
    {"appgen_art", std::string(KRL_BIN_DIR) + "/appgen_art"},
    {"artview", std::string(KRL_BUILD_DIR) + "/tools/artview/artview"},
    {"hsccompose", std::string(KRL_BIN_DIR) + "/hsccompose"},
    {"krlinfo_res", std::string(KRL_BUILD_DIR) + "/tools/krlinfo_res/krlinfo_res"},
    {"reqgen_res", std::string(KRL_BUILD_DIR) + "/tools/reqgen_res/reqgen_res"},
    {"ans2xbin", std::string(KRL_BIN_DIR) + "/ans2xbin"},
};

TEST(Tools, HelpPrintsTheUsageOnStandardOutput) {
  TempDir dir;
  for (const Tool& t : kTools) {
    for (const char* arg : {"--help", "-h"}) {
      krltest::Result r = RunProgram(t.path, {arg}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << t.name << " " << arg;
      EXPECT_EQ(r.out.rfind("usage: " + t.name + " ", 0), 0u) << t.name << ": " << r.out;
      EXPECT_EQ(r.err, "") << t.name;
    }
    // A wrong command line: the usage on standard error.
    krltest::Result r = RunProgram(t.path, {}, dir.path());
    EXPECT_EQ(r.exit_code, 2) << t.name;
    EXPECT_EQ(r.err.rfind("usage: " + t.name + " ", 0), 0u) << t.name << ": " << r.err;
  }
}

// --version, alone on the command line, answers for every program and tool
// with the kit's version and the commit of the build, the same for all; with
// anything beside it a program runs as ever (reqgen's own help here).
TEST(Tools, EveryProgramAndToolTellsItsVersion) {
  TempDir dir;
  std::vector<Tool> all(std::begin(kTools), std::end(kTools));
  for (const char* name : {"reqgen", "appgen", "krlinfo", "nupsetup", "hscplay", "oplrender"}) {
    all.push_back({name, std::string(KRL_BIN_DIR) + "/" + name});
  }
  std::string commit;
  for (const Tool& t : all) {
    krltest::Result r = RunProgram(t.path, {"--version"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << t.name;
    EXPECT_EQ(r.err, "") << t.name;
    std::string head = t.name + " (Krellwright release kit) " KRL_KIT_VERSION ", commit ";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    std::string rest = r.out.substr(head.size());
    ASSERT_GT(rest.size(), 1u) << t.name;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << r.out;
    if (commit.empty()) commit = rest;
    EXPECT_EQ(rest, commit) << t.name;
  }
  krltest::Result r = RunProgram(std::string(KRL_BIN_DIR) + "/reqgen", {"/?", "--version"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("release kit"), std::string::npos) << r.out;
}

TEST(Tools, AFailureNamesTheFileAndTheSystemsReason) {
  TempDir dir;
  const std::string src = KRL_SOURCE_DIR;
  const std::string missing = "/nonexistent/in";
  struct Case {
    const Tool& tool;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {kTools[0], {(dir / "out.cpp").string(), missing}, "cannot read /nonexistent/in/"},
      {kTools[0], {"/nonexistent/out.cpp", src + "/appgen/res"}, "cannot write /nonexistent/out.cpp"},
      {kTools[2], {missing, "out.hsc"}, "cannot read /nonexistent/in"},
      {kTools[2], {src + "/music/tunes/reqgen.score", "/nonexistent/out.hsc"},
       "cannot write /nonexistent/out.hsc"},
      {kTools[3], {missing, "out.cpp"}, "cannot read /nonexistent/in/"},
      {kTools[3], {src + "/krlinfo/art", "/nonexistent/out.cpp"}, "cannot write /nonexistent/out.cpp"},
      {kTools[4], {missing, "b", "c", "out.cpp"}, "cannot read /nonexistent/in"},
      {kTools[1], {dir.path(), missing + ".xb"}, "cannot read /nonexistent/in.xb"},
      {kTools[5], {missing + ".ans", "out.xb"}, "cannot read /nonexistent/in.ans"},
      {kTools[5], {src + "/README.md", "/nonexistent/out.xb"}, "cannot write /nonexistent/out.xb"},
  };
  for (const Case& c : cases) {
    krltest::Result r = RunProgram(c.tool.path, c.args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.tool.name << " " << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.tool.name << ": " << r.err;
    EXPECT_NE(r.err.find(": No such file or directory\n"), std::string::npos)
        << c.tool.name << ": " << r.err;
  }
}

// A screen as an ANSI editor saves it: ESC [ colours and moves, code page
// 437 bytes, CR LF line ends, then an end mark and a SAUCE record (type 1,
// file type 1: 80 columns, `rows` lines, TFlags bit 0 for iCE colours).
std::string EditorsAnsi(const std::string& drawing, int rows, bool ice) {
  auto field = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };
  std::string record = "SAUCE00" + field("closing (ansi)", 35) + field("ondrel", 20) + field("Krellwright", 20) +
                       "19970830";
  for (int k = 0; k < 4; ++k) record += static_cast<char>(drawing.size() >> (8 * k));
  record += std::string{1, 1, 80, 0, static_cast<char>(rows), 0, 0, 0, 0, 0, 0, static_cast<char>(ice ? 1 : 0)};
  record += "IBM VGA" + std::string(15, '\0');
  return drawing + '\x1A' + record;
}

art::TextScreen ReadScreen(const std::string& path) {
  art::TextScreen s;
  std::string error;
  EXPECT_TRUE(art::ReadXBin(path, s, error)) << error;
  return s;
}

// An editor's screen converted and built in place of krlinfo's closing
// screen: its cells and credits come through; iCE colours are taken when no
// bright background is set, and the build refuses the one that sets one.
TEST(Ans2xbin, AnEditorsScreenStandsInForAKitScreen) {
  TempDir dir;
  const std::string tool = std::string(KRL_BIN_DIR) + "/ans2xbin";
  const std::string krlinfo_res = std::string(KRL_BUILD_DIR) + "/tools/krlinfo_res/krlinfo_res";
  const std::string drawing =
      "\x1b[0;1;34m\xDC\xDC\xDC\x1b[0;44m k r e l l \x1b[0m\r\n"
      "\r\n"
      "\x1b[12C\x1b[0;36m\xC9\xCD\xCD\xBB \x1b[33mnew!\x1b[0m\r\n"
      "\x1b[5;70H\x1b[1;31mmrd!\x1b[0m\r\n";
  // ESC [ 5 m: attribute bit 7, a blinking character, or with iCE colours a
  // bright background.
  const std::string bit7 = "\x1b[0;5;41m  \x1b[0m";
  for (const bool ice : {false, true}) {
    for (const bool with_bit7 : {false, true}) {
      const bool bright = ice && with_bit7;
      SCOPED_TRACE(std::string(ice ? "iCE colours" : "blinking") + (with_bit7 ? ", bit 7 set" : ""));
      const fs::path art = dir / (std::string("art") + (ice ? "i" : "b") + (with_bit7 ? "1" : "0"));
      fs::copy(std::string(KRL_SOURCE_DIR) + "/krlinfo/art", art);
      const std::string ans = (art / "closing.ans").string(), xb = (art / "closing_screen.xb").string();
      ASSERT_TRUE(art::WriteBytes(ans, ToBytes(EditorsAnsi(drawing + (with_bit7 ? bit7 : ""), 5, ice)),
                                  error_text));
      krltest::Result r = RunProgram(tool, {"--rows", "23", ans, xb}, dir.path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const art::TextScreen s = ReadScreen(xb);
      ASSERT_EQ(s.width, 80);
      ASSERT_EQ(s.height, 23);
      auto cell = [&](int x, int y) {
        const size_t at = static_cast<size_t>((y - 1) * 80 + x - 1) * 2;
        return std::make_pair(s.cells[at], s.cells[at + 1]);
      };
      EXPECT_EQ(cell(1, 1), std::make_pair(uint8_t{0xDC}, uint8_t{0x09}));
      EXPECT_EQ(cell(5, 1), std::make_pair(uint8_t{'k'}, uint8_t{0x17}));
      EXPECT_EQ(cell(13, 3), std::make_pair(uint8_t{0xC9}, uint8_t{0x03}));
      EXPECT_EQ(cell(18, 3), std::make_pair(uint8_t{'n'}, uint8_t{0x06}));
      EXPECT_EQ(cell(1, 6).second, with_bit7 ? 0xC7 : 0x07);
      EXPECT_EQ(cell(70, 5), std::make_pair(uint8_t{'m'}, uint8_t{0x0C}));
      EXPECT_EQ(cell(80, 23), std::make_pair(uint8_t{' '}, uint8_t{0x07}));
      EXPECT_TRUE(s.font.empty());
      EXPECT_FALSE(s.has_palette);
      EXPECT_EQ(s.non_blink, bright);
      art::Bytes file;
      art::Sauce sauce;
      size_t content = 0;
      ASSERT_TRUE(art::ReadBytes(xb, file, error_text));
      ASSERT_TRUE(art::ReadSauce(file, sauce, content));
      EXPECT_EQ(sauce.author, "ondrel");
      EXPECT_EQ(sauce.title, "closing (ansi)");
      EXPECT_EQ(sauce.date, "19970830");
      EXPECT_EQ(sauce.data_type, 6);  // now an XBin
      EXPECT_EQ(r.err.find("warning") != std::string::npos, bright) << r.err;

      const fs::path out = art / "out.cpp";
      r = RunProgram(krlinfo_res, {art.string(), out.string()}, dir.path());
      if (bright) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("closing_screen.xb: saved with iCE colours, and cell (column 1, row 6)"),
                  std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(krltest::ReadFile(out).find("ClosingScreenImage[3680] = {\n    0xDC, 0x09, 0xDC, 0x09"),
                  std::string::npos);
      }
    }
  }
  // A drawing taller than the rows asked for is refused.
  const std::string ans = (dir / "tall.ans").string();
  ASSERT_TRUE(art::WriteBytes(ans, ToBytes(EditorsAnsi("\x1b[24;1Hx", 0, false)), error_text));
  krltest::Result r = RunProgram(tool, {"--rows", "23", ans, (dir / "tall.xb").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("the drawing has 24 rows, more than 23"), std::string::npos) << r.err;
}

}  // namespace
