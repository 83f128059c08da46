// The host a program gets when none is named: a DISPLAY whose server
// cannot be reached (left over from an SSH session) gives way to the
// terminal the program was started in, said once when the terminal is given
// back (the terminal host draws over anything said before); without a terminal, or
// with the window asked for by name, the run stops as before.
#include <gtest/gtest.h>

#include <string>

#include "pty_program.h"
#include "tests/common/run_program.h"

namespace {

using hoststest::PtyProgram;

// A display no server listens on.
const std::map<std::string, std::string> kStaleDisplay = {
    {"DISPLAY", ":64999"}, {"WAYLAND_DISPLAY", ""}, {"KRLPC_SOUND", "none"}};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HostChoice, AStaleDisplayFallsBackToTheTerminalSayingSoOnce) {
  std::map<std::string, std::string> env = kStaleDisplay;
  env["KRLPC_HOST"] = "";
  PtyProgram p(HOST_PROBE, {"hello"}, 80, 25, env);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 3);
  EXPECT_EQ(Count(p.output(), "ran in the terminal instead"), 1u) << p.output();
  EXPECT_NE(p.output().find("host_probe: cannot open a window"), std::string::npos) << p.output();
  // After the program's own output: nothing draws over it.
  EXPECT_GT(p.output().find("ran in the terminal instead"), p.output().find("hello from the probe"))
      << p.output();
}

TEST(HostChoice, WithoutATerminalOrWithTheWindowNamedTheRunStops) {
  krltest::TempDir dir;
  std::map<std::string, std::string> chosen = kStaleDisplay;
  chosen["KRLPC_HOST"] = "";
  krltest::Result r = krltest::RunProgram(HOST_PROBE, {"hello"}, dir.path(), chosen);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("instead"), std::string::npos) << r.err;

  std::map<std::string, std::string> env = kStaleDisplay;
  env["KRLPC_HOST"] = "window";
  PtyProgram p(HOST_PROBE, {"hello"}, 80, 25, env);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_EQ(p.output().find("hello from the probe"), std::string::npos) << p.output();
}

}  // namespace
