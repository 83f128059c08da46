// The role menu: four tiles in a 2 x 2 grid, each a picture of its role word
// rendered every frame through a rotation-and-zoom texture mapper, with its
// title label over the top-left corner. The selected tile blinks; a chosen
// tile spins and pulses; F1 shows the help, Space ends the menu.
#include <cmath>
#include <cstring>

#include "appgen.h"
#include "display.h"
#include "res/resources.h"
#include "vgakit/movetext.h"
#include "pc/memory.h"
#include "pc/runtime.h"

namespace appgen {

bool RoleEnabled[5];
int16_t SinTable256[256];
int16_t CosTable256[256];
int16_t RowSinTable[256];
int16_t RowCosTable[256];
uint8_t* Texture = nullptr;
Sprite TileBuffer;

namespace {

constexpr double kPi = 3.14159265;
constexpr int kTileWidth = 160;
constexpr int kTileHeight = 100;
constexpr uint16_t kTileBytes = kTileWidth * kTileHeight;
constexpr size_t kTextureBytes = 65536;
constexpr int kPictureFileBytes = 25 + kTileWidth * kTileHeight;  // a 160 x 100 sprite file
constexpr int kSpriteHeaderBytes = 25;
// Texture point (80.0, 50.0), 8 fraction bits: the middle of a picture.
constexpr uint16_t kCentreU = 80 * 256;
constexpr uint16_t kCentreV = 50 * 256;
constexpr uint8_t kHelpKey = 59;   // F1's scan code, or ";"
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;

const int16_t kTileX[5] = {0, 0, 160, 0, 160};
const int16_t kTileY[5] = {0, 0, 0, 100, 100};

uint8_t HighlightPalettes[5][kPaletteBytes];
// The menu palette dimmed to a quarter, all entries (the stored one is part
// of the program's read-only data, so the dimmed one lives here).
uint8_t DimMenuPalette[kPaletteBytes];

int16_t TileAngle[5];
int16_t TileAngleStep[5];
uint16_t TileZoom[5];
int16_t TileZoomStep[5];
int MenuCursor = 1;
uint32_t FrameCounter = 0;

// The one-in-fifty chance of a spinning tile turning the other way. Never
// seeded: every run draws the same sequence.
uint32_t random_state = 0;
int RandomBelow(int n) {
  random_state = random_state * 1664525u + 1013904223u;
  return static_cast<int>((static_cast<uint64_t>(random_state >> 8) * n) >> 24);
}

int16_t RoundAway(double v) { return static_cast<int16_t>(std::round(v)); }

void BuildHighlightPalettes() {
  for (int k = 1; k <= 4; ++k) {
    for (int e = 0; e < 256; ++e) {
      bool lit = 32 * (k - 1) <= e % 128 && e % 128 < 32 * k;
      for (int c = 0; c < 3; ++c) {
        uint8_t v = MenuPaletteData[3 * e + c];
        HighlightPalettes[k][3 * e + c] = lit ? v : static_cast<uint8_t>(v / 4);
      }
    }
  }
  for (int i = 0; i < kPaletteBytes; ++i) DimMenuPalette[i] = static_cast<uint8_t>(MenuPaletteData[i] / 4);
}

void AnimateTiles() {
  for (int k = 1; k <= 4; ++k) {
    if (RoleEnabled[k]) {
      TileAngle[k] = static_cast<int16_t>(TileAngle[k] + TileAngleStep[k]);
      TileZoom[k] = static_cast<uint16_t>(TileZoom[k] + TileZoomStep[k]);
      if (TileZoom[k] == 500 || TileZoom[k] == 0) TileZoomStep[k] = static_cast<int16_t>(-TileZoomStep[k]);
      if (RandomBelow(50) == 1) TileAngleStep[k] = static_cast<int16_t>(-TileAngleStep[k]);
    } else {
      // Turns on until upright and walks back to zoom 300.
      if (TileAngle[k] != 0) {
        TileAngle[k] = static_cast<int16_t>(static_cast<uint16_t>(TileAngle[k] + TileAngleStep[k]) % 256);
      }
      if (TileZoom[k] > 300) TileZoom[k] -= 25;
      if (TileZoom[k] < 300) TileZoom[k] += 25;
    }
  }
}

void ShowHelpScreen(VirtualScreen& screen) {
  screen.Clear(0);
  CopySurface(screen.Buffer, pc::FrameBuffer());
  SetColour(1, 63, 63, 63);
  SetColour(2, 31, 31, 63);
  DrawText("Menu help screen -", 0, 0, 1, screen.Buffer);
  DrawText("Enter  : Enable/Disable option", 0, 10, 2, screen.Buffer);
  DrawText("Arrows : Move Cursor", 0, 18, 2, screen.Buffer);
  DrawText("Space  : Continue using selections", 0, 26, 2, screen.Buffer);
  DrawText("Escape : Return to menu", 0, 36, 1, screen.Buffer);
  CopySurface(screen.Buffer, pc::FrameBuffer());
  // Nothing moves until Esc.
  while (KeyOfFrame() != kEsc) {
  }
}

// A tile drawn with the angle and zoom it had the frame before looks the
// same again (its picture and label do not change): what the last drawing
// left in its rectangle is put back instead of mapping it anew. Only the
// turning tile costs the mapper its time.
struct DrawnTile {
  bool valid = false;
  uint8_t angle = 0;
  uint16_t zoom = 0;
  uint8_t pixels[kTileBytes];
};
DrawnTile LastDrawn[5];

void DrawTiles(VirtualScreen& screen) {
  for (int k = 1; k <= 4; ++k) {
    DrawnTile& last = LastDrawn[k];
    uint8_t* corner = screen.Buffer + kTileY[k] * kScreenWidth + kTileX[k];
    if (last.valid && last.angle == static_cast<uint8_t>(TileAngle[k]) && last.zoom == TileZoom[k]) {
      for (int r = 0; r < kTileHeight; ++r) {
        std::memcpy(corner + r * kScreenWidth, last.pixels + r * kTileWidth, kTileWidth);
      }
      continue;
    }
    const uint8_t* picture = MenuPictures + (k - 1) * kPictureFileBytes + kSpriteHeaderBytes;
    for (int r = 0; r < kTileHeight; ++r) {
      CopyBlock32(picture + r * kTileWidth, Texture + r * 256, kTileWidth);
    }
    DrawRotoZoom(kCentreU, kCentreV, TileZoom[k], static_cast<uint8_t>(TileAngle[k]));
    TileBuffer.DrawOpaque(kTileX[k], kTileY[k], screen.Buffer);
    MenuLabel[k].DrawTransparent(kTileX[k], kTileY[k], screen.Buffer);
    for (int r = 0; r < kTileHeight; ++r) {
      std::memcpy(last.pixels + r * kTileWidth, corner + r * kScreenWidth, kTileWidth);
    }
    last.valid = true;
    last.angle = static_cast<uint8_t>(TileAngle[k]);
    last.zoom = TileZoom[k];
  }
}

}  // namespace

void BuildRotationTables() {
  for (int i = 0; i < 256; ++i) {
    double a = i * kPi / 128;
    SinTable256[i] = RoundAway(256 * std::sin(a));
    CosTable256[i] = RoundAway(256 * std::cos(a));
    // A row step 1.2 times a column step, a quarter turn on.
    RowSinTable[i] = RoundAway(1.2 * 256 * std::sin(a + kPi / 2));
    RowCosTable[i] = RoundAway(1.2 * 256 * std::cos(a + kPi / 2));
  }
}

void DrawRotoZoom(uint16_t centre_u, uint16_t centre_v, uint16_t zoom, uint8_t angle) {
  // Texture steps in 8.8 fixed point: (du, dv) one pixel right, (eu, ev)
  // one row down. Products in 32 bits, quotients truncated toward zero.
  const int32_t z = zoom;
  const uint16_t du = static_cast<uint16_t>(CosTable256[angle] * z / 256);
  const uint16_t dv = static_cast<uint16_t>(SinTable256[angle] * z / 256);
  const uint16_t eu = static_cast<uint16_t>(RowCosTable[angle] * z / 256);
  const uint16_t ev = static_cast<uint16_t>(RowSinTable[angle] * z / 256);
  uint16_t su = static_cast<uint16_t>(centre_u - 80 * du - 50 * eu);
  uint16_t sv = static_cast<uint16_t>(centre_v - 80 * dv - 50 * ev);
  uint8_t* out = TileBuffer.Pixels;
  for (int y = 0; y < kTileHeight; ++y) {
    uint16_t u = su;
    uint16_t v = sv;
    for (int x = 0; x < kTileWidth; ++x) {
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
      *out++ = Texture[(v & 0xFF00) | (u >> 8)];
    }
    su = static_cast<uint16_t>(su + eu);
    sv = static_cast<uint16_t>(sv + ev);
  }
}

int NextMenuCursor(int cursor, uint8_t key) {
  switch (key) {
    case 72:  // Up, or "H": the other row, same column
      return cursor > 2 ? cursor - 2 : cursor + 2;
    case 80:  // Down, or "P"
      return cursor < 3 ? cursor + 2 : cursor - 2;
    case 75:  // Left, or "K": the other column, same row
      return cursor % 2 == 0 ? cursor - 1 : cursor + 1;
    case 77:  // Right, or "M"
      return cursor % 2 == 1 ? cursor + 1 : cursor - 1;
    default:
      return cursor;
  }
}

void RoleMenu(VirtualScreen screen) {
  for (int k = 1; k <= 4; ++k) RoleEnabled[k] = false;
  screen.Clear(0);
  TileBuffer.Pixels = static_cast<uint8_t*>(pc::rt::GetMem(kTileBytes));
  SplitAddress(TileBuffer.Pixels, TileBuffer.Segment, TileBuffer.Offset);
  TileBuffer.SizeMinus1 = kTileBytes - 1;
  TileBuffer.WidthMinus1 = kTileWidth - 1;
  TileBuffer.HeightMinus1 = kTileHeight - 1;
  BuildHighlightPalettes();
  Texture = static_cast<uint8_t*>(pc::rt::GetMem(kTextureBytes));
  std::memset(Texture, 0, kTextureBytes);
  BuildRotationTables();
  for (int k = 1; k <= 4; ++k) {
    LastDrawn[k].valid = false;
    TileAngle[k] = 0;
    TileAngleStep[k] = 4;
    TileZoom[k] = 300;
    TileZoomStep[k] = 25;
  }
  MenuCursor = 1;
  SetPalette(HighlightPalettes[1]);

  uint8_t key = 0;
  do {
    AnimateTiles();
    key = KeyOfFrame();
    if (key == kEnter) {
      RoleEnabled[MenuCursor] = !RoleEnabled[MenuCursor];
    } else if (key == kHelpKey) {
      ShowHelpScreen(screen);
    } else {
      MenuCursor = NextMenuCursor(MenuCursor, key);
    }
    DrawTiles(screen);
    ++FrameCounter;
    // The brightest label colour of the next tile: a quarter bright in both
    // blink palettes.
    DrawText("F1-Help", 0, 0, static_cast<uint8_t>(159 + (MenuCursor * 32) % 128), screen.Buffer);
    WaitRetraceStart();
    SetPalette(FrameCounter & 2 ? HighlightPalettes[MenuCursor] : DimMenuPalette);
    CopySurface(screen.Buffer, pc::FrameBuffer());
  } while (key != kSpace);

  pc::rt::FreeMem(Texture, kTextureBytes);
  Texture = nullptr;
  TileBuffer.Done();
}

}  // namespace appgen
