// The one renderer every host shows: text mode at 720 x 400 (9-dot cells,
// codes C0h-DFh repeat their 8th column, cursor and blink from the CRT
// controller), mode 13h at 320 x 200, both through the DAC with palette
// changes applied from the scan line where they happened.
//
// A Frame holds everything a picture is drawn from (the shown memory, the
// font, the DAC at the top of the frame and its changes during scan-out,
// the cursor and blink phases), so a host can draw it, or draw it again,
// straight into its own pixels without the machine.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

// One DAC register change with the scan line it happened on, so the frame
// shows palette changes made during scan-out where they happened.
struct DacChange {
  int line;
  uint8_t index;
  uint8_t r, g, b;
};

struct Frame {
  bool graphics = false;              // mode 13h
  int width = 720, height = 400;      // of the picture
  std::vector<uint8_t> rgb;           // 8-bit R, G, B per pixel (RenderFrame)
  std::array<uint8_t, 4000> cells{};  // the text buffer
  std::array<uint8_t, 768> dac{};     // the DAC now (6-bit)
  std::array<uint8_t, 16> text_colour_dac{};  // attribute controller: colour -> DAC entry
  int cursor_column = 0, cursor_row = 0;      // 0-based
  bool cursor_shown = false;          // enabled by the CRT controller (not blink phase)
  int cursor_start = 6, cursor_end = 7;
  bool blink_on = true;               // blink phase of blinking characters
  bool cursor_on = true;              // blink phase of the cursor
  int64_t frame_number = 0;
  bool inline_tty = false;            // the program has not addressed the screen yet
  int char_height = 16;
  std::array<uint8_t, 4096> font{};   // the glyphs in effect, 16 bytes each
  // What the picture is drawn from: the text cells from the CRT controller's
  // start address (4000 bytes), or mode 13h's 64000 pixels; the DAC at the
  // top of the frame and the changes made while its lines were scanned out.
  std::array<uint8_t, 64000> screen{};
  std::array<uint8_t, 768> top_dac{};
  std::vector<DacChange> changes;
  uint8_t pel_mask = 0xFF;
  // Scan lines from this one down are black (-1: none): the frame in which
  // the mode was set, shown in the old mode down to where the set began.
  int blank_from = -1;
};

// A host's 32-bit pixel: where each 8-bit component goes, and the bits that
// are always set (an opaque alpha).
struct PixelFormat32 {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  uint32_t opaque = 0;
};

// Draws a captured frame into 32-bit pixels, each picture pixel as a square
// of scale x scale (rows `pitch` bytes apart), the picture's rows from
// `first_row` up to `end_row` only (-1: to the bottom), and in them the
// columns from `first_col` up to `end_col` (-1: to the right edge; text is
// drawn in whole cells, mode 13h at 2 x in whole pixel pairs, so a little
// more may be drawn, never less).
void DrawFrame(const Frame& frame, void* pixels, int pitch, const PixelFormat32& format,
               int scale = 1, int first_row = 0, int end_row = -1, int first_col = 0,
               int end_col = -1);
// The columns [first, end) of a picture row in which two frames may differ;
// none when first == end.
struct RowSpan {
  int first = 0, end = 0;
  bool changed() const { return first < end; }
};
// Where two frames may differ, compared at the source: the pixel values or
// cells and attributes, and the DAC entries they show through (a palette
// change redraws only the pixels or cells that use a changed entry, a blink
// phase only blinking cells). changed[y] for each of `after`'s rows, in
// picture pixels; returns how many rows changed.
int ChangedSpans(const Frame& before, const Frame& after, std::vector<RowSpan>& changed);
// The same as one span of rows, [first, end); empty when they show the same
// picture.
void ChangedRows(const Frame& before, const Frame& after, int& first, int& end);
// Draws a captured frame into frame.rgb.
void DrawPicture(Frame& frame);
// The 16 text colours' DAC entries under the attribute controller's default
// mapping: 0-5, 20, 7, 56-63.
inline constexpr std::array<uint8_t, 16> kTextColourDac = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// The text screen as a user reads it: for each row the last column that
// shows a glyph (-1: none); returns the last row that shows one (-1: none).
int TextExtent(const Frame& frame, int last_col[25]);

// 6-bit DAC value to 8-bit.
inline uint8_t Dac8(uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); }

}  // namespace pc
