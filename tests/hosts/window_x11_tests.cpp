// The window host as a user meets it: the test program in a window on a
// private X server, keys typed into it, its picture taken from the screen
// and compared with the headless dump of the same screen. Skipped where
// Xvfb, xdotool or ImageMagick are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/common/xvfb.h"
#include "spawn.h"
#include "tests/common/picture.h"
#include "tests/common/run_program.h"

namespace {

using hoststest::Command;
using hoststest::Spawned;

class XServer {
 public:
  XServer() {
    if (Command("command -v Xvfb && command -v xdotool && command -v import")
            .empty()) {
      return;
    }
    int display = krltest::StartXvfb(pid_, 10000);
    if (display >= 0) display_ = std::string(":") + std::to_string(display);
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  // A command run against this display.
  std::string Run(const std::string& command) const {
    return Command("DISPLAY=" + display_ + " " + command);
  }
  // The window of the program, by its title, once it is up and mapped; ""
  // at once when the program ends first (its standard error says why).
  std::string Window(Spawned& p, const std::string& title = "host_probe") const {
    for (int i = 0; i < 600; ++i) {
      std::string id = Run("xdotool search --onlyvisible --name " + title);
      if (!id.empty()) return id.substr(0, id.find('\n'));
      if (p.Wait(0) >= 0) return "";
      usleep(50'000);
    }
    return "";
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class WindowOnX : public testing::Test {
 protected:
  // One X server for the suite, started when the suite runs.
  static void SetUpTestSuite() { server_ = new XServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "no Xvfb, xdotool and ImageMagick's import";
  }
  std::map<std::string, std::string> Env() const {
    // The host's own choice on a server without graphics hardware: its
    // drawing straight into the window's pixels, no OpenGL libraries loaded
    // (they leave allocations the leak checker sees).
    return {{"KRLPC_HOST", "window"}, {"DISPLAY", x_.display()}, {"SDL_VIDEODRIVER", ""},
            {"SDL_RENDER_DRIVER", ""}, {"KRLPC_SOUND", "none"}, {"KRLPC_HOLD", "none"}};
  }
  // A PNG file as raw RGB.
  std::string Rgb(const std::filesystem::path& image) const {
    return krltest::ReadPngRgb(image.string()).rgb;
  }
  static XServer* server_;
  const XServer& x_ = *server_;
  krltest::TempDir dir_;
};
XServer* WindowOnX::server_ = nullptr;

TEST_F(WindowOnX, KeysTypedIntoTheWindowReachTheProgramAsBiosCodes) {
  Spawned p({HOST_PROBE, "keys", "6"}, Env(), dir_.path());
  std::string w = x_.Window(p);
  ASSERT_FALSE(w.empty()) << p.err();
  x_.Run("xdotool windowfocus " + w);
  // SDL takes the keyboard's state when it sees the focus come; keys sent
  // before that could lend it a modifier that is down just then.
  usleep(300'000);
  x_.Run("xdotool key --delay 30 Up F1 alt+F1 alt+F10 shift+a BackSpace");
  ASSERT_EQ(p.Wait(), 0) << p.err();
  // The last text screen is printed to standard output at the end.
  EXPECT_EQ(p.out(),
            "keys:\ncode 4800\ncode 3B00\ncode 6800\ncode 7100\ncode 1E41\ncode 0E08\n");
}

TEST_F(WindowOnX, TheWindowShowsTheHeadlessDumpsPicture) {
  struct Case {
    std::vector<std::string> args;
    int width, height, scale;
  };
  for (const Case& c : {Case{{"graphics"}, 320, 200, 2}, Case{{"picture", "still"}, 720, 400, 1}}) {
    auto headless = krltest::RunProgram(
        HOST_PROBE, c.args, dir_.path(),
        {{"KRLPC_KEYS", "wait:300 snap:same \"x\""}, {"KRLPC_DUMP", dir_.path().string()}});
    ASSERT_EQ(headless.exit_code, 0);
    std::string want = Rgb(dir_ / "same.png");
    ASSERT_EQ(want.size(), static_cast<size_t>(c.width * c.height * 3));

    std::vector<std::string> argv = {HOST_PROBE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Spawned p(argv, Env(), dir_.path());
    std::string w = x_.Window(p);
    ASSERT_FALSE(w.empty()) << p.err();
    const int ww = c.width * c.scale, wh = c.height * c.scale;
    // Dots of the window that differ from the headless picture.
    auto differing = [&]() {
      x_.Run("import -window " + w + " " + (dir_ / "shot.png").string());
      std::string got = Rgb(dir_ / "shot.png");
      if (got.size() != static_cast<size_t>(ww * wh * 3)) return -1;
      int differ = 0;
      for (int y = 0; y < wh; ++y) {
        for (int x = 0; x < ww; ++x) {
          size_t g = (static_cast<size_t>(y) * ww + x) * 3;
          size_t h = (static_cast<size_t>(y / c.scale) * c.width + x / c.scale) * 3;
          differ += got.compare(g, 3, want, h, 3) != 0;
        }
      }
      return differ;
    };
    // The program draws its screen and waits; on a loaded machine the first
    // frame may take a while to reach the X server, so look again a few times.
    int differ = -1;
    for (int i = 0; i < 20 && differ != 0; ++i) {
      usleep(250'000);
      differ = differing();
    }
    x_.Run("xdotool windowfocus " + w);
    // A key ends the program (again if the first came before the focus).
    int code = -1;
    for (int i = 0; i < 20 && code < 0; ++i) {
      x_.Run("xdotool key x");
      code = p.Wait(500);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(differ, 0) << c.args[0];
  }
}

TEST_F(WindowOnX, ADosBreakFromTheWindowRunsTheExitChain) {
  // SDL turns an interrupt of the program into the same quit request that
  // closing the window gives.
  Spawned p({HOST_PROBE, "wait"}, Env(), dir_.path());
  ASSERT_FALSE(x_.Window(p).empty()) << p.err();
  usleep(300'000);
  kill(p.pid(), SIGINT);
  EXPECT_EQ(p.Wait(), 130);
  EXPECT_EQ(p.out(), "waiting exit chain ran\n");
}

TEST_F(WindowOnX, TheLastScreenStaysUntilAKey) {
  auto env = Env();
  env.erase("KRLPC_HOLD");
  Spawned p({HOST_PROBE, "keys", "1"}, env, dir_.path());
  std::string w = x_.Window(p);
  ASSERT_FALSE(w.empty()) << p.err();
  x_.Run("xdotool windowfocus " + w);
  usleep(300'000);
  x_.Run("xdotool key z");
  // The program has ended (its screen is on standard output), the window
  // stays with its last picture and says so.
  std::string held = x_.Window(p, "'host_probe ended, exit code 0'");
  ASSERT_FALSE(held.empty()) << p.err();
  EXPECT_EQ(p.Wait(500), -1) << "closed without a key";
  x_.Run("import -window " + held + " " + (dir_ / "held.png").string());
  std::string shot = Rgb(dir_ / "held.png");
  ASSERT_EQ(shot.size(), 720u * 400 * 3);
  // "keys:" in white on blue at the top left: the picture is the program's.
  EXPECT_EQ(shot.substr(0, 3), std::string("\0\0\xaa", 3));
  x_.Run("xdotool key space");
  EXPECT_EQ(p.Wait(), 0) << p.err();
  EXPECT_EQ(p.out(), "keys:\ncode 2C7A\n");
}

TEST_F(WindowOnX, SignalsEndTheRunWithTheShellsCodes) {
  for (int sig : {SIGTERM, SIGHUP}) {
    Spawned p({HOST_PROBE, "wait"}, Env(), dir_.path());
    ASSERT_FALSE(x_.Window(p).empty()) << sig << ": " << p.err();
    usleep(300'000);
    kill(p.pid(), sig);
    EXPECT_EQ(p.Wait(), 128 + sig);
    EXPECT_EQ(p.out(), "waiting exit chain ran\n");
  }
}

TEST(WindowHostStart, WithoutADisplayItSaysSoAndEnds) {
  krltest::TempDir dir;
  auto r = krltest::RunProgram(HOST_PROBE, {"keys", "1"}, dir.path(),
                               {{"KRLPC_HOST", "window"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "host_probe: cannot open a window: no display\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
