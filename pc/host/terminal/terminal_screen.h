// Drawing the machine's display on an ANSI terminal: the text screen cell
// by cell in code page 437 glyphs with the DAC's colours, mode 13h as a
// picture where the terminal draws pictures (sixel, kitty) or else in
// half-block characters (two pixels a cell), only what changed since the
// last frame; the rest of the terminal in the border colour, black. Pure
// output: the host writes the bytes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/video/render.h"
#include "pc/machine/settings.h"

namespace pc::host {

enum class ColourDepth { k16, k256, kTrue };

// As set (KRLPC_COLOURS), else from the environment as terminals announce
// themselves: COLORTERM "truecolor" or "24bit", else TERM naming "256color"
// (or "direct"), else the 16 ANSI colours.
ColourDepth ChooseColourDepth(Colours setting, const char* colorterm, const char* term);

// The SGR colour for an 8-bit RGB colour at a depth, as the parameter text
// after "38;" / "48;" would read; exposed for tests.
std::string SgrColour(uint8_t r, uint8_t g, uint8_t b, ColourDepth depth, bool background);

// How mode 13h is drawn: in cells, as half blocks (two pixels a cell) or
// sextants (Unicode's legacy computing symbols, 2 x 3 a cell, each cell
// the glyph of the two that shows it best), or as pictures.
enum class Pictures { kBlocks, kSextants, kSixel, kKitty };
inline bool InCells(Pictures p) { return p == Pictures::kBlocks || p == Pictures::kSextants; }

// As set (KRLPC_GRAPHICS); unset leaves it to asking the terminal (`ask`),
// half blocks until it answers.
Pictures ChoosePictures(Graphics setting, bool& ask);
// Cells for a terminal that draws no pictures: sextants where its fonts are
// known to draw them (by its TERM), else half blocks.
Pictures CellPicturesFor(const char* term);

// A cell glyph's sextant pattern (bits as drawn: 1 top left, 2 top right,
// 4 middle left ... 32 bottom right; a space 0, a full block 63); -1 for
// the upper half block, -2 for any other glyph. For tests.
int SextantPattern(char32_t glyph);

class TerminalScreen {
 public:
  explicit TerminalScreen(ColourDepth depth) : depth_(depth) {}
  // The terminal turned out to have more colours: everything is drawn anew.
  void SetDepth(ColourDepth depth) {
    depth_ = depth;
    Invalidate();
  }

  // Pictures instead of half blocks, with the size of a cell in pixels
  // (0 when the terminal does not say: the picture is then drawn 1:1).
  void SetPictures(Pictures pictures, int cell_width_px, int cell_height_px);
  Pictures pictures() const { return pictures_; }

  // The terminal's size changed (or is first known): everything is drawn anew.
  void Resize(int columns, int rows);
  // The terminal's contents are unknown (after a resume): draw all again.
  void Invalidate();
  // Appends the bytes that bring the terminal from what it shows to `frame`.
  void Draw(const Frame& frame, std::string& out);
  bool TooSmall() const { return columns_ < kMinColumns || rows_ < kMinRows; }
  // Where the picture sits: its first cell and its size in cells (a text
  // screen, or a graphics picture of width x height pixels).
  void PictureArea(const Frame& frame, int& x0, int& y0, int& width, int& height) const;
  // Whether the cursor shape was changed (so it is reset on exit).
  bool CursorShapeSet() const { return cursor_shape_ != 0; }

  // The final text screen as it goes back into the normal screen: the rows
  // up to the last that shows something, each up to its last glyph, every
  // cell in its own colours (the line end in the terminal's).
  static void PrintBack(const Frame& frame, ColourDepth depth, std::string& out);

  // A terminal one row short of the text screen (80 x 24, the usual
  // default) shows 24 of its rows: see TextView.
  static constexpr int kMinColumns = 80;
  static constexpr int kMinRows = 24;
  // The most of a terminal that is drawn (a 4K screen's worth of 4-pixel
  // cells).
  static constexpr int kMaxColumns = 1000, kMaxRows = 500;

 private:
  // A colour as the terminal is told it: packed RGB in true colour, else
  // the palette index it was reduced to.
  using Colour = uint32_t;
  struct Cell {
    char32_t glyph = 0;
    Colour fg = 0, bg = 0;
    bool operator==(const Cell&) const = default;
  };
  Colour Reduce(uint8_t r, uint8_t g, uint8_t b) const;

  // Where a graphics frame goes: cells, and for pictures the scale.
  struct Layout {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    int scale = 0;     // picture pixels a mode 13h pixel; 0: half blocks
    bool hint = false;  // half blocks below 1:1: the last row tells how to see it better
  };
  Layout GraphicsLayout(const Frame& frame) const;

  void Clear(std::string& out);
  void DrawTooSmall(std::string& out);
  void DrawText(const Frame& frame, std::string& out);
  // With fewer than 25 rows, which of the text screen's rows are shown.
  void TextView(const Frame& frame);
  void DrawGraphics(const Frame& frame, const Layout& layout, std::string& out);
  void DrawSextants(const Frame& frame, const Layout& layout, int pixel_rows, std::string& out);
  void DrawPicture(const Frame& frame, const Layout& layout, std::string& out);
  // Every cell outside the area (x0, y0, width, height) in the border
  // colour; with `hint`, the last row says how mode 13h shows 1:1.
  void Border(int x0, int y0, int width, int height, bool hint, std::string& out);
  // Puts one cell at (x, y) of the terminal (0-based) if it changed.
  void Put(int x, int y, const Cell& cell, std::string& out);
  // A half-block cell: as Put, but left as it is when both its colours are
  // within a few levels of what the terminal shows (a shimmer of the
  // picture is not worth the bytes; a fade still shows step by step).
  void PutBlock(int x, int y, const Cell& cell, std::string& out);
  void MoveTo(int x, int y, std::string& out);
  void Colours(Colour fg, Colour bg, std::string& out);
  void Cursor(const Frame& frame, int x0, int y0, std::string& out);

  ColourDepth depth_;
  Pictures pictures_ = Pictures::kBlocks;
  int cell_w_ = 0, cell_h_ = 0;
  std::vector<uint8_t> picture_rgb_;  // the picture as the terminal was sent it, empty: none
  int drawn_scale_ = -1;
  int kitty_id_ = 0;                  // the kitty image shown              // the Layout::scale the graphics were last drawn at
  int columns_ = 80, rows_ = 25;
  std::vector<Cell> shown_;   // what the terminal shows, columns_ x rows_
  bool cleared_ = false;      // shown_ is the terminal's contents
  bool graphics_ = false;     // the mode shown_ was drawn in
  bool message_ = false;      // the too-small message is up
  int at_x_ = -1, at_y_ = -1;  // the terminal's cursor, -1 unknown
  Colour sgr_fg_ = 0, sgr_bg_ = 0;  // colours in effect
  bool sgr_known_ = false;
  int cursor_visible_ = -1;   // terminal cursor shown (1), hidden (0), unknown
  int cursor_shape_ = 0;      // DECSCUSR value last set, 0 none
  // The text rows in view when the terminal is short of 25 (the first
  // shown), and when each row last changed, in frames drawn.
  int text_top_ = 0;
  std::array<uint8_t, 4000> text_cells_{};
  std::array<int64_t, 25> row_changed_{};
  int64_t text_frames_ = 0;
};

}  // namespace pc::host
