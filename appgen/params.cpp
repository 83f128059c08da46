// The parameter check: "/500" shows the joke error screen and starts the
// anvil game, anything else is refused. Both end the program.
#include <string>

#include "appgen.h"
#include "display.h"
#include "mousekit/mousekit.h"
#include "res/resources.h"
#include "vgakit/movetext.h"
#include "music/music.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/runtime.h"

namespace appgen {

namespace {

constexpr int kFaceWidth = 72;
constexpr int kFaceHeight = 100;
constexpr int kAnvilWidth = 64;
constexpr int kAnvilHeight = 40;
constexpr int16_t kTargetY = 100;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kScoreColour = 63;

VirtualScreen GameScreen;
Sprite Face;
Sprite Anvil;
int16_t Score = 0;
int16_t TargetX = -100;
int16_t DropPosition = 40;
bool Dropping = false;
bool Hit = false;
int16_t PlayerX = 0;

void BindSprite(Sprite& s, const uint8_t* pixels, int width, int height) {
  // Program data: never released, never written through.
  s.Pixels = const_cast<uint8_t*>(pixels);
  SplitAddress(s.Pixels, s.Segment, s.Offset);
  s.SizeMinus1 = static_cast<uint16_t>(width * height - 1);
  s.WidthMinus1 = static_cast<uint16_t>(width - 1);
  s.HeightMinus1 = static_cast<uint16_t>(height - 1);
}

// The portrait pressed flat between the anvil's bottom edge (the drop
// position d) and the bottom of the screen: face row k on screen row
// d + (200 - d) * k / 100, cut at both screen edges.
void DrawSquashedFace(int d) {
  for (int k = 0; k < kFaceHeight; ++k) {
    const int y = d + ((200 - d) * k + 50) / 100;
    int w = kFaceWidth;
    int s = 0;
    int x = TargetX;
    while (TargetX + w > kScreenWidth) --w;
    while (TargetX + s < 0) {
      ++s;
      --w;
      ++x;
    }
    if (y < kScreenHeight && w > 0) {
      const uint8_t* row = FaceSprite + k * kFaceWidth + s;
      uint8_t* out = GameScreen.Buffer + y * kScreenWidth + x;
      for (int i = 0; i < w; ++i) out[i] = row[i];
    }
  }
}

}  // namespace

void InitAnvilGame() {
  SetVideoMode(0x13);
  GameScreen.Init();
  SetPalette(GamePalette);
  BindSprite(Face, FaceSprite, kFaceWidth, kFaceHeight);
  BindSprite(Anvil, AnvilSprite, kAnvilWidth, kAnvilHeight);
  SetMouseWindow(0, 0, 495, 199);
}

void AnvilGame() {
  InitAnvilGame();
  uint8_t key = 0;
  do {
    if (PlayerX + kAnvilWidth > TargetX && TargetX + kFaceWidth > PlayerX && DropPosition == 100) {
      Hit = true;
    }
    if (!Hit) {
      ++TargetX;
      if (TargetX >= 400) TargetX = -100;
    }
    GameScreen.Clear(0);
    ReadMouse();
    if (!Dropping) {
      PlayerX = static_cast<int16_t>(MouseX / 2);
      DropPosition = 40;
    } else {
      ++DropPosition;
      if (DropPosition > 239) {
        if (Hit) ++Score;
        Dropping = false;
        Hit = false;
        DropPosition = 40;
      }
    }
    if (MouseButtons & 1) Dropping = true;
    Anvil.DrawTransparent(PlayerX, static_cast<int16_t>(DropPosition - 40), GameScreen.Buffer);
    if (Hit) {
      if (DropPosition < 200) DrawSquashedFace(DropPosition);
    } else {
      Face.DrawTransparent(TargetX, kTargetY, GameScreen.Buffer);
    }
    DrawText(std::to_string(Score), 0, 0, kScoreColour, GameScreen.Buffer);
    // One frame a display refresh: unpaced, today's machines would be over
    // before anyone saw the portrait walk.
    WaitVerticalRetrace();
    CopySurface(GameScreen.Buffer, pc::FrameBuffer());
    key = KeyOfFrame();
  } while (key != kEsc);
}

void CheckParameters() {
  if (pc::dos::ParamCount() == 0) return;
  if (pc::dos::ParamStr(1) == "/500") {
    pc::console::WriteLn("Error # 500 - Lamer At The Keyboard");
    pc::console::WriteLn();
    pc::console::WriteLn("  This error occurs when someone of emense lameness runs the");
    pc::console::WriteLn("Program... Please press any key to stop this error from");
    pc::console::WriteLn("Occuring again.");
    // The key stays waiting: the game's first frame reads it.
    while (!pc::console::KeyPressed()) {
    }
    AnvilGame();
    music::StopMusic();
    music::FreeMusic();
    SetVideoMode(3);
    pc::console::WriteLn("Ha Ha!");
  } else {
    pc::console::WriteLn("Unknown parameter!");
    pc::console::WriteLn("Quitting...");
    music::StopMusic();
    music::FreeMusic();
  }
  pc::rt::Halt(0);
}

}  // namespace appgen
