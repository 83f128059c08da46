// appgen_art OUTPUT.cpp RESOURCE_DIR
//
// Builds appgen's resources from the art in RESOURCE_DIR and writes each as
// a C++ array definition:
//   intro.png, picture_*.png, label_*.png, face.png, anvil.png
//             indexed PNG pictures; each may use only its own block of
//             palette entries, and that block of its PNG palette is what
//             goes into the program's palette (the entries no picture owns
//             stay black)
//   font8x8.f08    the 8 x 8 font, a raw font file
//   end_screen.xb  the end screen, an XBin of 80 x 19 cells
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appgen/res/sprite_file.h"
#include "tools/artfile/artfile.h"
#include "tools/byte_array.h"
#include "tools/usage.h"

namespace {

using art::Bytes;

using Palette = std::vector<uint8_t>;  // 768 bytes, 6-bit

// One picture and the palette entries it owns.
struct Source {
  const char* file;
  int width, height;
  int first, last;       // the block of palette entries it may use
  bool transparent;      // index 0 allowed as well: the menu's see-through
  Palette* palette;      // where its block goes
  Bytes pixels;
};

std::string error;

bool Fail(const std::string& message) {
  error = message;
  return false;
}

bool Load(const std::string& dir, Source& s) {
  const std::string path = dir + "/" + s.file;
  art::Picture picture;
  if (!art::ReadPng(path, picture, error)) return false;
  if (picture.width != s.width || picture.height != s.height) {
    return Fail(path + ": must be " + std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels");
  }
  // A paint program may save only the palette entries up to the last it
  // uses: the pixels must stay inside the block and inside the palette, and
  // the block's entries the file does not have are black.
  const int entries = static_cast<int>(picture.palette.size());
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const int v = picture.pixels[i];
    const std::string where = path + ": pixel (" + std::to_string(i % s.width) + ", " +
                              std::to_string(i / s.width) + ") has colour " + std::to_string(v);
    if ((v < s.first || v > s.last) && !(s.transparent && v == 0)) {
      return Fail(where + ", outside the picture's palette entries " + std::to_string(s.first) + "-" +
                  std::to_string(s.last));
    }
    if (v >= entries) return Fail(where + ", past the end of its palette (" + std::to_string(entries) + " entries)");
  }
  for (int e = s.first; e <= s.last; ++e) {
    for (int c = 0; c < 3; ++c) (*s.palette)[3 * e + c] = e < entries ? art::DacFrom8(picture.palette[e][c]) : 0;
  }
  s.pixels = std::move(picture.pixels);
  return true;
}

bool WriteArray(FILE* out, const char* declaration, const uint8_t* data, size_t size) {
  std::fputs((krltool::ByteArray(declaration, data, size) + "\n").c_str(), out);
  return !std::ferror(out);
}

}  // namespace

constexpr const char* kUsage =
    "usage: appgen_art OUTPUT.cpp RESOURCE_DIR\n"
    "Builds appgen's pictures (indexed PNG), font (raw 8 x 8 font file) and end\n"
    "screen (XBin) from RESOURCE_DIR and writes every resource into OUTPUT.cpp\n"
    "as C++ arrays.\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  if (argc != 3) return krltool::BadUsage(kUsage);
  const std::string output = argv[1];
  const std::string dir = argv[2];

  Palette intro_palette(768, 0), menu_palette(768, 0), game_palette(768, 0);
  // The intro owns entries 0-239 (240-255 are the questionnaire's text
  // colours, set while it runs); menu picture k owns 32(k-1)..32k-1 and
  // label k the block 128 further on; the game's face 0-81, the anvil's
  // greys 128-145.
  std::vector<Source> sources = {
      {"intro.png", 360, 200, 0, 239, false, &intro_palette, {}},
      {"label_artist.png", 160, 30, 128, 159, true, &menu_palette, {}},
      {"label_coder.png", 160, 30, 160, 191, true, &menu_palette, {}},
      {"label_modder.png", 160, 30, 192, 223, true, &menu_palette, {}},
      {"label_other.png", 160, 30, 224, 255, true, &menu_palette, {}},
      {"picture_art.png", 160, 100, 0, 31, false, &menu_palette, {}},
      {"picture_coding.png", 160, 100, 32, 63, false, &menu_palette, {}},
      {"picture_modding.png", 160, 100, 64, 95, false, &menu_palette, {}},
      {"picture_other.png", 160, 100, 96, 127, false, &menu_palette, {}},
      {"face.png", 72, 100, 0, 81, false, &game_palette, {}},
      {"anvil.png", 64, 40, 128, 145, false, &game_palette, {}},
  };
  Bytes font;
  art::TextScreen end_screen;
  bool ok = true;
  for (Source& s : sources) ok = ok && Load(dir, s);
  ok = ok && art::ReadRawFont(dir + "/font8x8.f08", 8, font, error) &&
       art::ReadXBin(dir + "/end_screen.xb", end_screen, error) &&
       art::ForBlinkingMode(end_screen, dir + "/end_screen.xb", error);
  if (ok && (end_screen.width != 80 || end_screen.height != 19)) {
    ok = Fail(dir + "/end_screen.xb: must be 80 columns by 19 rows");
  }
  if (ok && (!end_screen.font.empty() ||
             (end_screen.has_palette && end_screen.palette != art::DefaultTextPalette()))) {
    ok = Fail(dir + "/end_screen.xb: the end screen shows in the ROM font and the standard VGA colours; "
                    "save it without a font and with those colours");
  }
  if (!ok) {
    std::fprintf(stderr, "appgen_art: %s\n", error.c_str());
    return 1;
  }

  Bytes labels, pictures;
  for (int k = 1; k <= 4; ++k) appgen::AppendSpriteFile(labels, 160, 30, sources[k].pixels.data());
  labels.insert(labels.end(), menu_palette.begin(), menu_palette.end());
  for (int k = 5; k <= 8; ++k) appgen::AppendSpriteFile(pictures, 160, 100, sources[k].pixels.data());
  // The program draws its glyphs one byte a dot: 1 ink, 0 background.
  Bytes font_dots(16384);
  for (size_t i = 0; i < font_dots.size(); ++i) font_dots[i] = font[i / 8] >> (7 - i % 8) & 1;
  const uint8_t* intro = sources[0].pixels.data();

  // Written under a temporary name and renamed, so that a failed run never
  // leaves a half-written source behind.
  const std::string temporary = output + ".part";
  FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "appgen_art: cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "// Generated by tools/appgen_art. Do not edit.\n#include \"appgen/res/resources.h\"\n\nnamespace appgen {\n\n");
  ok = WriteArray(out, "uint8_t IntroPalette[768]", intro_palette.data(), 768) &&
       WriteArray(out, "const uint8_t IntroPictureTop[360 * 100]", intro, 36000) &&
       WriteArray(out, "const uint8_t IntroPictureBottom[360 * 100]", intro + 36000, 36000) &&
       WriteArray(out, "const uint8_t MenuLabels[4 * 4825 + 768]", labels.data(), labels.size()) &&
       WriteArray(out, "const uint8_t MenuPictures[4 * 16025]", pictures.data(), pictures.size()) &&
       WriteArray(out, "const uint8_t GamePalette[768]", game_palette.data(), 768) &&
       WriteArray(out, "const uint8_t FaceSprite[72 * 100]", sources[9].pixels.data(), 7200) &&
       WriteArray(out, "const uint8_t AnvilSprite[64 * 40]", sources[10].pixels.data(), 2560) &&
       WriteArray(out, "const uint8_t Font8x8[16384]", font_dots.data(), font_dots.size()) &&
       WriteArray(out, "const uint8_t EndScreenImage[3040]", end_screen.cells.data(), end_screen.cells.size());
  std::fprintf(out, "}  // namespace appgen\n");
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "appgen_art: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
