// The build's art and score tools as a user runs them: --help, and the
// reason when an input is missing or an output cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using krltest::RunProgram;
using krltest::TempDir;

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
  };
  for (const Case& c : cases) {
    krltest::Result r = RunProgram(c.tool.path, c.args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.tool.name << " " << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.tool.name << ": " << r.err;
    EXPECT_NE(r.err.find(": No such file or directory\n"), std::string::npos)
        << c.tool.name << ": " << r.err;
  }
}

}  // namespace
