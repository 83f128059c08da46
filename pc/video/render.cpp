// The renderer every host shows. Text mode: 720 x 400, 80 x 25 cells of
// 9 x 16 dots; the ninth dot column is the background, except for the line
// drawing codes C0h-DFh, which repeat their eighth. Attribute bit 7 blinks
// the foreground (every 32 frames), the cursor blinks every 16 frames on the
// CRT controller's scan lines. Mode 13h: 320 x 200, each pixel row shown on
// two scan lines. Both go through the DAC, with the changes made during the
// frame applied from the scan line where they happened.
#include "pc/video/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pc/video/cp437.h"

namespace pc {

namespace {

// Pixel writers: 8-bit R, G, B bytes, or one packed 32-bit word.
struct Rgb24 {
  static constexpr int kBytes = 3;
  static void Put(uint8_t* at, uint32_t c) {
    at[0] = static_cast<uint8_t>(c >> 16);
    at[1] = static_cast<uint8_t>(c >> 8);
    at[2] = static_cast<uint8_t>(c);
  }
};
struct Word32 {
  static constexpr int kBytes = 4;
  static void Put(uint8_t* at, uint32_t c) { std::memcpy(at, &c, 4); }
};

constexpr PixelFormat32 kRgbPacked{16, 8, 0, 0};

// The DAC scan line by scan line: the palette at the top of the frame, then
// each change from the line it took effect on, as packed pixels.
class RasterPalette {
 public:
  RasterPalette(const Frame& f, const PixelFormat32& format)
      : dac_(f.top_dac), changes_(f.changes), mask_(f.pel_mask), format_(format) {
    Pack();
  }
  const uint32_t* At(int line) {
    bool changed = false;
    while (next_ < changes_.size() && changes_[next_].line <= line) {
      const DacChange& c = changes_[next_++];
      dac_[c.index * 3] = c.r;
      dac_[c.index * 3 + 1] = c.g;
      dac_[c.index * 3 + 2] = c.b;
      changed = true;
    }
    if (changed) Pack();
    return pal_;
  }

 private:
  void Pack() {
    for (int i = 0; i < 256; ++i) {
      int n = i & mask_;
      pal_[i] = format_.opaque | static_cast<uint32_t>(Dac8(dac_[n * 3])) << format_.red_shift |
                static_cast<uint32_t>(Dac8(dac_[n * 3 + 1])) << format_.green_shift |
                static_cast<uint32_t>(Dac8(dac_[n * 3 + 2])) << format_.blue_shift;
    }
  }
  std::array<uint8_t, 768> dac_;
  const std::vector<DacChange>& changes_;
  size_t next_ = 0;
  uint8_t mask_;
  PixelFormat32 format_;
  uint32_t pal_[256];
};

// Output rows of a picture drawn `scale` times its size, from picture
// column x0 up to x1: each picture row is drawn once, widened, and copied
// into the scale - 1 rows below it.
template <typename Px>
struct Rows {
  uint8_t* pixels;
  int pitch;
  int scale;
  int x0, x1;
  // Where picture column x0 of row y starts.
  uint8_t* Row(int y) const {
    return pixels + static_cast<size_t>(y) * scale * pitch +
           static_cast<size_t>(x0) * scale * Px::kBytes;
  }
  void Put(uint8_t*& at, uint32_t c) const {
    for (int i = 0; i < scale; ++i, at += Px::kBytes) Px::Put(at, c);
  }
  void Repeat(int y) const {
    const uint8_t* first = Row(y);
    const size_t bytes = static_cast<size_t>(x1 - x0) * scale * Px::kBytes;
    for (int i = 1; i < scale; ++i) std::memcpy(Row(y) + i * pitch, first, bytes);
  }
};

// For each eight dots of a glyph row, a word of ones for each dot that is
// set, leftmost first.
constexpr auto kDotMasks = [] {
  std::array<std::array<uint32_t, 8>, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int b = 0; b < 8; ++b) masks[bits][b] = (bits >> (7 - b)) & 1 ? ~0u : 0u;
  }
  return masks;
}();

template <typename Px>
void DrawText(const Frame& f, RasterPalette& raster, const Rows<Px>& out, int y0, int y1) {
  const uint8_t* text = f.screen.data();
  const int h = f.char_height;
  const int cursor_cell = f.cursor_row * 80 + f.cursor_column;
  const bool cursor_visible = f.cursor_shown && f.cursor_on;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* pal = raster.At(y);
    int row = y / h;
    int gl = y % h;
    uint8_t* o = out.Row(y);
    if (row >= 25) {
      // Rows below the 25th (short fonts leave some) show the background.
      for (int x = out.x0; x < out.x1; ++x) out.Put(o, pal[kTextColourDac[0]]);
      out.Repeat(y);
      continue;
    }
    for (int col = out.x0 / 9; col < out.x1 / 9; ++col) {
      int cell = row * 80 + col;
      uint8_t ch = text[cell * 2];
      uint8_t attr = text[cell * 2 + 1];
      uint8_t bits = f.font[ch * 16 + gl];
      if ((attr & 0x80) && !f.blink_on) bits = 0;
      // The ninth dot: the background, but the line drawing codes repeat
      // their eighth so boxes join up.
      bool ninth = (ch >= 0xC0 && ch <= 0xDF) ? (bits & 1) : false;
      if (cursor_visible && cell == cursor_cell && gl >= f.cursor_start && gl <= f.cursor_end) {
        bits = 0xFF;
        ninth = true;
      }
      const uint32_t fc = pal[kTextColourDac[attr & 0x0F]];
      const uint32_t bc = pal[kTextColourDac[(attr >> 4) & 0x07]];
      if (Px::kBytes == 4 && out.scale == 1) {
        // The window's own size: the nine dots as words, each the
        // background with the foreground's difference where its bit is set.
        const uint32_t diff = fc ^ bc;
        const uint32_t* mask = kDotMasks[bits].data();
        uint32_t dots[8];
        for (int b = 0; b < 8; ++b) dots[b] = bc ^ (diff & mask[b]);
        std::memcpy(o, dots, sizeof(dots));
        Word32::Put(o + 32, ninth ? fc : bc);
        o += 36;
        continue;
      }
      for (int b = 0; b < 8; ++b) out.Put(o, (bits & (0x80 >> b)) ? fc : bc);
      out.Put(o, ninth ? fc : bc);
    }
    out.Repeat(y);
  }
}

template <typename Px>
void DrawGraphics(const Frame& f, RasterPalette& raster, const Rows<Px>& out, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    // Each pixel row is scanned out twice; the picture shows the first.
    const uint32_t* pal = raster.At(2 * y);
    raster.At(2 * y + 1);
    uint8_t* o = out.Row(y);
    const uint8_t* src = f.screen.data() + y * 320;
    if (out.scale == 1) {
      for (int x = out.x0; x < out.x1; ++x, o += Px::kBytes) Px::Put(o, pal[src[x]]);
    } else if (Px::kBytes == 4 && out.scale == 2) {
      // The window's usual size: each pixel as two words on two rows (the
      // span in whole pairs).
      auto* top = reinterpret_cast<uint32_t*>(o);
      auto* below = reinterpret_cast<uint32_t*>(o + out.pitch);
      for (int x = out.x0; x < out.x1; x += 2) {
        // Two pixels as four words, on both rows.
        uint32_t c0 = pal[src[x]], c1 = pal[src[x + 1]];
        uint32_t words[4] = {c0, c0, c1, c1};
        std::memcpy(top + 2 * (x - out.x0), words, sizeof(words));
        std::memcpy(below + 2 * (x - out.x0), words, sizeof(words));
      }
      continue;
    } else {
      for (int x = out.x0; x < out.x1; ++x) out.Put(o, pal[src[x]]);
    }
    out.Repeat(y);
  }
}

template <typename Px>
void Draw(const Frame& f, uint8_t* pixels, int pitch, const PixelFormat32& format, int scale,
          int y0, int y1, int x0 = 0, int x1 = -1) {
  RasterPalette raster(f, format);
  y1 = y1 < 0 ? f.height : std::min(y1, f.height);
  y0 = std::max(0, y0);
  x1 = x1 < 0 ? f.width : std::min(x1, f.width);
  x0 = std::clamp(x0, 0, x1);
  // Text in whole cells; mode 13h at twice its size in whole pixel pairs.
  if (!f.graphics) {
    x0 = x0 / 9 * 9;
    x1 = (x1 + 8) / 9 * 9;
  } else if (scale == 2) {
    x0 &= ~1;
    x1 = (x1 + 1) & ~1;
  }
  Rows<Px> out{pixels, pitch, scale, x0, x1};
  // Picture rows from `blank` on are black (mode 13h rows are two lines).
  int blank = f.blank_from < 0 ? f.height : (f.graphics ? (f.blank_from + 1) / 2 : f.blank_from);
  blank = std::clamp(blank, y0, y1);
  if (f.graphics) {
    DrawGraphics(f, raster, out, y0, blank);
  } else {
    DrawText(f, raster, out, y0, blank);
  }
  for (int y = blank; y < y1; ++y) {
    uint8_t* o = out.Row(y);
    for (int x = x0; x < x1; ++x) out.Put(o, format.opaque);
    out.Repeat(y);
  }
}

}  // namespace

void DrawFrame(const Frame& f, void* pixels, int pitch, const PixelFormat32& format, int scale,
               int first_row, int end_row, int first_col, int end_col) {
  Draw<Word32>(f, static_cast<uint8_t*>(pixels), pitch, format, std::max(1, scale), first_row,
               end_row, first_col, end_col);
}

namespace {

// The first and one past the last byte in which two rows differ (n and 0
// when they are the same), found eight bytes at a time.
void DifferingBytes(const uint8_t* a, const uint8_t* b, int n, int& first, int& end) {
  first = n;
  end = 0;
  // Most rows are the same: the library's compare says so fastest.
  if (std::memcmp(a, b, static_cast<size_t>(n)) == 0) return;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      first = i + (std::endian::native == std::endian::little ? std::countr_zero(x ^ y)
                                                              : std::countl_zero(x ^ y)) / 8;
      break;
    }
  }
  if (first == n) {
    while (a[i] == b[i]) ++i;  // (the compare above found a difference)
    first = i;
  }
  int j = n;
  for (; j - 8 >= first; j -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + j - 8, 8);
    std::memcpy(&y, b + j - 8, 8);
    if (x != y) {
      end = j - (std::endian::native == std::endian::little ? std::countl_zero(x ^ y)
                                                            : std::countr_zero(x ^ y)) / 8;
      return;
    }
  }
  for (; j > first; --j) {
    if (a[j - 1] != b[j - 1]) break;
  }
  end = j;
}

// The first i in [from, to) for which `shows_anew(i)` holds (to: none), and
// one past the last (from: none); eight at a step without a branch each.
template <typename Pred>
int FirstWhere(int from, int to, Pred shows_anew) {
  int i = from;
  for (; i + 8 <= to; i += 8) {
    if (shows_anew(i) | shows_anew(i + 1) | shows_anew(i + 2) | shows_anew(i + 3) |
        shows_anew(i + 4) | shows_anew(i + 5) | shows_anew(i + 6) | shows_anew(i + 7)) {
      break;
    }
  }
  for (; i < to; ++i) {
    if (shows_anew(i)) return i;
  }
  return to;
}
template <typename Pred>
int EndWhere(int from, int to, Pred shows_anew) {
  int z = to;
  for (; z - 8 >= from; z -= 8) {
    if (shows_anew(z - 1) | shows_anew(z - 2) | shows_anew(z - 3) | shows_anew(z - 4) |
        shows_anew(z - 5) | shows_anew(z - 6) | shows_anew(z - 7) | shows_anew(z - 8)) {
      break;
    }
  }
  for (; z > from; --z) {
    if (shows_anew(z - 1)) return z;
  }
  return from;
}

// Widens [first, end) by what else shows anew in [0, n): the changed part
// of a row, its pixels or cells through a changed DAC entry included.
template <typename Pred>
void Widen(int n, int& first, int& end, Pred shows_anew) {
  first = FirstWhere(0, first, shows_anew);
  if (first < n) end = EndWhere(std::max(end, first), n, shows_anew);
}

}  // namespace

int ChangedSpans(const Frame& a, const Frame& b, std::vector<RowSpan>& changed) {
  changed.assign(static_cast<size_t>(b.height), RowSpan{0, b.width});
  // Another mode, pixel mask or palette changes made during the scan-out
  // (raster effects) other than the last frame's change it all.
  bool same_changes = a.changes.size() == b.changes.size() &&
                      std::equal(a.changes.begin(), a.changes.end(), b.changes.begin(),
                                 [](const DacChange& x, const DacChange& y) {
                                   return x.line == y.line && x.index == y.index && x.r == y.r &&
                                          x.g == y.g && x.b == y.b;
                                 });
  if (a.graphics != b.graphics || a.width != b.width || a.height != b.height ||
      a.pel_mask != b.pel_mask || a.blank_from != b.blank_from || !same_changes ||
      (!b.changes.empty() && a.top_dac != b.top_dac)) {
    return b.height;
  }
  // The DAC entries that differ, and the pixel values (mode 13h) or text
  // colours that show through them.
  bool entry[256];
  bool any_entry = false;
  for (int e = 0; e < 256; ++e) {
    entry[e] = std::memcmp(&a.top_dac[e * 3], &b.top_dac[e * 3], 3) != 0;
    any_entry |= entry[e];
  }
  int count = 0;
  if (b.graphics) {
    uint8_t value[256];
    for (int v = 0; v < 256; ++v) value[v] = any_entry && entry[v & b.pel_mask];
    for (int y = 0; y < 200; ++y) {
      const uint8_t* pa = &a.screen[y * 320];
      const uint8_t* pb = &b.screen[y * 320];
      int first, end;
      DifferingBytes(pa, pb, 320, first, end);
      // Pixels through a changed entry, left and right of those.
      if (any_entry) Widen(320, first, end, [&](int x) { return value[pb[x]]; });
      if (first >= end) first = end = 0;
      changed[static_cast<size_t>(y)] = {first, end};
      count += first < end;
    }
    return count;
  }
  if (a.char_height != b.char_height || a.font != b.font) return b.height;
  bool colour[16];
  for (int c = 0; c < 16; ++c) colour[c] = entry[kTextColourDac[c] & b.pel_mask];
  const bool blink = a.blink_on != b.blink_on;
  // The changed cells of each row, [first, end).
  RowSpan cell_row[25];
  for (int r = 0; r < 25; ++r) {
    const uint8_t* ca = &a.screen[r * 160];
    const uint8_t* cb = &b.screen[r * 160];
    int first, end;
    DifferingBytes(ca, cb, 160, first, end);
    first /= 2;
    end = (end + 1) / 2;
    if (any_entry || blink) {
      // A blinking cell's glyph comes or goes with the phase.
      auto shows_anew = [&](int c) {
        uint8_t attr = cb[c * 2 + 1];
        return (any_entry && (colour[attr & 0x0F] || colour[(attr >> 4) & 0x07])) ||
               (blink && (attr & 0x80));
      };
      Widen(80, first, end, shows_anew);
    }
    cell_row[r] = first < end ? RowSpan{first, end} : RowSpan{};
  }
  // The cursor's old and new cells.
  auto cursor = [](const Frame& f) {
    return f.cursor_shown && f.cursor_on ? f.cursor_row * 80 + f.cursor_column : -1;
  };
  int ca = cursor(a), cb = cursor(b);
  bool same_shape = a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
  if (ca != cb || !same_shape) {
    for (int c : {ca, cb}) {
      if (c < 0 || c >= 2000) continue;
      RowSpan& row = cell_row[c / 80];
      int col = c % 80;
      row = row.changed() ? RowSpan{std::min(row.first, col), std::max(row.end, col + 1)}
                          : RowSpan{col, col + 1};
    }
  }
  const int h = b.char_height;
  for (int y = 0; y < b.height; ++y) {
    int r = y / h;
    // Below the 25th row (short fonts) only the background shows.
    RowSpan row = r < 25 ? RowSpan{cell_row[r].first * 9, cell_row[r].end * 9}
                         : (colour[0] ? RowSpan{0, b.width} : RowSpan{});
    changed[static_cast<size_t>(y)] = row;
    count += row.changed();
  }
  return count;
}

void ChangedRows(const Frame& a, const Frame& b, int& first, int& end) {
  thread_local std::vector<RowSpan> changed;
  ChangedSpans(a, b, changed);
  first = 0;
  while (first < b.height && !changed[static_cast<size_t>(first)].changed()) ++first;
  end = b.height;
  while (end > first && !changed[static_cast<size_t>(end - 1)].changed()) --end;
  if (first >= end) first = end = 0;
}

void DrawPicture(Frame& f) {
  f.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
  Draw<Rgb24>(f, f.rgb.data(), f.width * 3, kRgbPacked, 1, 0, -1);
}

int TextExtent(const Frame& frame, int last_col[25]) {
  int last_row = -1;
  for (int row = 0; row < 25; ++row) {
    last_col[row] = -1;
    for (int col = 0; col < 80; ++col) {
      if (!BlankGlyph(frame.cells[(row * 80 + col) * 2])) last_col[row] = col;
    }
    if (last_col[row] >= 0) last_row = row;
  }
  return last_row;
}

}  // namespace pc
