// appgen's spine: start-up in its order, the intro, the hand-over between
// the screens, the end screen with its raster bar, and the ways out.
#include <cmath>
#include <cstring>
#include <string>

#include "appgen.h"
#include "display.h"
#include "mousekit/mousekit.h"
#include "res/resources.h"
#include "vgakit/movetext.h"
#include "music/music.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/runtime.h"

namespace appgen {

uint8_t WorkPalette[kPaletteBytes];
int16_t WaveTable[360];
VirtualScreen Screen;

namespace {

constexpr double kPi = 3.14159265;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr uint8_t kTextMode = 0x03;
constexpr int kPictureWidth = 360;   // the intro pictures, 20 columns more each side
constexpr int kPictureColumn = 20;   // the first column the intro shows

}  // namespace

uint32_t BiosTicks() { return pc::bios::Ticks(); }

uint32_t ElapsedTicks(uint32_t since, uint32_t now) {
  if (now >= since) return now - since;
  // The count went back to 0 at midnight.
  return now + pc::bios::kTicksPerDay - since;
}

void BuildWaveTable() {
  for (int i = 0; i < 360; ++i) {
    WaveTable[i] = static_cast<int16_t>(std::round(10.0 * std::sin(i * kPi / 180.0)));
  }
}

uint8_t KeyOfFrame() {
  uint8_t key = 0;
  while (pc::console::KeyPressed()) key = static_cast<uint8_t>(pc::console::ReadKey());
  return key;
}

void ShowIntro() {
  SetVideoMode(kGraphicsMode);
  std::memset(WorkPalette, 0, sizeof WorkPalette);
  SetPalette(WorkPalette);
  // Composed straight into display memory while the palette is black.
  uint8_t* display = pc::FrameBuffer();
  for (int r = 0; r < 100; ++r) {
    CopyBlock32(IntroPictureTop + r * kPictureWidth + kPictureColumn, display + r * kScreenWidth,
                kScreenWidth);
    CopyBlock32(IntroPictureBottom + r * kPictureWidth + kPictureColumn,
                display + (100 + r) * kScreenWidth, kScreenWidth);
  }
  FadeInPalette(IntroPalette, 2);
  pc::console::Delay(2000);
  // Fade to white: every component one step brighter per upload.
  std::memcpy(WorkPalette, IntroPalette, sizeof WorkPalette);
  for (int step = 0; step < 64; ++step) {
    for (uint8_t& v : WorkPalette) {
      if (v < 63) ++v;
    }
    SetPalette(WorkPalette);
  }
}

void ShowEndScreen() {
  uint8_t* text = pc::TextBuffer();
  for (int i = 0; i <= 14; ++i) {
    CopyBlock32(EndScreenImage + 160 * i, text + 160 * i, 160);
    // Count scan lines from the top of a frame with interrupts off: 16 a
    // text row in the 400-line text mode. DAC entry 0 is the background of
    // every cell with background colour 0.
    WaitVerticalRetrace();
    pc::Cli();
    for (int n = 0; n < 16 * i; ++n) WaitHorizontalRetrace();
    for (int j = 1; j <= 16; ++j) {
      WaitHorizontalRetrace();
      SetDacColour(0, static_cast<uint8_t>(4 * j - 1), 0, 0);
    }
    WaitHorizontalRetrace();
    SetDacColour(0, 0, 0, 0);
    pc::Sti();
    pc::console::Delay(20);
  }
  SetDacColour(0, 63, 63, 63);
  for (int i = 15; i <= 18; ++i) CopyBlock32(EndScreenImage + 160 * i, text + 160 * i, 160);
  pc::console::GotoXY(1, 20);
  pc::console::WriteLn("Please send " + ApplicationFileName +
                       " to marrick or quorlane for approval. ");
  pc::console::WriteLn(std::string(44, ' '));
  pc::console::WriteLn("IRC   - #krl97 (efnet)");
  SetDacColour(0, 0, 0, 0);
}

void Main() {
  // What the units' start-up code does, in the order they are linked.
  WriteMusicFile();
  music::StartUpPlayer();
  BindMenuSprites();
  MousePresent();
  // The main program.
  BuildWaveTable();
  ResetMovingTexts();
  Screen.Init();
  music::LoadMusic(kMusicFileName);
  music::PlayMusic();
  CheckParameters();
  InstallCrashTrap();

  ShowIntro();
  RoleMenu(Screen);
  SetPalette(IntroPalette);
  BuildColourWheel();
  RunQuestionnaire();

  SetVideoMode(kTextMode);
  if (QuickExit) {
    music::StopMusic();
    music::FreeMusic();
    pc::console::WriteLn("QuickExit selected : App not completed.");
    pc::rt::Halt(0);
  }
  WriteApplicationFile();
  ShowEndScreen();
  music::StopMusic();
  music::FreeMusic();
  pc::rt::Halt(0);
}

}  // namespace appgen
