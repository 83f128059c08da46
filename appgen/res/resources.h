// The pictures, palettes, font and text screen that appgen carries inside
// its executable. The bytes are built at build time by tools/appgen_art
// from the art files in this folder (indexed PNG pictures, a raw 8 x 8
// font, the end screen as XBin); their sizes and layouts are fixed, their
// contents are our art.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprite_file.h"

namespace appgen {

// Palette of the intro picture; the picture uses entries 0..239, entries
// 240..255 belong to the questionnaire's text colours. Mutable because the
// questionnaire's closing fade darkens it in place.
extern uint8_t IntroPalette[768];

// Upper and lower half of the intro picture, 360 x 100 raw pixels each. The
// screen shows columns 20..339; the questionnaire's wave shows 10..349.
extern const uint8_t IntroPictureTop[360 * 100];
extern const uint8_t IntroPictureBottom[360 * 100];

// Four sprite files of 160 x 30 (ARTIST, CODER, MODDER, OTHER), one after
// another, followed directly by the 768-byte palette of the role menu.
extern const uint8_t MenuLabels[4 * 4825 + 768];
inline const uint8_t* const MenuPalette = MenuLabels + 4 * 4825;

// Four sprite files of 160 x 100 (ART, CODING, MODDING, OTHER); picture k
// (1..4) uses palette entries 32(k-1)..32k-1 only.
extern const uint8_t MenuPictures[4 * 16025];

// The /500 game: palette (face colours 0..81, anvil greys 128..145), the
// walking portrait (72 x 100 raw) and the anvil (64 x 40 raw, background 128).
extern const uint8_t GamePalette[768];
extern const uint8_t FaceSprite[72 * 100];
extern const uint8_t AnvilSprite[64 * 40];

// 256 glyphs of 8 x 8 pixels, one byte per pixel (1 ink, 0 background),
// glyph of code ch at byte 64 * ch, row r column j at 64 * ch + 8 * r + j.
extern const uint8_t Font8x8[16384];

// The end screen: 19 text rows of 80 cells, character and attribute bytes.
extern const uint8_t EndScreenImage[3040];

}  // namespace appgen
