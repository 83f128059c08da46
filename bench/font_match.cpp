// How a program's own 8 x 8 font reads against the VGA ROM's 8 x 8 glyphs,
// as a terminal that recognises text by its dots would see it: for each
// printable glyph, the nearest ROM glyph (placed at the best of the
// offsets up to two dots across and one down, as a reader looking at every
// pixel offset finds it), by the dots that differ and by a distance that
// forgives a stroke a dot off (each dot's distance to the nearest dot of
// the other, up to 3); whether it is the right character and by how much
// it beats the runner-up.
// Usage: bench_font_match [FONT.f08] (256 glyphs of 8 bytes; appgen's own
// font by default).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/bios/rom_font.h"

namespace {

// A glyph on a field with two dots of margin across and one down.
constexpr int kMx = 2, kMy = 1, kW = 8 + 2 * kMx, kH = 8 + 2 * kMy;
using Field = std::array<uint8_t, kW * kH>;

Field Place(const uint8_t* rows, int dx, int dy) {
  Field f{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (rows[y] & (0x80 >> x)) f[(y + kMy + dy) * kW + x + kMx + dx] = 1;
    }
  }
  return f;
}

// Each field position's city-block distance to the nearest dot, up to 3.
std::array<int, kW * kH> Distances(const Field& f) {
  std::array<int, kW * kH> d;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int best = 3;
      for (int v = 0; v < kH; ++v) {
        for (int u = 0; u < kW; ++u) {
          if (f[v * kW + u]) best = std::min(best, std::abs(u - x) + std::abs(v - y));
        }
      }
      d[y * kW + x] = best;
    }
  }
  return d;
}

struct Match {
  int ch = 0, distance = 1 << 30;
};

// The best and the second best ROM character for glyph `ch` under a
// distance; the distance to its own character.
template <typename Distance>
int Nearest(int ch, Distance distance, Match& best, Match& second) {
  int own = 0;
  for (int c = 0x21; c < 0x7F; ++c) {
    int d = 1 << 30;
    for (int dx = -kMx; dx <= kMx; ++dx) {
      for (int dy = -kMy; dy <= kMy; ++dy) d = std::min(d, distance(c, dx, dy));
    }
    if (c == ch) own = d;
    if (d < best.distance) {
      second = best;
      best = {c, d};
    } else if (d < second.distance) {
      second = {c, d};
    }
  }
  return own;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : std::string(KRL_SOURCE_DIR) + "/appgen/res/font8x8.f08";
  std::vector<uint8_t> font(2048);
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(font.data()), 2048)) {
    std::printf("cannot read 2048 bytes of %s\n", path.c_str());
    return 1;
  }
  std::printf("%s against the ROM's 8 x 8 glyphs\n", path.c_str());
  std::printf("  glyph  differs  | dots: nearest (d) runner-up (d) | forgiving: nearest (d) runner-up (d)\n");
  int differ = 0, differ_placed = 0, right[2] = {0, 0}, clear[2] = {0, 0};
  for (int ch = 0x21; ch < 0x7F; ++ch) {
    const uint8_t* own = &font[ch * 8];
    differ += !std::equal(own, own + 8, pc::kRomFont8 + ch * 8);
    const Field mine = Place(own, 0, 0);
    const auto mine_d = Distances(mine);
    Match best[2], second[2];
    differ_placed += Nearest(ch, [&](int c, int dx, int dy) {
      Field rom = Place(pc::kRomFont8 + c * 8, dx, dy);
      int n = 0;
      for (int i = 0; i < kW * kH; ++i) n += rom[i] != mine[i];
      return n;
    }, best[0], second[0]) != 0;
    Nearest(ch, [&](int c, int dx, int dy) {
      Field rom = Place(pc::kRomFont8 + c * 8, dx, dy);
      const auto rom_d = Distances(rom);
      int n = 0;
      for (int i = 0; i < kW * kH; ++i) n += mine[i] * rom_d[i] + rom[i] * mine_d[i];
      return n;
    }, best[1], second[1]);
    std::printf("  %c      %-5s   ", ch,
                std::equal(own, own + 8, pc::kRomFont8 + ch * 8) ? "" : "yes");
    for (int k = 0; k < 2; ++k) {
      bool ok = best[k].ch == ch;
      // Clearly: a runner-up at least a third further off, and 2 more.
      bool clearly = ok && second[k].distance * 3 >= best[k].distance * 4 &&
                     second[k].distance >= best[k].distance + 2;
      right[k] += ok;
      clear[k] += clearly;
      std::printf("| %c (%2d) %c (%2d) %-7s ", best[k].ch, best[k].distance, second[k].ch,
                  second[k].distance, ok ? (clearly ? "" : "unclear") : "WRONG");
    }
    std::printf("\n");
  }
  std::printf("%d of 94 glyphs differ from the ROM's in place, %d at every offset; the nearest is "
              "right: by dots %d (clearly %d), forgiving %d (clearly %d)\n",
              differ, differ_placed, right[0], clear[0], right[1], clear[1]);
  return 0;
}
