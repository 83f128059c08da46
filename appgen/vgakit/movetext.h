// Text on the 320 x 200 screen from the 8 x 8 font, plain or magnified, and
// the list of moving texts: every entry shrinks by one scale step a frame
// until it stands at scale 1, so letters fly in from the lower right and
// settle in their places. Text colours are palette entries 240..255, which
// the questionnaire turns through a colour wheel every frame.
#pragma once
#include <cstdint>
#include <string_view>

#include "vgakit.h"

namespace appgen {

inline constexpr int kMovingTextChars = 40;
inline constexpr int kMovingTextCapacity = 1024;

struct MovingText {
  uint8_t Length = 0;                 // Text: a length byte and 40 characters
  char Text[kMovingTextChars] = {};
  int16_t X = 0;
  int16_t Y = 0;
  uint8_t Colour = 0;
  uint8_t Scale = 0;

  std::string_view text() const { return {Text, Length}; }
};

// Entries 1..Count are in use (entry 0 is not used); every entry below First
// has reached scale 1.
struct MovingTextList {
  MovingText Entry[kMovingTextCapacity + 1];
  uint16_t Count = 0;
  uint16_t First = 1;
};
extern MovingTextList MovingTexts;

void ResetMovingTexts();
// Appends an entry, the text cut to 40 characters. A full list takes no
// more entries: the text is dropped.
void AddMovingText(std::string_view text, int16_t x, int16_t y, uint8_t colour, uint8_t scale);
// One entry per letter: letter i as i - 1 blanks and the letter, at scale
// 3 * i + 12, so the text builds up from left to right.
void AddZoomLetters(std::string_view text, int16_t x, int16_t y, uint8_t colour);
// Takes the last entry off again (an answer's Backspace).
void DropLastMovingText();
void StepMovingTexts();
// Every entry in order into the VirtualScreen; later ones over earlier ones.
void DrawMovingTexts();

// Scale 1, one colour, no clipping; codes 0, 32 and 255 draw nothing.
void DrawText(std::string_view text, int16_t x, int16_t y, uint8_t colour, Surface surface);
// Each ink pixel a scale x scale block in colour + row + column (mod 256);
// rows below the screen are skipped, the right edge ends the text.
void DrawScaledText(std::string_view text, int16_t x, int16_t y, uint8_t scale, uint8_t colour,
                    Surface surface);

// The colour wheel in WorkPalette: blue to green to red to blue over 190
// entries, entries 190..253 repeating 0..63.
void BuildColourWheel();
// Entries 240..255 of the DAC from wheel entries phase .. phase + 15.
void CycleTextColours(int phase);

}  // namespace appgen
