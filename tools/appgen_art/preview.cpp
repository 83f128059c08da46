// appgen_art_preview OUTDIR
//
// Renders appgen's embedded pictures through their palettes into PNG files,
// as the program shows them: the intro screen, the role menu at rest (all
// lit, and with tile 1 selected), the game's sprites, the font and the end
// screen in text mode.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appgen/res/resources.h"

namespace {

struct Picture {
  int width, height;
  std::vector<uint8_t> rgb;
  Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
  void Set(int x, int y, const uint8_t* dac) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(dac[c] * 255 / 63);
  }
};

void PutChunk(FILE* f, const char* type, const std::vector<uint8_t>& data) {
  uint8_t length[4] = {static_cast<uint8_t>(data.size() >> 24), static_cast<uint8_t>(data.size() >> 16),
                       static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  std::fwrite(length, 1, 4, f);
  std::fwrite(type, 1, 4, f);
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  uint8_t c[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                  static_cast<uint8_t>(crc)};
  std::fwrite(c, 1, 4, f);
}

// Writes the picture magnified sx times across and sy times down.
bool WritePng(const std::string& path, const Picture& pic, int sx, int sy) {
  int w = pic.width * sx, h = pic.height * sy;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(h) * (w * 3 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &pic.rgb[(static_cast<size_t>(y / sy) * pic.width + x / sx) * 3];
      raw.insert(raw.end(), p, p + 3);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  packed.resize(packed_size);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::fwrite(kSignature, 1, 8, f);
  std::vector<uint8_t> header = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                                 static_cast<uint8_t>(w >> 8),  static_cast<uint8_t>(w),
                                 static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                                 static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h),
                                 8, 2, 0, 0, 0};
  PutChunk(f, "IHDR", header);
  PutChunk(f, "IDAT", packed);
  PutChunk(f, "IEND", {});
  bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

void Blit(Picture& pic, int x0, int y0, int w, int h, const uint8_t* pixels, const uint8_t* palette,
          bool transparent) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t i = pixels[y * w + x];
      if (transparent && i == 0) continue;
      pic.Set(x0 + x, y0 + y, palette + 3 * i);
    }
  }
}

void DrawGlyphText(Picture& pic, int x0, int y0, const char* text, int scale, const uint8_t* palette,
                   int colour, bool gradient) {
  for (int i = 0; text[i]; ++i) {
    const uint8_t* glyph = appgen::Font8x8 + 64 * static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r) {
      for (int j = 0; j < 8; ++j) {
        if (!glyph[r * 8 + j]) continue;
        int c = gradient ? (colour + r + j) & 0xFF : colour;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            pic.Set(x0 + scale * (8 * i + j) + dx, y0 + scale * r + dy, palette + 3 * c);
          }
        }
      }
    }
  }
}

// The sixteen text colours of the default text-mode palette.
void TextColour(int c, uint8_t out[3]) {
  static const uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::memcpy(out, kEga[c & 15], 3);
}

}  // namespace

constexpr const char* kUsage =
    "usage: appgen_art_preview OUTDIR\n"
    "Renders appgen's embedded pictures as the program shows them into PNG files\n"
    "in OUTDIR, and names each file it writes.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  auto save = [&](const char* name, const Picture& pic, int sx, int sy) {
    std::string path = dir + "/" + name;
    errno = 0;
    if (!WritePng(path, pic, sx, sy)) {
      std::fprintf(stderr, "appgen_art_preview: cannot write %s: %s\n", path.c_str(),
                   errno ? std::strerror(errno) : "compression failed");
      ok = false;
    } else {
      std::printf("%s\n", path.c_str());
    }
  };

  // The whole 360 x 200 intro picture, and the screen's 320-pixel window
  // with a question drawn over it in the text colours.
  {
    Picture whole(360, 200);
    Blit(whole, 0, 0, 360, 100, appgen::IntroPictureTop, appgen::IntroPalette, false);
    Blit(whole, 0, 100, 360, 100, appgen::IntroPictureBottom, appgen::IntroPalette, false);
    save("intro_whole.png", whole, 2, 2);
    Picture screen(320, 200);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t* src = y < 100 ? appgen::IntroPictureTop + y * 360 : appgen::IntroPictureBottom + (y - 100) * 360;
        screen.Set(x, y, appgen::IntroPalette + 3 * src[20 + x]);
      }
    }
    save("intro_screen.png", screen, 2, 2);
    uint8_t palette[768];
    std::memcpy(palette, appgen::IntroPalette, 768);
    for (int k = 0; k < 16; ++k) {  // a window of the questionnaire's colour wheel
      int i = 40 + k;
      palette[(240 + k) * 3] = 0;
      palette[(240 + k) * 3 + 1] = static_cast<uint8_t>(i);
      palette[(240 + k) * 3 + 2] = static_cast<uint8_t>(63 - i);
    }
    DrawGlyphText(screen, 1, 1, "General Questions", 1, palette, 240, true);
    DrawGlyphText(screen, 1, 8, "alias         : sysop", 1, palette, 240, true);
    DrawGlyphText(screen, 1, 16, "real name     :", 1, palette, 240, true);
    DrawGlyphText(screen, 40, 120, "Zoom", 6, palette, 240, true);
    save("intro_questionnaire.png", screen, 2, 2);
  }

  // The role menu: four tiles with their labels, fully lit, then as the
  // menu shows it with tile 1 selected (the rest at a quarter).
  {
    const uint8_t* full = appgen::MenuPalette;
    uint8_t lit1[768];
    for (int e = 0; e < 256; ++e) {
      bool keep = e % 128 < 32;
      for (int c = 0; c < 3; ++c) lit1[e * 3 + c] = keep ? full[e * 3 + c] : full[e * 3 + c] / 4;
    }
    for (int variant = 0; variant < 2; ++variant) {
      Picture menu(320, 200);
      const uint8_t* palette = variant == 0 ? full : lit1;
      for (int k = 0; k < 4; ++k) {
        int x = (k % 2) * 160, y = (k / 2) * 100;
        Blit(menu, x, y, 160, 100, appgen::MenuPictures + k * 16025 + 25, palette, false);
        Blit(menu, x, y, 160, 30, appgen::MenuLabels + k * 4825 + 25, palette, true);
      }
      save(variant == 0 ? "menu_lit.png" : "menu_tile1.png", menu, 2, 2);
    }
  }

  // The game: the portrait, squashed portraits and the anvil on black.
  {
    Picture game(320, 120);
    Blit(game, 8, 10, 72, 100, appgen::FaceSprite, appgen::GamePalette, true);
    for (int step = 0; step < 2; ++step) {
      int d = step == 0 ? 40 : 80;  // rows squeezed into 100 - d
      for (int k = 0; k < 100; ++k) {
        int y = d + (100 - d) * k / 100;
        for (int x = 0; x < 72; ++x) game.Set(90 + step * 80 + x, 10 + y, appgen::GamePalette + 3 * appgen::FaceSprite[k * 72 + x]);
      }
    }
    Blit(game, 250, 60, 64, 40, appgen::AnvilSprite, appgen::GamePalette, true);
    save("game.png", game, 3, 3);
  }

  // The font: all 256 glyphs in a 16 x 16 grid, white on dark blue cells.
  {
    Picture font(16 * 10, 16 * 10);
    const uint8_t ink[3] = {63, 63, 63}, cell[3] = {0, 0, 20};
    for (int ch = 0; ch < 256; ++ch) {
      int x0 = (ch % 16) * 10 + 1, y0 = (ch / 16) * 10 + 1;
      for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 8; ++j) font.Set(x0 + j, y0 + r, appgen::Font8x8[ch * 64 + r * 8 + j] ? ink : cell);
      }
    }
    save("font.png", font, 4, 4);

    // Frames of every line-drawing kind, to see that neighbouring cells join.
    static const char* const kFrames[] = {
        "\xC9\xCD\xCB\xCD\xBB \xDA\xC4\xC2\xC4\xBF \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7",
        "\xBA \xBA \xBA \xB3 \xB3 \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
        "\xCC\xCD\xCE\xCD\xB9 \xC3\xC4\xC5\xC4\xB4 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6",
        "\xBA \xBA \xBA \xB3 \xB3 \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
        "\xC8\xCD\xCA\xCD\xBC \xC0\xC4\xC1\xC4\xD9 \xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD",
        "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB\xDC\xDC\xDF\xDF\xDD\xDE \xF4 Krellwright 1997",
        "\xFE The quick brown fox \xF5 jumps over the lazy dog.",
    };
    Picture frames(8 * 48, 8 * 7);
    const uint8_t paper[3] = {0, 0, 0};
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; kFrames[row][col]; ++col) {
        uint8_t ch = static_cast<uint8_t>(kFrames[row][col]);
        for (int r = 0; r < 8; ++r) {
          for (int j = 0; j < 8; ++j) frames.Set(col * 8 + j, row * 8 + r, appgen::Font8x8[ch * 64 + r * 8 + j] ? ink : paper);
        }
      }
    }
    save("font_frames.png", frames, 3, 3);
  }

  // The end screen as text mode shows it: 8 x 16 cells, each glyph row
  // doubled, in the default text colours.
  {
    Picture text(640, 19 * 16);
    for (int row = 0; row < 19; ++row) {
      for (int col = 0; col < 80; ++col) {
        uint8_t ch = appgen::EndScreenImage[(row * 80 + col) * 2];
        uint8_t attr = appgen::EndScreenImage[(row * 80 + col) * 2 + 1];
        uint8_t fg[3], bg[3];
        TextColour(attr & 15, fg);
        TextColour((attr >> 4) & 7, bg);
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 8; ++x) text.Set(col * 8 + x, row * 16 + y, appgen::Font8x8[ch * 64 + (y / 2) * 8 + x] ? fg : bg);
        }
      }
    }
    save("endscreen.png", text, 1, 1);
  }
  return ok ? 0 : 1;
}
