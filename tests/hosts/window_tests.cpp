// The window host under SDL's off-screen video driver: the picture it shows
// against the renderer's, the keys and the mouse it passes on, closing.
#ifdef HOSTS_HAVE_WINDOW
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/hosts.h"
#include "pc/host/window/window_host.h"
#include "pc/host/window/window_keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/render.h"
#include "tests/common/run_program.h"

namespace pc::host {
namespace {

class WindowHostTest : public testing::Test {
 protected:
  // False (with the reason in skip_) when no off-screen window can open.
  bool Start(const char* aspect = nullptr, bool sound = true, int volume_percent = 100) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (aspect) {
      setenv("KRLPC_ASPECT", aspect, 1);
    } else {
      unsetenv("KRLPC_ASPECT");
    }
    Settings s;
    s.host = HostKind::kWindow;
    s.start_time_s = 0;
    s.sound = sound;
    s.volume_percent = volume_percent;
    std::string error;
    host_ = CreateWindow(s, error);
    if (!host_) {
      skip_ = "no off-screen window: " + error;
      return false;
    }
    CreateMachine(s, host_.get());
    return true;
  }
  void TearDown() override {
    if (host_) {
      DestroyMachine();
      host_.reset();
    }
    for (const char* v : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                          "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "KRLPC_ASPECT"}) {
      unsetenv(v);
    }
  }
  // Presents the machine's display and reads the window back.
  Frame Show(std::vector<uint8_t>& window, int& w, int& h) {
    Frame f;
    RenderFrame(f);
    host_->Present(f);
    EXPECT_TRUE(ReadWindowPicture(*host_, window, w, h));
    return f;
  }
  static void ExpectPixel(const std::vector<uint8_t>& rgb, int w, int x, int y,
                          const uint8_t* want, const char* what) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    EXPECT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2])
        << what << " at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
        << int(p[2]) << " wanted " << int(want[0]) << " " << int(want[1]) << " "
        << int(want[2]);
  }
  static SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    }
    return nullptr;
  }
  std::unique_ptr<Host> host_;
  std::string skip_;
};

TEST_F(WindowHostTest, ShowsTheRenderersPictureInTextAndGraphicsModes) {
  if (!Start()) GTEST_SKIP() << skip_;
  // Text: colours, a user glyph, line drawing, a blinking cell, the cursor.
  console::SetTextAttr(0x1E);
  console::ClrScr();
  console::Write("Window \xC4\xC4\xB3 text");
  TextBuffer()[160 * 3] = 'B';
  TextBuffer()[160 * 3 + 1] = 0xCF;
  uint8_t glyph[16] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81,
                       0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  bios::LoadUserFont(glyph, 16, 1, 'W');
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Frame f = Show(window, w, h);
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 400);
  EXPECT_TRUE(window == f.rgb) << "the window differs from the renderer's text picture";

  // Mode 13h: twice the size in a window of 640 x 400, pixel for pixel.
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
  f = Show(window, w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  int differ = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t* want = &f.rgb[((y / 2) * 320 + x / 2) * 3];
      const uint8_t* got = &window[(y * 640 + x) * 3];
      differ += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(WindowHostTest, GraphicsInFourToThreeShape) {
  if (!Start("4:3")) GTEST_SKIP() << skip_;
  bios::SetVideoMode(0x13);
  // Bands of 10 lines and columns of 5 pixels, each its own colour.
  uint8_t* fb = FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      fb[y * 320 + x] = static_cast<uint8_t>(16 + (y / 10) + (x / 5) % 4 * 20);
    }
  }
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Frame f = Show(window, w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);  // each pixel 1.2 times as high as wide
  // The middle of each band and column shows its colour unmixed.
  for (int band = 0; band < 20; ++band) {
    for (int column : {0, 17, 63}) {
      int sy = band * 10 + 5, sx = column * 5 + 2;
      int wy = static_cast<int>((sy + 0.5) * 2.4);
      ExpectPixel(window, w, sx * 2 + 1, wy, &f.rgb[(sy * 320 + sx) * 3], "band");
    }
  }
}

TEST_F(WindowHostTest, AWindowLargerThanThePictureCentresItOnBlack) {
  if (!Start()) GTEST_SKIP() << skip_;
  console::SetTextAttr(0x4F);
  console::ClrScr();
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Show(window, w, h);
  SDL_SetWindowSize(TheWindow(), 1000, 700);
  Frame f = Show(window, w, h);
  ASSERT_EQ(w, 1000);
  ASSERT_EQ(h, 700);
  const uint8_t black[3] = {0, 0, 0};
  ExpectPixel(window, w, 139, 350, black, "left border");
  ExpectPixel(window, w, 500, 149, black, "top border");
  ExpectPixel(window, w, 140, 150, &f.rgb[0], "first pixel");
  ExpectPixel(window, w, 859, 549, &f.rgb[(399 * 720 + 719) * 3], "last pixel");
  ExpectPixel(window, w, 860, 549, black, "right border");
}

void PushKey(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  SDL_PushEvent(&e);
}

TEST_F(WindowHostTest, KeysAndTheMouseReachTheProgram) {
  if (!Start()) GTEST_SKIP() << skip_;
  console::ClrScr();
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Show(window, w, h);
  PushKey(SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT);
  PushKey(SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  PushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE);  // the character comes as text
  PushText("A");
  PushText("\xc3\xa9");
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 360;
  motion.motion.y = 200;
  SDL_PushEvent(&motion);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = 719;
  press.button.y = 399;
  SDL_PushEvent(&press);
  host_->Poll(host_->NowNs());
  std::vector<uint16_t> codes;
  while (keyboard::Count() > 0) codes.push_back(keyboard::Read());
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x6800, 0x4800, 0x1E41, 0x0082, 0x1C0D}));
  Regs r;
  r.ax = 3;
  Intr(0x33, r);
  // The window's corner is the driver's range's corner (640 x 200 in text).
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 199);
  EXPECT_EQ(r.bx, 1);
}

TEST_F(WindowHostTest, AltEnterSwitchesFullScreenAndIsNoKey) {
  if (!Start()) GTEST_SKIP() << skip_;
  console::ClrScr();
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Show(window, w, h);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  host_->Poll(host_->NowNs());
  EXPECT_TRUE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(keyboard::Count(), 0);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
  host_->Poll(host_->NowNs());
  EXPECT_FALSE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN);
}

// The device's output, through SDL's audio driver that writes a file.
class WindowSound : public WindowHostTest {
 protected:
  bool StartWithSound(bool card, int volume_percent = 100) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_.path() / "out.raw").c_str(), 1);
    return Start(nullptr, card, volume_percent);
  }
  // The 16-bit mono samples written once the device has closed.
  std::vector<int16_t> Samples() {
    DestroyMachine();
    host_.reset();
    std::string raw = krltest::ReadFile(dir_.path() / "out.raw");
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
  }
  krltest::TempDir dir_;
};

TEST_F(WindowSound, TheCardPlaysThroughTheSynthesizer) {
  if (!StartWithSound(true)) GTEST_SKIP() << skip_;
  // Channel 0's carrier at full level, held; a note of block 4.
  const uint8_t writes[][2] = {{0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x00},
                               {0x40, 0x3F}, {0xA0, 0x41}, {0xB0, 0x32}};
  console::Delay(200);
  for (const auto& w : writes) {
    Out(0x388, w[0]);
    Out(0x389, w[1]);
  }
  console::Delay(400);
  std::vector<int16_t> s = Samples();
  ASSERT_GT(s.size(), 48000u * 4 / 10);
  int peak_before = 0, peak_after = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    int v = std::abs(static_cast<int>(s[i]));
    if (i < 48000 / 10) peak_before = std::max(peak_before, v);
    if (i > 48000 * 35 / 100) peak_after = std::max(peak_after, v);
  }
  EXPECT_EQ(peak_before, 0) << "silence until the note";
  EXPECT_GT(peak_after, 500) << "the note sounds";
}

TEST_F(WindowSound, TheBeepIsASquareWaveOf896Hz) {
  if (!StartWithSound(false)) GTEST_SKIP() << skip_;
  console::Delay(100);
  console::Beep();
  console::Delay(400);
  std::vector<int16_t> s = Samples();
  // Count the rising edges of the loud part: 896 a second for 0.25 s.
  int edges = 0, loud = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != 0) ++loud;
    if (s[i - 1] < 0 && s[i] > 0) ++edges;
  }
  EXPECT_NEAR(loud, 48000 / 4, 48);
  EXPECT_NEAR(edges, 896 / 4, 3);
}

// The speaker's beep sits below the card's music (a square of 1500, -26.8
// dBFS); KRLPC_VOLUME scales it with the card's output.
TEST_F(WindowSound, TheVolumeScalesTheBeep) {
  for (int volume : {100, 50, 0}) {
    SCOPED_TRACE(volume);
    if (!StartWithSound(false, volume)) GTEST_SKIP() << skip_;
    console::Delay(100);
    console::Beep();
    console::Delay(400);
    std::vector<int16_t> s = Samples();
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_EQ(peak, 1500 * volume / 100);
  }
}

int g_exit_procs = 0;
void CountExit() { ++g_exit_procs; }

TEST_F(WindowHostTest, ClosingTheWindowIsADosBreak) {
  if (!Start()) GTEST_SKIP() << skip_;
  rt::ExitProc = CountExit;
  g_exit_procs = 0;
  // A note is sounding on channel 0.
  Out(0x388, 0xB0);
  Out(0x389, 0x31);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  int code = -1;
  try {
    console::Delay(5000);
  } catch (const ProgramEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 130);
  EXPECT_EQ(g_exit_procs, 1);
  EXPECT_EQ(M().opl.regs[0xB0] & 0x20, 0) << "the card is silenced";
  EXPECT_LT(NowNs(), 1'000'000'000) << "the wait did not run out";
}

TEST(WindowKeys, KeyDownEventsToBiosCodes) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    uint16_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B00},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 0x4400},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, 0x6800},
      {SDL_SCANCODE_F9, SDLK_F9, KMOD_RALT, 0x7000},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT, 0x7100},
      {SDL_SCANCODE_F2, SDLK_F2, KMOD_LSHIFT, 0x5500},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x4800},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0x5000},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0x4B00},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0x4D00},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x4800},  // keypad without Num Lock
      {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0},        // with it: a digit as text
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x011B},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x0F09},
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0},             // as text
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
      {SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LALT, 0x7800},
      {SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, 0},             // AltGr: a character as text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowKeyCode(c.scancode, c.sym, c.mod), c.code)
        << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
  }
  EXPECT_TRUE(IsFullScreenToggle(SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_FALSE(IsFullScreenToggle(SDL_SCANCODE_RETURN, KMOD_NONE));
}

TEST(WindowKeys, TextInputToBiosCodes) {
  struct Case {
    const char* text;
    uint16_t mod;
    std::vector<uint16_t> codes;
  };
  const Case cases[] = {
      {"a", KMOD_NONE, {0x1E61}},
      {"A", KMOD_LSHIFT, {0x1E41}},
      {" ", KMOD_NONE, {0x3920}},
      {"\xc3\xa9\xc2\xa3", KMOD_NONE, {0x0082, 0x009C}},  // é and £ in code page 437
      {"\xe2\x82\xac", KMOD_NONE, {}},                      // no euro sign there
      {"@", KMOD_RALT, {0x0340}},                            // typed with AltGr
      {"x", KMOD_LALT, {}},                                  // the key-down event gave Alt+X
      {"c", KMOD_LCTRL, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> codes;
    WindowTextCodes(c.text, c.mod, codes);
    EXPECT_EQ(codes, c.codes) << c.text;
  }
}

}  // namespace
}  // namespace pc::host
#endif
