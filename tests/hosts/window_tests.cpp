// The window host under SDL's off-screen video driver: the picture it shows
// against the renderer's, the keys and the mouse it passes on, closing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/devices/capture.h"
#include "pc/host/hosts.h"
#include "pc/host/window/window_host.h"
#include "pc/host/window/window_keys.h"
#include "pc/machine/machine.h"
#include "pc/synth/opl2.h"
#include "pc/pc.h"
#include "pc/video/render.h"
#include "tests/common/run_program.h"

namespace pc::host {
namespace {

class WindowHostBase : public testing::Test {
 protected:
  // False (with the reason in skip_) when no off-screen window can open.
  bool Start(const char* aspect = nullptr, bool sound = true, int volume_percent = 100) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (via_renderer_) {
      setenv("SDL_RENDER_DRIVER", "software", 1);
    } else {
      unsetenv("SDL_RENDER_DRIVER");
    }
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    Settings s;
    s.aspect_43 = aspect && !std::strcmp(aspect, "4:3");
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
    machine_ = CreateMachine(s, *host_);
    return true;
  }
  void TearDown() override {
    if (host_) {
      if (machine_) DestroyMachine(std::move(machine_));
      host_.reset();
    }
    for (const char* v : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                          "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) {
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
  // Dots of the window that differ from the renderer's picture drawn at
  // `scale` with its top left corner at (x0, y0).
  static int DifferingDots(const std::vector<uint8_t>& window, int w, const Frame& f, int scale,
                           int x0, int y0) {
    int differ = 0;
    for (int y = 0; y < f.height * scale; ++y) {
      for (int x = 0; x < f.width * scale; ++x) {
        const uint8_t* want = &f.rgb[((y / scale) * f.width + x / scale) * 3];
        const uint8_t* got = &window[((y + y0) * static_cast<size_t>(w) + x + x0) * 3];
        differ += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
      }
    }
    return differ;
  }
  static SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    }
    return nullptr;
  }
  std::unique_ptr<Host> host_;
  std::unique_ptr<pc::Machine> machine_;
  std::string skip_;
  bool via_renderer_ = false;
};

// Run with the host's own choice (no graphics hardware here: the window's
// own pixels) and with an SDL renderer asked for (a texture).
class WindowHostTest : public WindowHostBase, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { via_renderer_ = GetParam(); }
};

TEST_P(WindowHostTest, ShowsTheRenderersPictureInTextAndGraphicsModes) {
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
  EXPECT_EQ(DifferingDots(window, w, f, 2, 0, 0), 0);
}

TEST_P(WindowHostTest, EachChangeToAShownPictureShowsWhole) {
  // The window may redraw only what changed: after each change the whole
  // window still equals the renderer's picture.
  if (!Start()) GTEST_SKIP() << skip_;
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  console::SetTextAttr(0x1F);
  console::ClrScr();
  console::GotoXY(3, 5);
  Show(window, w, h);
  struct Step {
    const char* what;
    void (*change)();
  };
  const Step text_steps[] = {
      {"a character on the last row", [] { TextBuffer()[24 * 160 + 20] = 'Z'; }},
      {"the attribute of the last cell of a row", [] { TextBuffer()[7 * 160 + 159] = 0x4E; }},
      {"two cells far apart in a row", [] {
         TextBuffer()[9 * 160 + 2] = 0xC4;  // a line drawing code: its ninth dot too
         TextBuffer()[9 * 160 + 150] = 'q';
       }},
      {"the cursor to another row", [] { console::GotoXY(70, 20); }},
      {"the cursor's shape", [] { bios::SetCursorType(0x0007); }},
      {"a text colour's DAC entry", [] { bios::SetDacRegister(1, 40, 0, 20); }},
      {"a glyph", [] {
         uint8_t bar[16] = {0, 0, 0xFF, 0xFF};
         bios::LoadUserFont(bar, 16, 1, 'Z');
       }},
  };
  for (const Step& step : text_steps) {
    step.change();
    Frame f = Show(window, w, h);
    EXPECT_TRUE(window == f.rgb) << step.what;
  }
  bios::SetVideoMode(0x13);
  Show(window, w, h);
  const Step graphics_steps[] = {
      {"a pixel on the first row", [] { FrameBuffer()[7] = 40; }},
      {"a pixel on the last row", [] { FrameBuffer()[199 * 320 + 300] = 41; }},
      {"the last pixel of a row and one far left of it", [] {
         FrameBuffer()[50 * 320 + 319] = 42;
         FrameBuffer()[50 * 320 + 33] = 43;
       }},
      {"a DAC entry part of a row shows", [] { bios::SetDacRegister(42, 63, 0, 0); }},
      {"the DAC entry of the background", [] { bios::SetDacRegister(0, 0, 30, 0); }},
  };
  for (const Step& step : graphics_steps) {
    step.change();
    Frame f = Show(window, w, h);
    EXPECT_EQ(DifferingDots(window, w, f, 2, 0, 0), 0) << step.what;
  }
}

TEST_P(WindowHostTest, APaletteChangedDuringScanOutShowsAsTheRendererDrawsIt) {
  if (!Start()) GTEST_SKIP() << skip_;
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>(i / 320);
  // From the top of a frame, a third of the way down: a band of entries
  // turns red; the picture shows their old colours above that line.
  // (Again should a loaded machine let the frame end first.)
  Frame f;
  for (int tries = 0; tries < 20 && f.changes.empty(); ++tries) {
    while (!(In(0x3DA) & 8)) {
    }
    while (In(0x3DA) & 8) {
    }
    console::Delay(5);
    for (int i = 0; i < 200; i += 3) {
      bios::SetDacRegister(static_cast<uint8_t>(i), static_cast<uint8_t>(63 - tries), 0, 0);
    }
    RenderFrame(f);
  }
  ASSERT_FALSE(f.changes.empty());
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  // At the window's own size and at larger whole scales (the picture drawn
  // again for the new size, with the same palette changes).
  for (auto [ww, wh, scale] : {std::array{640, 400, 2}, {960, 600, 3}, {1000, 700, 3}}) {
    SCOPED_TRACE(ww);
    SDL_SetWindowSize(TheWindow(), ww, wh);
    host_->Present(f);
    ASSERT_TRUE(ReadWindowPicture(*host_, window, w, h));
    ASSERT_EQ(w, ww);
    EXPECT_EQ(DifferingDots(window, w, f, scale, (ww - 320 * scale) / 2, (wh - 200 * scale) / 2),
              0);
  }
}

TEST_P(WindowHostTest, GraphicsInFourToThreeShape) {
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

TEST_P(WindowHostTest, AWindowLargerThanThePictureCentresItOnBlack) {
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

TEST_P(WindowHostTest, KeysAndTheMouseReachTheProgram) {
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
  host_->Poll(host_->HostNs());
  // The keys wait in the machine's queue of typed keys and reach the BIOS
  // buffer one at a time, each as the one before is read.
  EXPECT_EQ(M().keyboard.typed.size(), 5u);
  EXPECT_EQ(keyboard::Count(), 0);
  std::vector<uint16_t> codes;
  for (int i = 0; i < 5; ++i) codes.push_back(keyboard::Read());
  EXPECT_EQ(keyboard::Count(), 0);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x6800, 0x4800, 0x1E41, 0x0082, 0x1C0D}));
  Regs r;
  r.ax = 3;
  Intr(0x33, r);
  // The window's corner is the driver's range's corner (640 x 200 in text).
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 199);
  EXPECT_EQ(r.bx, 1);
}

// Shift+Insert and Ctrl+Shift+V type the clipboard in, a line end being
// Enter, every key in order however many.
TEST_P(WindowHostTest, APasteTypesTheClipboardIn) {
  if (!Start()) GTEST_SKIP() << skip_;
  console::ClrScr();
  std::string clip = "ab\ncd\r", want = "ab\rcd\r";
  for (int i = 0; i < 100; ++i) {
    clip += "x\r\n";
    want += "x\r";
  }
  SDL_SetClipboardText(clip.c_str());
  PushKey(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LSHIFT);
  host_->Poll(host_->HostNs());
  std::string got;
  for (size_t i = 0; i < want.size(); ++i) got += static_cast<char>(keyboard::Read() & 0xFF);
  EXPECT_EQ(got, want);
  EXPECT_EQ(keyboard::Count(), 0);
  SDL_SetClipboardText("z");
  PushKey(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL | KMOD_LSHIFT);
  host_->Poll(host_->HostNs());
  EXPECT_EQ(keyboard::Read(), 0x2C7A);
}

TEST_P(WindowHostTest, AltEnterSwitchesFullScreenAndIsNoKey) {
  if (!Start()) GTEST_SKIP() << skip_;
  console::ClrScr();
  std::vector<uint8_t> window;
  int w = 0, h = 0;
  Show(window, w, h);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  host_->Poll(host_->HostNs());
  EXPECT_TRUE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(keyboard::Count(), 0);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
  host_->Poll(host_->HostNs());
  EXPECT_FALSE(SDL_GetWindowFlags(TheWindow()) & SDL_WINDOW_FULLSCREEN);
}

// The device's output, through SDL's audio driver that writes a file. Like
// a sound server it takes any rate, so it is opened at the chip's own.
constexpr int kDiskRateHz = pc::synth::kChipRateHz;

class WindowSound : public WindowHostBase {
 protected:
  bool StartWithSound(bool card, int volume_percent = 100) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_.path() / "out.raw").c_str(), 1);
    return Start(nullptr, card, volume_percent);
  }
  // The 16-bit mono samples written once the device has closed.
  std::vector<int16_t> Samples() {
    DestroyMachine(std::move(machine_));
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
  ASSERT_GT(s.size(), kDiskRateHz * 4u / 10);
  int peak_before = 0, peak_after = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    int v = std::abs(static_cast<int>(s[i]));
    if (i < kDiskRateHz / 10) peak_before = std::max(peak_before, v);
    if (i > kDiskRateHz * 35 / 100) peak_after = std::max(peak_after, v);
  }
  EXPECT_EQ(peak_before, 0) << "silence until the note";
  EXPECT_GT(peak_after, 500) << "the note sounds";
}

TEST_F(WindowSound, TheBeepIsASquareWaveOf896Hz) {
  if (!StartWithSound(true)) GTEST_SKIP() << skip_;
  console::Delay(100);
  console::Beep();
  console::Delay(400);
  std::vector<int16_t> s = Samples();
  // Count the rising edges of the loud part: 896 a second for 0.25 s.
  int edges = 0, loud = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (std::abs(s[i]) > 100) ++loud;
    if (s[i - 1] < 0 && s[i] >= 0) ++edges;
  }
  EXPECT_NEAR(loud, kDiskRateHz / 4, kDiskRateHz / 100);
  EXPECT_NEAR(edges, 896 / 4, 3);
}

// The speaker's beep sits below the card's music (a square of 1500, -26.8
// dBFS, its band-limited corners ringing to some 18% over); KRLPC_VOLUME
// scales it with the card's output.
TEST_F(WindowSound, TheVolumeScalesTheBeep) {
  int full = 0;
  for (int volume : {100, 50, 0}) {
    SCOPED_TRACE(volume);
    if (!StartWithSound(true, volume)) GTEST_SKIP() << skip_;
    console::Delay(100);
    console::Beep();
    console::Delay(400);
    std::vector<int16_t> s = Samples();
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (volume == 100) {
      full = peak;
      EXPECT_NEAR(peak, 1500 * 1.18, 30);
    }
    EXPECT_NEAR(peak, full * volume / 100.0, 1);
  }
}

// With the sound off there is no sound output at all: the audio libraries
// are not started (they would make folders of their own in the home and
// temporary folders), the device's file is never made.
TEST_F(WindowSound, SoundOffStartsNoAudio) {
  if (!StartWithSound(false)) GTEST_SKIP() << skip_;
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
  console::Beep();
  console::Delay(100);
  DestroyMachine(std::move(machine_));
  host_.reset();
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.raw"));
}

int g_exit_procs = 0;
void CountExit() { ++g_exit_procs; }

TEST_P(WindowHostTest, ClosingTheWindowIsADosBreak) {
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

INSTANTIATE_TEST_SUITE_P(Drawing, WindowHostTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "Renderer" : "OwnPixels";
                         });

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
