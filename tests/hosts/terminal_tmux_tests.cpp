// The terminal host in tmux, started from an interactive shell as a user
// starts it: stopped with Ctrl+Z and brought back with fg, then the pane
// closed under it. Skipped where tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "spawn.h"
#include "tests/common/run_program.h"

namespace {

using hoststest::Command;

// A tmux server of the test's own with one 80 x 25 pane running bash.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& dir)
      : socket_("krltest-" + std::to_string(getpid())) {
    ok_ = !Command("command -v tmux").empty() &&
          system(("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 -s t " +
                  "'cd " + dir.string() + " && exec bash --norc --noprofile -i'")
                     .c_str()) == 0;
  }
  ~Tmux() { Command("tmux -L " + socket_ + " kill-server"); }
  bool ok() const { return ok_; }
  std::string Run(const std::string& args) const {
    return Command("tmux -L " + socket_ + " " + args);
  }
  // Waits until the format gives `want` (up to 10 s).
  bool Until(const std::string& format, const std::string& want) const {
    for (int i = 0; i < 200; ++i) {
      if (Run("display -p -t t '" + format + "'") == want + "\n") return true;
      usleep(50'000);
    }
    return false;
  }
  // Waits until the pane shows `text` (up to 10 s).
  bool PaneShows(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Run("capture-pane -p -t t").find(text) != std::string::npos) return true;
      usleep(50'000);
    }
    return false;
  }

 private:
  std::string socket_;
  bool ok_ = false;
};

bool GoneWithin(const std::filesystem::path& file, int ms) {
  for (int i = 0; i < ms / 50 && std::filesystem::exists(file); ++i) usleep(50'000);
  return !std::filesystem::exists(file);
}

TEST(TerminalInTmux, CtrlZGivesTheShellBackCleanAndClosingThePaneRunsTheExitChain) {
  krltest::TempDir dir;
  Tmux tmux(dir.path());
  if (!tmux.ok()) GTEST_SKIP() << "no tmux";
  tmux.Run("send-keys -t t 'KRLPC_HOST=terminal KRLPC_SOUND=none KRLPC_DRIVE_C=" +
           dir.path().string() + " " HOST_PROBE " wait' Enter");
  ASSERT_TRUE(tmux.Until("#{alternate_on} #{mouse_any_flag}", "1 1"));
  ASSERT_TRUE(std::filesystem::exists(dir / "PROBE.TMP"));
  // Stopped: the shell is back on the normal screen with mouse reports off.
  tmux.Run("send-keys -t t C-z");
  EXPECT_TRUE(tmux.Until("#{alternate_on} #{mouse_any_flag}", "0 0"));
  EXPECT_TRUE(tmux.PaneShows("Stopped"));
  // Resumed: the program takes the screen again and draws it.
  tmux.Run("send-keys -t t fg Enter");
  EXPECT_TRUE(tmux.Until("#{alternate_on} #{mouse_any_flag}", "1 1"));
  EXPECT_TRUE(tmux.PaneShows("waiting"));
  // The pane closed: a hang-up (twice: tmux and the shell pass it on); the
  // exit chain runs to its end and erases the file.
  tmux.Run("kill-pane -t t");
  EXPECT_TRUE(GoneWithin(dir / "PROBE.TMP", 5000));
}

// BIOS text on the mode 13h screen reads in the pane (80 x 25: about two
// cells a glyph, its letter on one, the other blank).
TEST(TerminalInTmux, TeletypeTextInMode13hReadsInThePane) {
  krltest::TempDir dir;
  Tmux tmux(dir.path());
  if (!tmux.ok()) GTEST_SKIP() << "no tmux";
  tmux.Run("send-keys -t t 'KRLPC_HOST=terminal KRLPC_SOUND=none " HOST_PROBE
           " graphics-text; echo ended $?' Enter");
  bool reads = false;
  for (int i = 0; i < 200 && !reads; ++i, usleep(50'000)) {
    std::string pane = tmux.Run("capture-pane -p -t t"), row = pane.substr(0, pane.find('\n'));
    row.erase(std::remove(row.begin(), row.end(), ' '), row.end());
    reads = row == "textinmode13h";
  }
  EXPECT_TRUE(reads) << tmux.Run("capture-pane -p -t t");
  tmux.Run("send-keys -t t Enter");
  EXPECT_TRUE(tmux.PaneShows("ended 0"));
}

}  // namespace

// In tmux the kitty graphics query is not sent (tmux would make it the
// pane's title), and one Esc typed ends a program that ends on Esc.
TEST(TerminalInTmux, NoQueryInThePaneTitleAndOneEscIsTaken) {
  krltest::TempDir dir;
  Tmux tmux(dir.path());
  if (!tmux.ok()) GTEST_SKIP() << "no tmux";
  tmux.Run("send-keys -t t 'KRLPC_HOST=terminal KRLPC_SOUND=none " HOST_PROBE
           " mouse; echo ended $?' Enter");
  ASSERT_TRUE(tmux.Until("#{alternate_on}", "1"));
  tmux.Run("send-keys -t t Escape");
  EXPECT_TRUE(tmux.PaneShows("ended 0"));
  EXPECT_EQ(tmux.Run("display -p -t t '#{pane_title}'").find("Gi="), std::string::npos);
}
