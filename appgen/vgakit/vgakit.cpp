// vgakit: mode 13h surfaces, palettes and sprites.
#include "vgakit.h"

#include <cstring>

#include "pc/bios.h"
#include "pc/runtime.h"

namespace appgen {

void SplitAddress(const void* p, uint16_t& segment, uint16_t& offset) {
  // A paragraph-aligned block starts at offset 0 of its segment; keep the
  // low four bits as the offset so the pair still names the byte.
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  segment = static_cast<uint16_t>(a >> 4);
  offset = static_cast<uint16_t>(a & 0x0F);
}

void SetVideoMode(uint8_t mode) { pc::bios::SetVideoMode(mode); }

void SetPalette(const uint8_t* palette) {
  uint8_t copy[kPaletteBytes];
  std::memcpy(copy, palette, sizeof copy);
  pc::bios::SetDacBlock(0, 256, copy);
}

void SetColour(uint16_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::bios::SetDacRegister(static_cast<uint8_t>(index), red, green, blue);
}

void FadeInStep(const uint8_t* palette, int step, uint8_t* out) {
  // Nearest integer to v * step / 63: v * step / 63 is never a half, so
  // adding half the divisor before the division rounds correctly.
  for (int i = 0; i < kPaletteBytes; ++i) {
    out[i] = static_cast<uint8_t>((2 * palette[i] * step + 63) / 126);
  }
}

void FadeInPalette(const uint8_t* palette, uint8_t speed) {
  (void)speed;
  uint8_t target[kPaletteBytes];
  std::memcpy(target, palette, sizeof target);
  uint8_t work[kPaletteBytes];
  for (int step = 0; step < 64; ++step) {
    FadeInStep(target, step, work);
    SetPalette(work);
  }
}

void PutPixel(int16_t x, int16_t y, uint8_t colour, Surface surface) {
  surface[x + kScreenWidth * y] = colour;
}

void FillSurface(Surface destination, uint16_t pattern) {
  // A word store puts its low byte at the lower (even) address.
  const uint8_t low = static_cast<uint8_t>(pattern);
  const uint8_t high = static_cast<uint8_t>(pattern >> 8);
  for (int i = 0; i < kSurfaceBytes; i += 2) {
    destination[i] = low;
    destination[i + 1] = high;
  }
}

void CopySurface(const uint8_t* source, Surface destination) {
  // 16000 double words, as REP MOVSD moves them.
  std::memcpy(destination, source, kSurfaceBytes);
}

void VirtualScreen::Init() {
  Buffer = static_cast<uint8_t*>(pc::rt::GetMem(kSurfaceBytes));
  SplitAddress(Buffer, Segment, Offset);
}

void VirtualScreen::Clear(uint8_t colour) { FillSurface(Buffer, static_cast<uint16_t>(colour * 257)); }

void Sprite::DrawTransparent(int16_t x, int16_t y, Surface surface) const {
  // Sums in int: a sprite near the ends of the 16-bit range must not wrap.
  const int w = WidthMinus1 + 1;
  const int h = HeightMinus1 + 1;
  const int sx = x;
  const int sy = y;
  if (sx >= kScreenWidth || sy >= kScreenHeight || sx + w - 1 < 0 || sy + h - 1 < 0) return;
  const int k0 = sx < 0 ? -sx : 0;
  const int r0 = sy < 0 ? -sy : 0;
  const int k1 = sx + w - 1 > kScreenWidth - 1 ? kScreenWidth - 1 - sx : w - 1;
  const int r1 = sy + h - 1 > kScreenHeight - 1 ? kScreenHeight - 1 - sy : h - 1;
  for (int r = r0; r <= r1; ++r) {
    const uint8_t* row = Pixels + r * w;
    uint8_t* out = surface + (sy + r) * kScreenWidth + sx;
    for (int k = k0; k <= k1; ++k) {
      if (row[k] != 0) out[k] = row[k];
    }
  }
}

void Sprite::DrawOpaque(int16_t x, int16_t y, Surface surface) const {
  const int w = WidthMinus1 + 1;
  const int h = HeightMinus1 + 1;
  for (int r = 0; r < h; ++r) {
    const int sy = y + r;
    if (sy < 0 || sy >= kScreenHeight) continue;
    std::memcpy(surface + sy * kScreenWidth + x, Pixels + r * w, static_cast<size_t>(w));
  }
}

void Sprite::Done() {
  pc::rt::FreeMem(Pixels, static_cast<size_t>(SizeMinus1) + 1);
  Pixels = nullptr;
}

}  // namespace appgen
