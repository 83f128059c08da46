// The terminal's picture of the display. Text mode: 80 x 25 cells, centred
// in a larger terminal, each cell its glyph in its foreground colour on its
// background, colours taken through the attribute controller's mapping from
// the DAC as it is now (so palette fades show), blinking characters hidden
// in the off phase. Mode 13h: a sixel or kitty picture of the 320 x 200
// screen scaled up by the largest whole number the terminal's pixels hold;
// else each cell is a half block, the upper pixel and the lower, at full
// size 320 x 100 cells, scaled down (each cell half the area average of the
// pixels it covers) to what the terminal holds, or in the finer block
// glyphs of sextants or octants where the terminal draws them. Around the screen, the
// border colour, black, as on a monitor.
#include "pc/host/terminal/terminal_screen.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "pc/bios/rom_font.h"
#include "pc/host/terminal/terminal_pictures.h"
#include "pc/video/cp437.h"

namespace pc::host {
namespace {

constexpr char32_t kUpperHalf = U'\u2580';
constexpr char32_t kLowerHalf = U'\u2584';
// How far (of 255) a half block's colour may drift from what the terminal
// shows before it is sent again.
constexpr int kBlockTolerance = 6;
// A cell's size in pixels when the terminal does not tell it.
constexpr int kGuessCellWidth = 10, kGuessCellHeight = 20;
constexpr char kHint[] = "mode 13h shows 1:1 at 320 x 100, or in a terminal with sixel or kitty graphics";

// The 16 colours a 16-colour terminal has, as the VGA shows them, in the
// PC's order (blue is 1, red 4, brown 6), and the ANSI number of each.
constexpr uint8_t kVga16[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
constexpr uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The xterm 256-colour palette: a 6 x 6 x 6 cube from 16 and a grey ramp of
// 24 from 232.
constexpr uint8_t kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

int Distance(int r, int g, int b, int r2, int g2, int b2) {
  // Weighted for how the eye sees differences (red and blue less than green).
  return 2 * (r - r2) * (r - r2) + 4 * (g - g2) * (g - g2) + 3 * (b - b2) * (b - b2);
}

int CubeIndex(int v) {
  if (v < 48) return 0;
  if (v < 115) return 1;
  return std::min(5, (v - 35) / 40);
}

int Index256(int r, int g, int b) {
  int ri = CubeIndex(r), gi = CubeIndex(g), bi = CubeIndex(b);
  int cube = Distance(r, g, b, kCubeLevel[ri], kCubeLevel[gi], kCubeLevel[bi]);
  int avg = (r + g + b) / 3;
  int gi2 = std::clamp((avg - 3) / 10, 0, 23);
  int grey_v = 8 + 10 * gi2;
  int grey = Distance(r, g, b, grey_v, grey_v, grey_v);
  if (grey < cube) return 232 + gi2;
  return 16 + 36 * ri + 6 * gi + bi;
}

int Index16(int r, int g, int b) {
  int best = 0, best_d = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int d = Distance(r, g, b, kVga16[i][0], kVga16[i][1], kVga16[i][2]);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// The SGR parameters of a reduced colour.
void AppendSgr(std::string& out, uint32_t colour, ColourDepth depth, bool background) {
  char buf[24];
  switch (depth) {
    case ColourDepth::kTrue:
      std::snprintf(buf, sizeof buf, "%d;2;%u;%u;%u", background ? 48 : 38, (colour >> 16) & 255,
                    (colour >> 8) & 255, colour & 255);
      break;
    case ColourDepth::k256:
      std::snprintf(buf, sizeof buf, "%d;5;%u", background ? 48 : 38, colour);
      break;
    case ColourDepth::k16: {
      int ansi = kPcToAnsi[colour & 7];
      int base = colour >= 8 ? (background ? 100 : 90) : (background ? 40 : 30);
      std::snprintf(buf, sizeof buf, "%d", base + ansi);
      break;
    }
  }
  out += buf;
}

uint32_t ReduceTo(ColourDepth depth, uint8_t r, uint8_t g, uint8_t b) {
  switch (depth) {
    case ColourDepth::kTrue: return static_cast<uint32_t>(r) << 16 | g << 8 | b;
    case ColourDepth::k256: return static_cast<uint32_t>(Index256(r, g, b));
    case ColourDepth::k16: return static_cast<uint32_t>(Index16(r, g, b));
  }
  return 0;
}

// The 8-bit colour of text colour n (0-15) through the DAC.
void TextColour(const Frame& f, int n, uint8_t rgb[3]) {
  int e = f.text_colour_dac[n & 15];
  for (int i = 0; i < 3; ++i) rgb[i] = Dac8(f.dac[e * 3 + i]);
}

// Half blocks at full size are one cell a pixel across and two pixels a
// cell down; smaller terminals get them scaled down, never up.
double BlockScale(const Frame& f, int columns, int rows) {
  return std::min({1.0, static_cast<double>(columns) / f.width,
                   static_cast<double>(rows) * 2 / f.height});
}
// (A scale that is a ratio of whole numbers gives their exact product: 200
// x 0.29 is 58 pixel rows, not the 57.99... a double holds.)
int PixelColumns(const Frame& f, double s) {
  return std::max(1, static_cast<int>(f.width * s + 1e-9));
}
int PixelRows(const Frame& f, double s) { return std::max(2, static_cast<int>(f.height * s + 1e-9)); }

}  // namespace

Pictures ChoosePictures(Graphics setting, bool& ask) {
  ask = setting == Graphics::kAsk;
  switch (setting) {
    case Graphics::kSixel: return Pictures::kSixel;
    case Graphics::kKitty: return Pictures::kKitty;
    case Graphics::kSextants: return Pictures::kSextants;
    case Graphics::kOctants: return Pictures::kOctants;
    case Graphics::kAsk:
    case Graphics::kBlocks: break;
  }
  return Pictures::kBlocks;
}

Pictures CellPicturesFor(const char* term) {
  if (!term) return Pictures::kBlocks;
  for (const char* known : {"foot", "xterm-kitty", "wezterm", "contour"}) {
    size_t n = std::strlen(known);
    if (!std::strncmp(term, known, n) && (term[n] == '\0' || term[n] == '-')) {
      return Pictures::kSextants;
    }
  }
  return Pictures::kBlocks;
}

void TerminalScreen::SetPictures(Pictures pictures, int cell_width_px, int cell_height_px) {
  if (pictures == pictures_ && cell_width_px == cell_w_ && cell_height_px == cell_h_) return;
  pictures_ = pictures;
  cell_w_ = cell_width_px;
  cell_h_ = cell_height_px;
  Invalidate();
}

ColourDepth ChooseColourDepth(Colours setting, const char* colorterm, const char* term) {
  switch (setting) {
    case Colours::kTrue: return ColourDepth::kTrue;
    case Colours::k256: return ColourDepth::k256;
    case Colours::k16: return ColourDepth::k16;
    case Colours::kAsk: break;
  }
  if (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit"))) {
    return ColourDepth::kTrue;
  }
  if (term && std::strstr(term, "direct")) return ColourDepth::kTrue;
  if (term && std::strstr(term, "256color")) return ColourDepth::k256;
  return ColourDepth::k16;
}

std::string SgrColour(uint8_t r, uint8_t g, uint8_t b, ColourDepth depth, bool background) {
  std::string s;
  AppendSgr(s, ReduceTo(depth, r, g, b), depth, background);
  return s;
}

TerminalScreen::Colour TerminalScreen::Reduce(uint8_t r, uint8_t g, uint8_t b) const {
  return ReduceTo(depth_, r, g, b);
}

void TerminalScreen::Resize(int columns, int rows) {
  // A terminal may claim any size up to 65535 x 65535; past what a screen
  // can hold the picture is drawn in the top left part of that size.
  columns_ = std::clamp(columns, 1, kMaxColumns);
  rows_ = std::clamp(rows, 1, kMaxRows);
  Invalidate();
}

void TerminalScreen::Invalidate() {
  cleared_ = false;
  picture_rgb_.clear();
  message_ = false;
  at_x_ = at_y_ = -1;
  sgr_known_ = false;
  cursor_visible_ = -1;
}

void TerminalScreen::Clear(std::string& out) {
  if (kitty_id_ != 0) {
    // Kitty's pictures outlive the text under them: all of them go.
    out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    kitty_id_ = 0;
  }
  out += "\x1b[0m\x1b[H\x1b[2J";
  sgr_known_ = false;
  at_x_ = at_y_ = 0;
  shown_.assign(static_cast<size_t>(columns_) * rows_, Cell{U' ', 0xFFFFFFFF, 0xFFFFFFFF});
  picture_rgb_.clear();
  cleared_ = true;
}

void TerminalScreen::MoveTo(int x, int y, std::string& out) {
  if (x == at_x_ && y == at_y_) return;
  char buf[32];
  if (y == at_y_ && x > at_x_ && at_x_ >= 0) {
    // Forward along the row: shorter than a position.
    if (x == at_x_ + 1) {
      std::snprintf(buf, sizeof buf, "\x1b[C");
    } else {
      std::snprintf(buf, sizeof buf, "\x1b[%dC", x - at_x_);
    }
  } else {
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
  }
  out += buf;
  at_x_ = x;
  at_y_ = y;
}

void TerminalScreen::Colours(Colour fg, Colour bg, std::string& out) {
  if (sgr_known_ && fg == sgr_fg_ && bg == sgr_bg_) return;
  out += "\x1b[";
  bool both = !sgr_known_ || (fg != sgr_fg_ && bg != sgr_bg_);
  if (both || fg != sgr_fg_) AppendSgr(out, fg, depth_, false);
  if (both) out += ';';
  if (both || bg != sgr_bg_) AppendSgr(out, bg, depth_, true);
  out += 'm';
  sgr_fg_ = fg;
  sgr_bg_ = bg;
  sgr_known_ = true;
}

void TerminalScreen::Put(int x, int y, const Cell& cell, std::string& out) {
  Cell& shown = shown_[static_cast<size_t>(y) * columns_ + x];
  if (shown == cell) return;
  shown = cell;
  MoveTo(x, y, out);
  if (cell.glyph == U' ') {
    // Only the background shows: the foreground stays what it is.
    Colours(sgr_known_ ? sgr_fg_ : cell.fg, cell.bg, out);
    out += ' ';
  } else if (cell.glyph == kUpperHalf && sgr_known_ &&
             (sgr_fg_ == cell.bg) + (sgr_bg_ == cell.fg) >
                 (sgr_fg_ == cell.fg) + (sgr_bg_ == cell.bg)) {
    // The same cell as a lower half block with the colours swapped needs
    // fewer colour changes.
    Colours(cell.bg, cell.fg, out);
    AppendUtf8(out, kLowerHalf);
  } else {
    Colours(cell.fg, cell.bg, out);
    AppendUtf8(out, cell.glyph);
  }
  // After the last column the terminal waits to wrap: the position is
  // given again before the next cell.
  if (++at_x_ >= columns_) at_x_ = at_y_ = -1;
}

void TerminalScreen::PutBlock(int x, int y, const Cell& cell, std::string& out) {
  if (depth_ == ColourDepth::kTrue) {
    const Cell& shown = shown_[static_cast<size_t>(y) * columns_ + x];
    auto near = [](Colour a, Colour b) {
      for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (d > kBlockTolerance || d < -kBlockTolerance) return false;
      }
      return true;
    };
    // (Cells not drawn since the screen was cleared hold no colour.)
    bool same_glyph = pictures_ != Pictures::kBlocks
                          ? shown.glyph == cell.glyph
                          : shown.glyph == kUpperHalf || shown.glyph == U' ';
    if (same_glyph && shown.bg <= 0xFFFFFF &&
        near(shown.fg, cell.fg) &&
        near(shown.bg, cell.bg)) {
      return;
    }
  }
  Put(x, y, cell, out);
}

void TerminalScreen::DrawTooSmall(std::string& out) {
  if (message_) return;
  Clear(out);
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "The terminal is %d x %d; make it at least %d x %d to see the program.",
                columns_, rows_, kMinColumns, kMinRows);
  std::string text = buf;
  // Wrapped onto as many rows as it needs, in the middle.
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t take = std::min(text.size(), static_cast<size_t>(columns_));
    if (take < text.size()) {
      size_t space = text.rfind(' ', take);
      if (space != std::string::npos && space > 0) take = space;
    }
    lines.push_back(text.substr(0, take));
    text.erase(0, take);
    while (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  int y0 = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && y0 + static_cast<int>(i) < rows_; ++i) {
    int x0 = std::max(0, (columns_ - static_cast<int>(lines[i].size())) / 2);
    MoveTo(x0, y0 + static_cast<int>(i), out);
    out += lines[i];
    at_x_ = at_y_ = -1;
  }
  out += "\x1b[?25l";
  cursor_visible_ = 0;
  message_ = true;
  cleared_ = false;
}

void TerminalScreen::Draw(const Frame& frame, std::string& out) {
  if (TooSmall()) {
    DrawTooSmall(out);
    return;
  }
  Layout layout;
  if (frame.graphics) layout = GraphicsLayout(frame);
  int scale = frame.graphics ? layout.scale : -1;
  if (!cleared_ || message_ || frame.graphics != graphics_ || scale != drawn_scale_) {
    message_ = false;
    graphics_ = frame.graphics;
    drawn_scale_ = scale;
    Clear(out);
  }
  if (!frame.graphics) {
    DrawText(frame, out);
  } else if (layout.scale > 0) {
    DrawPicture(frame, layout, out);
  } else {
    DrawGraphics(frame, layout, out);
  }
}

TerminalScreen::Layout TerminalScreen::GraphicsLayout(const Frame& f) const {
  Layout l;
  if (!InCells(pictures_)) {
    // The picture keeps off the last row: a sixel image that reached it
    // would scroll the screen.
    int cw = cell_w_ > 0 ? cell_w_ : kGuessCellWidth;
    int ch = cell_h_ > 0 ? cell_h_ : kGuessCellHeight;
    int scale = 1;
    if (cell_w_ > 0 && cell_h_ > 0) {
      scale = std::min(columns_ * cw / f.width, (rows_ - 1) * ch / f.height);
    }
    int width = (f.width * scale + cw - 1) / cw;
    int height = (f.height * scale + ch - 1) / ch;
    if (scale >= 1 && width <= columns_ && height <= rows_ - 1) {
      l.scale = scale;
      l.width = width;
      l.height = height;
      l.x0 = (columns_ - width) / 2;
      l.y0 = (rows_ - 1 - height) / 2;
      return l;
    }
  }
  // Half blocks; below full size the last row holds the hint.
  int rows = rows_;
  if (BlockScale(f, columns_, rows_) < 1 && rows_ > 1) {
    l.hint = true;
    rows = rows_ - 1;
  }
  double s = BlockScale(f, columns_, rows);
  l.width = PixelColumns(f, s);
  l.height = (PixelRows(f, s) + 1) / 2;
  l.x0 = std::max(0, (columns_ - l.width) / 2);
  l.y0 = std::max(0, (rows - l.height) / 2);
  return l;
}

void TerminalScreen::PictureArea(const Frame& f, int& x0, int& y0, int& width,
                                 int& height) const {
  if (!f.graphics) {
    width = 80;
    height = 25;
    x0 = std::max(0, (columns_ - width) / 2);
    y0 = rows_ >= height ? (rows_ - height) / 2 : -text_top_;
    return;
  }
  Layout l = GraphicsLayout(f);
  x0 = l.x0;
  y0 = l.y0;
  width = l.width;
  height = l.height;
}

void TerminalScreen::Border(int x0, int y0, int width, int height, bool hint, std::string& out) {
  const Colour black = Reduce(0, 0, 0);
  const Cell blank{U' ', black, black};
  for (int y = 0; y < rows_; ++y) {
    bool hint_row = hint && y == rows_ - 1;
    int hint_x0 = std::max(0, (columns_ - static_cast<int>(sizeof kHint - 1)) / 2);
    for (int x = 0; x < columns_; ++x) {
      if (y >= y0 && y < y0 + height && x >= x0 && x < x0 + width) {
        x = x0 + width - 1;
        continue;
      }
      Cell cell = blank;
      if (hint_row && x >= hint_x0 && x - hint_x0 < static_cast<int>(sizeof kHint - 1)) {
        cell.glyph = static_cast<unsigned char>(kHint[x - hint_x0]);
        cell.fg = Reduce(0xAA, 0xAA, 0xAA);
        if (cell.glyph == U' ') cell.fg = black;
      }
      Put(x, y, cell, out);
    }
  }
}

// A terminal with fewer rows than the screen shows the part the user is at:
// the cursor's row when the cursor is shown, else the rows written last. A
// view moves only as far as it must: the top row and the bottom row
// compete, whichever of the two changed later (or holds the cursor) is in
// view, and with neither changing the view stays.
void TerminalScreen::TextView(const Frame& f) {
  ++text_frames_;
  for (int row = 0; row < 25; ++row) {
    const uint8_t* now = f.cells.data() + row * 160;
    uint8_t* was = text_cells_.data() + row * 160;
    if (std::memcmp(now, was, 160) != 0) {
      std::memcpy(was, now, 160);
      row_changed_[row] = text_frames_;
    }
  }
  if (rows_ >= 25) {
    text_top_ = 0;
    return;
  }
  const int hidden = 25 - rows_;
  int top = text_top_;
  if (f.cursor_shown && (f.cursor_row < top || f.cursor_row >= top + rows_)) {
    top = f.cursor_row < top ? f.cursor_row : f.cursor_row - rows_ + 1;
  } else if (!f.cursor_shown) {
    // The latest change among the rows out of view pulls the view to it.
    int64_t latest = 0;
    int pull = -1;
    for (int row = 0; row < 25; ++row) {
      bool out_of_view = row < top || row >= top + rows_;
      if (out_of_view && row_changed_[row] > latest) {
        latest = row_changed_[row];
        pull = row;
      }
    }
    // Only a change newer than every row it would push out of view.
    if (pull >= 0) {
      int want = pull < top ? pull : pull - rows_ + 1;
      bool newer = true;
      for (int row = 0; row < 25; ++row) {
        bool leaves = (row >= top && row < top + rows_) && (row < want || row >= want + rows_);
        if (leaves && row_changed_[row] >= latest) newer = false;
      }
      if (newer) top = want;
    }
  }
  text_top_ = std::clamp(top, 0, hidden);
}

void TerminalScreen::DrawText(const Frame& f, std::string& out) {
  TextView(f);
  int x0, y0, w, h;
  PictureArea(f, x0, y0, w, h);
  uint8_t colours[16][3];
  Colour reduced[16];
  for (int n = 0; n < 16; ++n) {
    TextColour(f, n, colours[n]);
    reduced[n] = Reduce(colours[n][0], colours[n][1], colours[n][2]);
  }
  for (int row = 0; row < 25; ++row) {
    if (y0 + row < 0 || y0 + row >= rows_) continue;
    for (int col = 0; col < 80; ++col) {
      int i = (row * 80 + col) * 2;
      uint8_t ch = f.cells[i];
      uint8_t attr = f.cells[i + 1];
      Cell cell;
      cell.glyph = BlankGlyph(ch) ? U' ' : Cp437ToUnicode(ch);
      cell.fg = reduced[attr & 15];
      cell.bg = reduced[(attr >> 4) & 7];
      if ((attr & 0x80) && !f.blink_on) cell.glyph = U' ';
      if (cell.glyph == U' ') cell.fg = cell.bg;
      Put(x0 + col, y0 + row, cell, out);
    }
  }
  Border(x0, y0, w, h, false, out);
  Cursor(f, x0, y0, out);
}

void TerminalScreen::Cursor(const Frame& f, int x0, int y0, std::string& out) {
  bool visible = !f.graphics && f.cursor_shown;
  if (visible) {
    // The CRT controller's cursor lines: a few lines are an underline,
    // half the cell or more a block (DECSCUSR 3 blinking underline, 1
    // blinking block).
    int lines = f.cursor_end - f.cursor_start + 1;
    int shape = lines * 2 < f.char_height ? 3 : 1;
    if (shape != cursor_shape_) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\x1b[%d q", shape);
      out += buf;
      cursor_shape_ = shape;
    }
    MoveTo(x0 + f.cursor_column, y0 + f.cursor_row, out);
  }
  if (static_cast<int>(visible) != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
}

namespace {

// The frame scaled to dst_w x dst_h target pixels, each the average of the
// source area it covers, the source pixels on its edges weighted by how
// much of them it covers (in 1/dst_w and 1/dst_h parts of a source pixel).
class AreaAverage {
 public:
  AreaAverage(const Frame& f, int dst_w, int dst_h)
      : f_(f), w_(dst_w), h_(dst_h), xs_(Spans(f.width, dst_w)), ys_(Spans(f.height, dst_h)) {}
  void At(int x, int y, uint8_t rgb[3]) const {
    const Span& sy = ys_[y];
    const Span& sx = xs_[x];
    int64_t sum[3] = {0, 0, 0}, total = 0;
    for (int yy = sy.first; yy <= sy.last; ++yy) {
      int64_t wy = Weight(sy, yy, h_);
      const uint8_t* row = &f_.rgb[static_cast<size_t>(yy) * f_.width * 3];
      for (int xx = sx.first; xx <= sx.last; ++xx) {
        int64_t wgt = wy * Weight(sx, xx, w_);
        for (int c = 0; c < 3; ++c) sum[c] += wgt * row[xx * 3 + c];
        total += wgt;
      }
    }
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
  }

 private:
  struct Span {
    int first, last;            // source pixels touched
    int first_part, last_part;  // their weights; whole pixels between weigh `whole`
  };
  static std::vector<Span> Spans(int src, int dst) {
    std::vector<Span> v(dst);
    for (int i = 0; i < dst; ++i) {
      int a = i * src, b = (i + 1) * src;  // in 1/dst of a source pixel
      Span& s = v[i];
      s.first = a / dst;
      s.last = (b - 1) / dst;
      s.first_part = s.first == s.last ? b - a : (s.first + 1) * dst - a;
      s.last_part = b - s.last * dst;
    }
    return v;
  }
  static int64_t Weight(const Span& s, int i, int whole) {
    return i == s.first ? s.first_part : i == s.last ? s.last_part : whole;
  }
  const Frame& f_;
  int w_, h_;
  std::vector<Span> xs_, ys_;
};

// A sextant cell's six parts, 2 x 3, as the bits of its pattern: 1 top
// left, 2 top right, 4 middle left, 8 middle right, 16 bottom left, 32
// bottom right. The legacy computing block holds the patterns in order,
// without the four that are older characters.
char32_t SextantGlyph(int pattern) {
  switch (pattern) {
    case 0: return U' ';
    case 21: return U'\u258C';  // left half
    case 42: return U'\u2590';  // right half
    case 63: return U'\u2588';  // full block
    default: break;
  }
  return static_cast<char32_t>(0x1FB00 + pattern - 1 - (pattern > 21) - (pattern > 42));
}

// The 2 x 4 patterns older block characters draw; the octants of the
// legacy computing supplement (from U+1CD00) are all the others, in the
// order of their patterns.
struct OlderBlock {
  uint8_t parts;
  char32_t glyph;
};
constexpr OlderBlock kOlderBlocks[] = {
    {0x00, U' '},      {0x01, 0x1CEA8},   {0x02, 0x1CEAB},   {0x03, 0x1FB82},   {0x05, U'\u2598'},
    {0x0A, U'\u259D'}, {0x0F, U'\u2580'}, {0x14, 0x1FBE6},   {0x28, 0x1FBE7},   {0x3F, 0x1FB85},
    {0x40, 0x1CEA3},   {0x50, U'\u2596'}, {0x55, U'\u258C'}, {0x5A, U'\u259E'}, {0x5F, U'\u259B'},
    {0x80, 0x1CEA0},   {0xA0, U'\u2597'}, {0xA5, U'\u259A'}, {0xAA, U'\u2590'}, {0xAF, U'\u259C'},
    {0xC0, U'\u2582'}, {0xF0, U'\u2584'}, {0xF5, U'\u2599'}, {0xFA, U'\u259F'}, {0xFC, U'\u2586'},
    {0xFF, U'\u2588'}};

constexpr std::array<char32_t, 256> MakeOctantGlyphs() {
  std::array<char32_t, 256> glyphs{};
  char32_t next = 0x1CD00;
  for (int parts = 0; parts < 256; ++parts) {
    char32_t glyph = 0;
    for (const OlderBlock& older : kOlderBlocks) {
      if (older.parts == parts) glyph = older.glyph;
    }
    glyphs[parts] = glyph ? glyph : next++;
  }
  return glyphs;
}
constexpr std::array<char32_t, 256> kOctantGlyphs = MakeOctantGlyphs();

}  // namespace

int SextantPattern(char32_t glyph) {
  if (glyph == U' ') return 0;
  if (glyph == U'\u258C') return 21;
  if (glyph == U'\u2590') return 42;
  if (glyph == U'\u2588') return 63;
  if (glyph == kUpperHalf) return -1;
  if (glyph < 0x1FB00 || glyph > 0x1FB3B) return -2;
  int p = static_cast<int>(glyph - 0x1FB00) + 1;
  if (p >= 21) ++p;
  if (p >= 42) ++p;
  return p;
}

char32_t OctantGlyph(int parts) { return kOctantGlyphs[parts & 255]; }

int BlockParts(char32_t glyph, int& rows) {
  rows = 4;
  for (int parts = 0; parts < 256; ++parts) {
    if (kOctantGlyphs[parts] == glyph) return parts;
  }
  if (glyph >= 0x1FB00 && glyph <= 0x1FB3B) {
    rows = 3;
    return SextantPattern(glyph);
  }
  return -1;
}

void TerminalScreen::ChangedCells(const Frame& f, int w, int h, int down, int rows,
                                  std::vector<CellSpan>& cells) {
  // The change, pixel row by pixel row: its first and last column.
  const size_t size = static_cast<size_t>(f.width) * f.height * 3;
  const bool all = picture_rgb_.size() != size;
  std::vector<int> lo(f.height, all ? 0 : f.width), hi(f.height, all ? f.width : 0);
  if (!all) {
    const size_t line = static_cast<size_t>(f.width) * 3;
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* now = &f.rgb[y * line];
      const uint8_t* was = &picture_rgb_[y * line];
      if (std::memcmp(now, was, line) == 0) continue;
      int a = 0, b = f.width;
      while (a < b && std::memcmp(now + a * 3, was + a * 3, 3) == 0) ++a;
      while (b > a && std::memcmp(now + (b - 1) * 3, was + (b - 1) * 3, 3) == 0) --b;
      lo[y] = a;
      hi[y] = b;
    }
  }
  picture_rgb_.assign(f.rgb.begin(), f.rgb.begin() + static_cast<std::ptrdiff_t>(size));
  changed_rows_.assign(f.height, 0);
  for (int y = 0; y < f.height; ++y) changed_rows_[y] = lo[y] < hi[y];
  // Each cell row: the cells over the pixels that changed (a cell more on
  // each side, for the pixels cells share at their edges).
  cells.assign(h, CellSpan{0, 0});
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * down * f.height / rows);
    int y1 = static_cast<int>((static_cast<int64_t>(y + 1) * down * f.height + rows - 1) / rows);
    int a = f.width, b = 0;
    for (int py = std::max(0, y0 - 1); py < std::min(f.height, y1 + 1); ++py) {
      a = std::min(a, lo[py]);
      b = std::max(b, hi[py]);
    }
    if (a >= b) continue;
    cells[y].first = std::max(0, static_cast<int>(static_cast<int64_t>(a) * w / f.width) - 1);
    cells[y].end = std::min(w, static_cast<int>((static_cast<int64_t>(b) * w + f.width - 1) / f.width) + 1);
  }
}

void TerminalScreen::ReadText(const Frame& f, int w, int h, int h_px) {
  text_cells_over_.clear();
  // Text the BIOS teletype put in mode 13h is legible as it is only while
  // a glyph's 8 pixels have 4 cells or more across.
  if (f.width != 320 || f.height != 200 || w * 8 >= f.width * 4) {
    text_glyphs_.clear();
    return;
  }
  // The ROM's 8 x 8 glyphs of letters, digits and punctuation by their
  // dots (those with a few dots: a shape that can hardly be anything else;
  // not the block and line glyphs, which pictures are full of).
  static const std::unordered_map<uint64_t, uint8_t> glyphs = [] {
    std::unordered_map<uint64_t, uint8_t> map;
    for (int ch = 0xA8; ch >= 0x21; --ch) {
      if (ch == 0x7F) continue;
      uint64_t dots = 0;
      for (int r = 0; r < 8; ++r) dots |= static_cast<uint64_t>(kRomFont8[ch * 8 + r]) << (8 * r);
      int n = std::popcount(dots);
      if (n >= 4 && n < 64) map[dots] = static_cast<uint8_t>(ch);
    }
    return map;
  }();
  const bool all = text_glyphs_.size() != 40 * 25;
  if (all) text_glyphs_.assign(40 * 25, TextGlyph{});
  // The teletype's grid of 40 x 25 cells of 8 x 8 pixels: a cell that is
  // exactly a glyph in one colour on one other is that character. Only
  // rows that changed are looked at again.
  for (int gy = 0; gy < 25; ++gy) {
    bool changed = all;
    for (int r = 0; r < 8 && !changed; ++r) changed = changed_rows_[gy * 8 + r] != 0;
    if (!changed) continue;
    for (int gx = 0; gx < 40; ++gx) {
      TextGlyph& t = text_glyphs_[gy * 40 + gx];
      t = TextGlyph{};
      const uint8_t* at = f.screen.data() + gy * 8 * 320 + gx * 8;
      // Two colours, a (the first dot's) and b; the dots not in a, as the
      // font holds them (bit 7 the leftmost dot of a row).
      uint8_t a = at[0], b = a;
      uint64_t font_dots = 0;
      bool two = true;
      for (int r = 0; r < 8 && two; ++r) {
        for (int c = 0; c < 8 && two; ++c) {
          uint8_t v = at[r * 320 + c];
          if (v == a) continue;
          if (b == a) b = v;
          two = v == b;
          font_dots |= uint64_t{0x80u >> c} << (8 * r);
        }
      }
      if (!two || b == a) continue;
      auto found = glyphs.find(font_dots);
      if (found != glyphs.end()) {
        t = TextGlyph{found->second, b, a};
      } else if ((found = glyphs.find(~font_dots)) != glyphs.end()) {
        t = TextGlyph{found->second, a, b};
      }
    }
    // Text is a few characters in a row: a lone match is the picture's.
    int found_in_row = 0;
    for (int gx = 0; gx < 40; ++gx) found_in_row += text_glyphs_[gy * 40 + gx].ch != 0;
    if (found_in_row < 3) {
      for (int gx = 0; gx < 40; ++gx) text_glyphs_[gy * 40 + gx] = TextGlyph{};
    }
  }
  // A cell of one colour beside text on that colour is a space of it (the
  // gaps between words), both ways along the row.
  for (int gy = 0; gy < 25; ++gy) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 40; ++i) {
        int gx = pass == 0 ? i : 39 - i, from = pass == 0 ? gx - 1 : gx + 1;
        if (from < 0 || from > 39) continue;
        TextGlyph& t = text_glyphs_[gy * 40 + gx];
        const TextGlyph& beside = text_glyphs_[gy * 40 + from];
        if (t.ch || !beside.ch) continue;
        const uint8_t* at = f.screen.data() + gy * 8 * 320 + gx * 8;
        bool one = at[0] == beside.paper;
        for (int p = 0; p < 64 && one; ++p) one = at[p / 8 * 320 + p % 8] == at[0];
        if (one) t = TextGlyph{' ', beside.paper, beside.paper};
      }
    }
  }
  // The cells over a recognised glyph: the one at its middle shows the
  // character, the others its background.
  text_cells_over_.assign(static_cast<size_t>(w) * h, Cell{});
  for (int gy = 0; gy < 25; ++gy) {
    for (int gx = 0; gx < 40; ++gx) {
      const TextGlyph& t = text_glyphs_[gy * 40 + gx];
      if (!t.ch) continue;
      // Its colours as the DAC shows them: a dot of each.
      auto colour = [&](uint8_t index) {
        const uint8_t* at = f.screen.data() + gy * 8 * 320 + gx * 8;
        for (int i = 0; i < 64; ++i) {
          if (at[i / 8 * 320 + i % 8] == index) {
            const uint8_t* rgb = &f.rgb[((gy * 8 + i / 8) * 320 + gx * 8 + i % 8) * 3];
            return Reduce(rgb[0], rgb[1], rgb[2]);
          }
        }
        return Colour{0};
      };
      const Colour ink = colour(t.ink), paper = colour(t.paper);
      const int mid_x = (gx * 8 + 4) * w / 320, mid_y = (gy * 8 + 4) * h_px / 200 / 2;
      for (int y = (gy * 8) * h_px / 400; y <= (gy * 8 + 7) * h_px / 400 && y < h; ++y) {
        for (int x = gx * 8 * w / 320; x <= (gx * 8 + 7) * w / 320 && x < w; ++x) {
          // Only cells whose middle lies on the glyph.
          int px = (2 * x + 1) * 320 / (2 * w), py = (2 * y + 1) * 100 / h_px;
          if (px < gx * 8 || px >= gx * 8 + 8 || py < gy * 8 || py >= gy * 8 + 8) {
            if (x != mid_x || y != mid_y) continue;
          }
          Cell& cell = text_cells_over_[static_cast<size_t>(y) * w + x];
          cell.bg = paper;
          cell.fg = paper;
          cell.glyph = U' ';
          if (x == mid_x && y == mid_y) {
            cell.glyph = Cp437ToUnicode(t.ch);
            cell.fg = ink;
          }
        }
      }
    }
  }
}

// A cell that shows text read from the picture, if any.
const TerminalScreen::Cell* TerminalScreen::TextOver(int x, int y, int w) const {
  if (text_cells_over_.empty()) return nullptr;
  const Cell& cell = text_cells_over_[static_cast<size_t>(y) * w + x];
  return cell.glyph ? &cell : nullptr;
}

void TerminalScreen::DrawGraphics(const Frame& f, const Layout& l, std::string& out) {
  const int w = l.width, h = l.height;
  const int h_px = PixelRows(f, BlockScale(f, columns_, l.hint ? rows_ - 1 : rows_));
  // At full size a cell is two pixels, which the half block shows exactly:
  // finer cells have nothing more to show.
  const bool full_size = w == f.width && h_px == f.height;
  if ((pictures_ == Pictures::kSextants || pictures_ == Pictures::kOctants) && !full_size) {
    DrawBlockCells(f, l, h_px, out);
  } else {
    std::vector<CellSpan> changed;
    ChangedCells(f, w, h, 2, h_px, changed);
    ReadText(f, w, h, h_px);
    const AreaAverage area(f, w, h_px);
    for (int y = 0; y < h; ++y) {
      for (int x = changed[y].first; x < changed[y].end; ++x) {
        if (const Cell* text = TextOver(x, y, w)) {
          Put(l.x0 + x, l.y0 + y, *text, out);
          continue;
        }
        uint8_t top[3], bottom[3] = {0, 0, 0};
        area.At(x, 2 * y, top);
        if (2 * y + 1 < h_px) area.At(x, 2 * y + 1, bottom);
        Cell cell;
        cell.fg = Reduce(top[0], top[1], top[2]);
        cell.bg = Reduce(bottom[0], bottom[1], bottom[2]);
        cell.glyph = kUpperHalf;
        if (cell.fg == cell.bg) cell.glyph = U' ';
        PutBlock(l.x0 + x, l.y0 + y, cell, out);
      }
    }
  }
  Border(l.x0, l.y0, w, h, l.hint, out);
  Cursor(f, l.x0, l.y0, out);
}

// Each cell seen as 2 x 6 samples of the picture (2 x 12 for octants): it
// is drawn as the block glyph, of those on the two grids the mode has (2 x
// 2 and 2 x 3 for sextants, 2 x 3 and 2 x 4 for octants), with the two
// colours that are its parts' averages, whose squared error over the
// samples is least.
void TerminalScreen::DrawBlockCells(const Frame& f, const Layout& l, int h_px, std::string& out) {
  const bool octants = pictures_ == Pictures::kOctants;
  const int down = octants ? 12 : 6;         // sample rows a cell
  const int grids[2] = {octants ? 3 : 2, octants ? 4 : 3};  // part rows of each grid
  const int w = l.width, h = l.height;
  const int rows = down / 2 * h_px;
  std::vector<CellSpan> changed;
  ChangedCells(f, w, h, down, rows, changed);
  ReadText(f, w, h, h_px);
  const AreaAverage area(f, 2 * w, rows);
  // 1 / n for the sizes of the two sets.
  double inverse[25] = {0};
  for (int n = 1; n <= 24; ++n) inverse[n] = 1.0 / n;
  for (int y = 0; y < h; ++y) {
    for (int x = changed[y].first; x < changed[y].end; ++x) {
      if (const Cell* text = TextOver(x, y, w)) {
        Put(l.x0 + x, l.y0 + y, *text, out);
        continue;
      }
      // The samples' sums by row and column, and the sum of their squares
      // (the same whatever the glyph).
      int64_t line[12][2][3] = {};
      int64_t total[3] = {0, 0, 0};
      for (int sy = 0; sy < down; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          uint8_t rgb[3] = {0, 0, 0};
          if (down * y + sy < rows) area.At(2 * x + sx, down * y + sy, rgb);
          for (int c = 0; c < 3; ++c) {
            line[sy][sx][c] = rgb[c];
            total[c] += rgb[c];
          }
        }
      }
      const int n = 2 * down;
      bool flat = true;
      for (int sy = 0; sy < down && flat; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          for (int c = 0; c < 3; ++c) flat = flat && line[sy][sx][c] == line[0][0][c];
        }
      }
      if (flat) {
        // One colour: nothing to choose.
        Cell cell;
        cell.glyph = U' ';
        cell.bg = cell.fg = Reduce(static_cast<uint8_t>(line[0][0][0]),
                                   static_cast<uint8_t>(line[0][0][1]),
                                   static_cast<uint8_t>(line[0][0][2]));
        PutBlock(l.x0 + x, l.y0 + y, cell, out);
        continue;
      }
      // The least error is where the squares of the two sets' sums, each
      // over its size, add up to the most.
      double best = -1;
      int best_grid = 0, best_parts = 0;
      int64_t best_lit[3] = {0, 0, 0};
      int best_lit_n = 0;
      for (int part_rows : grids) {
        const int per_part = down / part_rows;
        int64_t part[8][3];
        for (int p = 0; p < 2 * part_rows; ++p) {
          for (int c = 0; c < 3; ++c) {
            part[p][c] = 0;
            for (int r = 0; r < per_part; ++r) part[p][c] += line[p / 2 * per_part + r][p % 2][c];
          }
        }
        // Patterns with the top left part clear (the others are these with
        // the colours swapped), in Gray code order: one part changes sides
        // a step.
        const int bits = 2 * part_rows - 1;
        int64_t lit[3] = {0, 0, 0};
        int parts = 0, lit_n = 0;
        for (int i = 0; i < 1 << bits; ++i) {
          if (i > 0) {
            int p = std::countr_zero(static_cast<unsigned>(i)) + 1;
            int sign = (parts >> p) & 1 ? -1 : 1;
            parts ^= 1 << p;
            lit_n += sign * per_part;
            for (int c = 0; c < 3; ++c) lit[c] += sign * part[p][c];
          }
          int64_t lit_sq = 0, dark_sq = 0;
          for (int c = 0; c < 3; ++c) {
            int64_t dark = total[c] - lit[c];
            lit_sq += lit[c] * lit[c];
            dark_sq += dark * dark;
          }
          double score = static_cast<double>(lit_sq) * inverse[lit_n] +
                         static_cast<double>(dark_sq) * inverse[n - lit_n];
          if (score > best) {
            best = score;
            best_grid = part_rows;
            best_parts = parts;
            best_lit_n = lit_n;
            for (int c = 0; c < 3; ++c) best_lit[c] = lit[c];
          }
        }
      }
      uint8_t fg[3], bg[3];
      for (int c = 0; c < 3; ++c) {
        int64_t dark = total[c] - best_lit[c];
        int dark_n = n - best_lit_n;
        bg[c] = static_cast<uint8_t>((dark + dark_n / 2) / dark_n);
        fg[c] = best_lit_n ? static_cast<uint8_t>((best_lit[c] + best_lit_n / 2) / best_lit_n) : bg[c];
      }
      Cell cell;
      if (best_grid == 3) {
        cell.glyph = SextantGlyph(best_parts);
      } else if (best_grid == 4) {
        cell.glyph = OctantGlyph(best_parts);
      } else {
        // 2 x 2: each quadrant is a pair of rows of the 2 x 4 grid.
        int parts8 = 0;
        for (int p = 0; p < 4; ++p) {
          if ((best_parts >> p) & 1) parts8 |= 5 << (p / 2 * 4 + p % 2);
        }
        cell.glyph = OctantGlyph(parts8);
      }
      cell.fg = Reduce(fg[0], fg[1], fg[2]);
      cell.bg = Reduce(bg[0], bg[1], bg[2]);
      if (cell.glyph == kLowerHalf) {
        // As the upper half with the colours swapped, as half blocks are
        // drawn.
        cell.glyph = kUpperHalf;
        std::swap(cell.fg, cell.bg);
      }
      if (cell.glyph == U' ') cell.fg = cell.bg;
      if (cell.fg == cell.bg) {
        cell.glyph = U' ';
        cell.fg = cell.bg;
      }
      PutBlock(l.x0 + x, l.y0 + y, cell, out);
    }
  }
}

void TerminalScreen::DrawPicture(const Frame& f, const Layout& l, std::string& out) {
  const size_t size = static_cast<size_t>(f.width) * f.height * 3;
  int x_lo = 0, x_hi = f.width, y_lo = 0, y_hi = f.height;  // the change, in mode 13h pixels
  const bool first = picture_rgb_.size() != size;
  if (!first) {
    // Only the rows and columns that changed.
    y_lo = f.height;
    y_hi = 0;
    x_lo = f.width;
    x_hi = 0;
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* now = &f.rgb[static_cast<size_t>(y) * f.width * 3];
      const uint8_t* was = &picture_rgb_[static_cast<size_t>(y) * f.width * 3];
      if (std::memcmp(now, was, static_cast<size_t>(f.width) * 3) == 0) continue;
      y_lo = std::min(y_lo, y);
      y_hi = y + 1;
      int a = 0, b = f.width;
      while (a < b && std::memcmp(now + a * 3, was + a * 3, 3) == 0) ++a;
      while (b > a && std::memcmp(now + (b - 1) * 3, was + (b - 1) * 3, 3) == 0) --b;
      x_lo = std::min(x_lo, a);
      x_hi = std::max(x_hi, b);
    }
    if (y_lo >= y_hi) {
      Cursor(f, l.x0, l.y0, out);
      return;
    }
  } else {
    // A new picture: its cells and the border in black first (the
    // picture's last cells are partly uncovered).
    Border(0, 0, 0, 0, false, out);
    if (pictures_ == Pictures::kSixel) out += "\x1b[?1;3;256S";  // 256 colour registers
  }
  picture_rgb_.assign(f.rgb.begin(), f.rgb.begin() + static_cast<std::ptrdiff_t>(size));
  Cursor(f, l.x0, l.y0, out);
  if (pictures_ == Pictures::kKitty && kitty_edits_ && !first && kitty_id_ != 0) {
    EncodeKittyEdit(f.rgb.data(), f.width, x_lo, y_lo, x_hi - x_lo, y_hi - y_lo, kitty_id_, out);
  } else if (pictures_ == Pictures::kKitty) {
    // A new image each time, placed over the last before that is deleted,
    // so the picture never goes away in between.
    int id = kitty_id_ == 1 ? 2 : 1;
    MoveTo(l.x0, l.y0, out);
    EncodeKitty(f.rgb.data(), f.width, f.height, l.width, l.height, id, out);
    if (!first) {
      char del[48];
      std::snprintf(del, sizeof del, "\x1b_Ga=d,d=I,i=%d,q=2\x1b\\", kitty_id_);
      out += del;
    }
    kitty_id_ = id;
  } else {
    // Sixel: the cells the change touches, as one image at the first.
    int cw = cell_w_ > 0 ? cell_w_ : kGuessCellWidth;
    int ch = cell_h_ > 0 ? cell_h_ : kGuessCellHeight;
    const int k = l.scale;
    int cx0 = x_lo * k / cw, cx1 = (x_hi * k + cw - 1) / cw;
    int cy0 = y_lo * k / ch, cy1 = (y_hi * k + ch - 1) / ch;
    int px0 = cx0 * cw, px1 = std::min(f.width * k, cx1 * cw);
    int py0 = cy0 * ch, py1 = std::min(f.height * k, cy1 * ch);
    IndexedImage image;
    IndexColours(f.rgb.data(), f.width, f.height, image);
    MoveTo(l.x0 + cx0, l.y0 + cy0, out);
    EncodeSixel(image, k, px0, py0, px1 - px0, py1 - py0, out);
  }
  // Where a terminal leaves its cursor after a picture differs.
  at_x_ = at_y_ = -1;
}

void TerminalScreen::PrintBack(const Frame& f, ColourDepth depth, std::string& out) {
  int last_col[25];
  int last_row = TextExtent(f, last_col);
  uint8_t colours[16][3];
  for (int n = 0; n < 16; ++n) TextColour(f, n, colours[n]);
  for (int row = 0; row <= last_row; ++row) {
    std::string sgr_now;
    for (int col = 0; col <= last_col[row]; ++col) {
      int i = (row * 80 + col) * 2;
      uint8_t ch = f.cells[i], attr = f.cells[i + 1];
      const uint8_t* fg = colours[attr & 15];
      const uint8_t* bg = colours[(attr >> 4) & 7];
      // Both colours of every cell, black included: the screen reads as it
      // did whatever the terminal's own colours are (a light theme).
      std::string sgr = "\x1b[";
      AppendSgr(sgr, ReduceTo(depth, fg[0], fg[1], fg[2]), depth, false);
      sgr += ';';
      AppendSgr(sgr, ReduceTo(depth, bg[0], bg[1], bg[2]), depth, true);
      sgr += 'm';
      if (sgr != sgr_now) {
        out += sgr;
        sgr_now = sgr;
      }
      AppendUtf8(out, BlankGlyph(ch) ? U' ' : Cp437ToUnicode(ch));
    }
    out += sgr_now.empty() ? "\r\n" : "\x1b[0m\r\n";
  }
}

}  // namespace pc::host
