// artview OUTDIR FILE...
//
// Writes a PNG for review of each art file into OUTDIR, named after its
// program and file (reqgen/art/menu_screen.xb -> reqgen_menu_screen.png):
//   .xb          the text screen as the VGA shows it: 9-dot cells (codes
//                C0h-DFh repeat their 8th dot column), the file's font or
//                the ROM font, the file's palette or the standard colours
//   .png         the picture through its palette, doubled as mode 13h is
//                on a 640 x 400 screen
//   .f16 / .f08  a sheet of the 256 glyphs, 16 a row, doubled, on a grid
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "pc/bios/rom_font.h"
#include "pc/machine/machine.h"
#include "tools/artfile/artfile.h"
#include "tools/usage.h"

namespace {

using art::Bytes;

bool TextScreenPng(const std::string& in, const std::string& out, std::string& error) {
  art::TextScreen s;
  if (!art::ReadXBin(in, s, error)) return false;
  const int gh = s.font_height;
  const Bytes font = s.font.empty() ? Bytes(pc::kRomFont, pc::kRomFont + 4096) : s.font;
  if (s.font.empty() && gh != 16) {
    error = in + ": the ROM font has 16 rows a glyph";
    return false;
  }
  const art::TextPalette pal = s.has_palette ? s.palette : art::DefaultTextPalette();
  const int w = s.width * 9, h = s.height * gh;
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int row = 0; row < s.height; ++row) {
    for (int col = 0; col < s.width; ++col) {
      const size_t at = (static_cast<size_t>(row) * s.width + col) * 2;
      const uint8_t ch = s.cells[at], attr = s.cells[at + 1];
      const int fg = attr & 15, bg = s.non_blink ? attr >> 4 : attr >> 4 & 7;
      for (int y = 0; y < gh; ++y) {
        const uint8_t bits = font[ch * gh + y];
        for (int x = 0; x < 9; ++x) {
          const bool ink = x < 8 ? bits & (0x80 >> x) : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
          const int c = ink ? fg : bg;
          uint8_t* p = &rgb[((static_cast<size_t>(row) * gh + y) * w + col * 9 + x) * 3];
          for (int k = 0; k < 3; ++k) p[k] = art::DacTo8(pal[c * 3 + k]);
        }
      }
    }
  }
  return art::WriteRgbPng(out, w, h, rgb, error);
}

bool PicturePng(const std::string& in, const std::string& out, std::string& error) {
  art::Picture p;
  if (!art::ReadPng(in, p, error)) return false;
  const int w = p.width * 2, h = p.height * 2;
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = p.pixels[static_cast<size_t>(y / 2) * p.width + x / 2];
      const art::Rgb c = v < p.palette.size() ? p.palette[v] : art::Rgb{};
      std::memcpy(&rgb[(static_cast<size_t>(y) * w + x) * 3], c.data(), 3);
    }
  }
  return art::WriteRgbPng(out, w, h, rgb, error);
}

bool FontSheetPng(const std::string& in, int gh, const std::string& out, std::string& error) {
  Bytes font;
  if (!art::ReadRawFont(in, gh, font, error)) return false;
  // Each glyph doubled in a cell of 18 x (2 gh + 2) with a grey grid line.
  const int cw = 18, ch = 2 * gh + 2, w = 16 * cw + 1, h = 16 * ch + 1;
  Bytes rgb(static_cast<size_t>(w) * h * 3, 0x50);
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < 2 * gh + 1; ++y) {
      for (int x = 0; x < 17; ++x) {
        const bool ink = y < 2 * gh && x < 16 && font[g * gh + y / 2] & (0x80 >> (x / 2));
        std::memset(&rgb[((static_cast<size_t>(g / 16) * ch + 1 + y) * w + (g % 16) * cw + 1 + x) * 3],
                    ink ? 0xFF : 0x00, 3);
      }
    }
  }
  return art::WriteRgbPng(out, w, h, rgb, error);
}

}  // namespace

constexpr const char* kUsage =
    "usage: artview OUTDIR FILE...\n"
    "Writes a PNG of each art file (.xb text screen, .png picture, .f16/.f08 font)\n"
    "into OUTDIR, for review.\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  if (argc < 3) return krltool::BadUsage(kUsage);
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    const fs::path in = argv[i];
    fs::path program = in.parent_path();
    if (program.filename() == "art" || program.filename() == "res") program = program.parent_path();
    const std::string ext = in.extension().string();
    const std::string out = (dir / (program.filename().string() + "_" + in.stem().string() + ".png")).string();
    std::string error;
    bool ok;
    if (ext == ".xb") {
      ok = TextScreenPng(in.string(), out, error);
    } else if (ext == ".png") {
      ok = PicturePng(in.string(), out, error);
    } else if (ext == ".f16" || ext == ".f08") {
      ok = FontSheetPng(in.string(), ext == ".f16" ? 16 : 8, out, error);
    } else {
      ok = false;
      error = in.string() + ": not an art file this tool knows";
    }
    if (!ok) {
      std::fprintf(stderr, "artview: %s\n", error.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
