// The 8 x 8 font drawing and the moving text list.
#include "movetext.h"

#include <algorithm>

#include "../appgen.h"
#include "../display.h"
#include "../res/resources.h"

namespace appgen {

MovingTextList MovingTexts;

namespace {

// A blank, code 0 and code 255 take their cell but draw nothing.
bool DrawsNothing(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

const uint8_t* Glyph(uint8_t ch) { return Font8x8 + 64 * ch; }

}  // namespace

void ResetMovingTexts() {
  MovingTexts.First = 1;
  MovingTexts.Count = 0;
}

void AddMovingText(std::string_view text, int16_t x, int16_t y, uint8_t colour, uint8_t scale) {
  if (MovingTexts.Count >= kMovingTextCapacity) return;
  MovingText& e = MovingTexts.Entry[++MovingTexts.Count];
  e.Length = static_cast<uint8_t>(std::min<size_t>(text.size(), kMovingTextChars));
  std::copy_n(text.begin(), e.Length, e.Text);
  e.X = x;
  e.Y = y;
  e.Colour = colour;
  e.Scale = scale;
}

void AddZoomLetters(std::string_view text, int16_t x, int16_t y, uint8_t colour) {
  std::string letter;
  for (size_t i = 1; i <= text.size(); ++i) {
    letter.assign(i - 1, ' ');
    letter += text[i - 1];
    AddMovingText(letter, x, y, colour, static_cast<uint8_t>(3 * i + 12));
  }
}

void DropLastMovingText() {
  if (MovingTexts.Count > 0) --MovingTexts.Count;
  if (MovingTexts.First > 1) --MovingTexts.First;
}

void StepMovingTexts() {
  for (int n = MovingTexts.First; n <= MovingTexts.Count; ++n) {
    MovingText& e = MovingTexts.Entry[n];
    if (e.Scale > 1) --e.Scale;
  }
  if (MovingTexts.First < MovingTexts.Count && MovingTexts.Entry[MovingTexts.First].Scale == 1) {
    ++MovingTexts.First;
  }
}

void DrawMovingTexts() {
  for (int n = 1; n <= MovingTexts.Count; ++n) {
    const MovingText& e = MovingTexts.Entry[n];
    DrawScaledText(e.text(), e.X, e.Y, e.Scale, e.Colour, Screen.Buffer);
  }
}

void DrawText(std::string_view text, int16_t x, int16_t y, uint8_t colour, Surface surface) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (DrawsNothing(ch)) continue;
    const uint8_t* g = Glyph(ch);
    for (int r = 0; r < 8; ++r) {
      for (int j = 0; j < 8; ++j) {
        if (g[8 * r + j]) {
          PutPixel(static_cast<int16_t>(x + 8 * i + j), static_cast<int16_t>(y + r), colour, surface);
        }
      }
    }
  }
}

void DrawScaledText(std::string_view text, int16_t x, int16_t y, uint8_t scale, uint8_t colour,
                    Surface surface) {
  // Positions are taken as unsigned 16-bit: a negative one lies beyond the
  // right or bottom edge.
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (DrawsNothing(ch)) continue;
    const uint8_t* g = Glyph(ch);
    for (int j = 0; j < 8; ++j) {
      for (int r = 0; r < 8; ++r) {
        if (!g[8 * r + j]) continue;
        uint16_t px = static_cast<uint16_t>(x + scale * (8 * static_cast<int>(i) + j));
        const uint8_t c = static_cast<uint8_t>(colour + r + j);
        for (int a = 0; a < scale; ++a, ++px) {
          if (px > kScreenWidth - 1) return;
          uint16_t py = static_cast<uint16_t>(y + scale * r);
          for (int b = 0; b < scale; ++b, ++py) {
            if (py < kScreenHeight) surface[py * kScreenWidth + px] = c;
          }
        }
      }
    }
  }
}

void BuildColourWheel() {
  auto set = [](int i, int r, int g, int b) {
    WorkPalette[3 * i] = static_cast<uint8_t>(r);
    WorkPalette[3 * i + 1] = static_cast<uint8_t>(g);
    WorkPalette[3 * i + 2] = static_cast<uint8_t>(b);
  };
  for (int i = 0; i <= 63; ++i) set(i, 0, i, 63 - i);
  for (int i = 64; i <= 126; ++i) set(i, i - 63, 126 - i, 0);
  for (int i = 127; i <= 189; ++i) set(i, 189 - i, 0, i - 126);
  // 64 entries more, so that any 16 from 0..189 on run on without a seam.
  CopyBlock32(WorkPalette, WorkPalette + 3 * 190, 192);
}

void CycleTextColours(int phase) {
  for (int k = 0; k < 16; ++k) {
    const uint8_t* e = WorkPalette + 3 * (phase + k);
    SetDacColour(static_cast<uint8_t>(240 + k), e[0], e[1], e[2]);
  }
}

}  // namespace appgen
