// The art sources' file formats, as the scene's text-mode and paint tools
// save them, read at build time and written by the review and conversion
// tools:
//   XBin (.xb)       text cells, optional 16-colour palette and font, with a
//                    SAUCE record after it
//   raw font (.f16, .f08)  256 glyphs, one byte a dot row, top row first,
//                    the leftmost dot in bit 7 (4096 or 2048 bytes)
//   ANSI (.ans)      what ANSI editors save: CP437 text and ESC [ sequences,
//                    with a SAUCE record after it; read only
//   indexed PNG      8-bit palette pictures, each with its own PLTE
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

using Bytes = std::vector<uint8_t>;

bool ReadBytes(const std::string& path, Bytes& bytes, std::string& error);
bool WriteBytes(const std::string& path, const Bytes& bytes, std::string& error);

// ---- XBin -----------------------------------------------------------------
//
//   offset  size  field
//   0       4     "XBIN"
//   4       1     1Ah
//   5       2     width in columns, little-endian
//   7       2     height in rows
//   9       1     font height (dot rows a glyph, 1..32)
//   10      1     flags: bit 0 palette, bit 1 font, bit 2 compressed,
//                 bit 3 non-blink (attribute bit 7 is a bright background),
//                 bit 4 512 glyphs
//   11      48    palette (flag bit 0): 16 x R, G, B, 6-bit DAC values
//   ...     h*256 font (flag bit 1), h bytes a glyph
//   ...           the cells: character, attribute, rows from the top
// A SAUCE record may follow the image; it is not part of the cells.

inline constexpr size_t kPaletteBytes = 48;
using TextPalette = std::array<uint8_t, kPaletteBytes>;

struct TextScreen {
  int width = 80, height = 0;
  Bytes cells;                  // width * height * 2
  bool has_palette = false;
  TextPalette palette{};
  int font_height = 16;
  Bytes font;                   // empty, or 256 * font_height
  bool non_blink = false;
};

// The colours of the VGA text mode after a mode set: the EGA set, colour n
// from its bits IRGB, 2Ah for a colour bit, 15h more for intensity, brown
// (6) with half green.
TextPalette DefaultTextPalette();

bool ParseXBin(const Bytes& file, TextScreen& screen, std::string& error);
bool ReadXBin(const std::string& path, TextScreen& screen, std::string& error);

// The programs show their screens with blinking on: attribute bit 7 blinks
// the character and the background is one of colours 0-7. A screen saved
// with iCE colours (the non-blink flag, bit 7 a bright background) that sets
// bit 7 anywhere would blink where its artist drew a bright background: it
// is refused, with the first such cell and what to change. One that never
// sets bit 7 looks the same both ways and is taken as a blinking screen.
bool ForBlinkingMode(TextScreen& screen, const std::string& path, std::string& error);

// SAUCE record: 128 bytes after an end-of-file mark (1Ah).
//   "SAUCE" "00", title 35, author 20, group 20, date CCYYMMDD, file size
//   (4, little-endian, the bytes before the mark), data type, file type,
//   TInfo1..4 (2 each), comment lines, TFlags, TInfoS (22, the font name)
struct Sauce {
  std::string title, author, group, date = "19970101";
  uint8_t data_type = 6, file_type = 0;  // 6 XBin; 1, 1 would be ANSI
  uint16_t tinfo1 = 0, tinfo2 = 0;       // width and height
  uint8_t tflags = 0;                    // ANSI: bit 0 iCE colours, bits 1-2 letter spacing
  std::string font_name;                 // ANSI: e.g. "IBM VGA"
};
Bytes SauceRecord(const Sauce& sauce, size_t file_size);

// An uncompressed XBin of the screen, with its SAUCE record.
Bytes XBinBytes(const TextScreen& screen, const Sauce& sauce);

// The SAUCE record at the end of `file`, if it has one (false if not).
// `content` is the size of what comes before it: up to the end-of-file
// mark, and no more than the record's file size says.
bool ReadSauce(const Bytes& file, Sauce& sauce, std::size_t& content);

// ---- ANSI -----------------------------------------------------------------
//
// An ANSI file drawn on an ANSI.SYS-like terminal: the width from its SAUCE
// record (type 1, 1: TInfo1 columns, TInfo2 rows; else 80 columns), the
// cursor wrapping when the last column is written; CR, LF, TAB; ESC [ with
// m (colours: 30-37, 40-47, bold 1 for the bright foreground, blink 5 for
// attribute bit 7, 90-97 and 100-107 the bright ones, reverse 7, reset 0),
// H and f (row;column), A B C D (moves), s u (save, restore), 2J (clear),
// K (erase to the line's end); the modes ESC [ ? ... h/l are passed over.
// The screen has the rows drawn on, or as many as the record gives if more;
// with TFlags bit 0 (iCE colours), or ESC [ ? 33 h in the file, it is a
// non-blink screen. The record's
// title, author, group and date come back in `sauce`.
bool ParseAnsi(const Bytes& file, TextScreen& screen, Sauce& sauce, std::string& error);

// ---- raw fonts ------------------------------------------------------------

// A raw font of 256 glyphs of `glyph_height` rows (16 or 8).
bool ReadRawFont(const std::string& path, int glyph_height, Bytes& font, std::string& error);

// ---- indexed PNG ----------------------------------------------------------

using Rgb = std::array<uint8_t, 3>;

struct Picture {
  int width = 0, height = 0;
  Bytes pixels;              // one palette index a pixel, rows from the top
  std::vector<Rgb> palette;  // 8-bit components, at most 256 entries
};

bool ReadPng(const std::string& path, Picture& picture, std::string& error);
bool WritePng(const std::string& path, const Picture& picture, std::string& error);
// An RGB picture (3 bytes a pixel), for review sheets.
bool WriteRgbPng(const std::string& path, int width, int height, const Bytes& rgb, std::string& error);

// VGA DAC components are 6-bit; a PNG keeps them as 8-bit values that
// carry the 6 bits on top (v << 2 | v >> 4), and any 8-bit value reads back
// as its top six bits.
inline uint8_t DacTo8(uint8_t v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); }
inline uint8_t DacFrom8(uint8_t v) { return static_cast<uint8_t>(v >> 2); }

}  // namespace art
