// krlinfo_res ART_DIR OUT.cpp
//
// Builds the text-screen images of krlinfo from their art: NAME.xb in
// ART_DIR, an XBin of 80 columns, its cells taken as they stand (rows of
// 160 bytes, character then attribute, the text buffer's own layout). The
// info screen's layout, on which the program's effects rely, is checked,
// and a broken one stops the build.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "krlinfo/resources.h"
#include "tools/artfile/artfile.h"
#include "tools/byte_array.h"
#include "tools/usage.h"

namespace {

constexpr int kColumns = 80;

struct Image {
  const char* name;   // the array's name in the program
  const char* file;   // the art's base name
  int rows;
  std::vector<uint8_t> cells;
};

std::string error_text;

bool Fail(const std::string& message) {
  error_text = message;
  return false;
}

bool LoadImage(const std::string& dir, Image& image) {
  const std::string path = dir + "/" + image.file + ".xb";
  art::TextScreen screen;
  if (!art::ReadXBin(path, screen, error_text) || !art::ForBlinkingMode(screen, path, error_text)) return false;
  if (screen.width != kColumns || screen.height != image.rows) {
    return Fail(path + ": must be 80 columns by " + std::to_string(image.rows) + " rows");
  }
  // The program shows its screens with the ROM font and the colours of the
  // mode set; a font or palette of the file's own would never be seen.
  if (!screen.font.empty()) return Fail(path + ": the screen uses the ROM font; save it without a font");
  if (screen.has_palette && screen.palette != art::DefaultTextPalette()) {
    return Fail(path + ": the program shows it in the standard VGA colours; its palette must be those");
  }
  image.cells = screen.cells;
  return true;
}

// The info screen's layout facts: the frame lines in rows 1 and 16, a blank
// first column beside the logo, the blank text rows 17-24 and the credits.
bool CheckInfoLayout(const Image& image) {
  auto ch = [&](int x, int y) { return image.cells[((y - 1) * kColumns + x - 1) * 2]; };
  auto attr = [&](int x, int y) { return image.cells[((y - 1) * kColumns + x - 1) * 2 + 1]; };
  auto at = [](int x, int y) { return " (column " + std::to_string(x) + ", row " + std::to_string(y) + ")"; };
  for (int y : {1, 16}) {
    if (ch(1, y) != ' ' || ch(80, y) != ' ') return Fail("info: frame row must have blank ends" + at(1, y));
    for (int x = 2; x <= 79; ++x) {
      if (ch(x, y) != krlinfo::FrameLine[x - 2] || attr(x, y) != 0x0F) {
        return Fail("info: frame line broken" + at(x, y));
      }
    }
  }
  for (int y = 2; y <= 15; ++y) {
    if (ch(1, y) != ' ') return Fail("info: column 1 beside the logo must be blank" + at(1, y));
  }
  for (int y = 17; y <= 24; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (ch(x, y) != ' ' || attr(x, y) != 0x07) return Fail("info: text rows must be blank, colour 7" + at(x, y));
    }
  }
  const std::string tag = "KRL97.";
  for (int x = 1; x <= 80; ++x) {
    if (attr(x, 25) != 0x08) return Fail("info: credits must be dark grey (8)" + at(x, 25));
    if (x <= static_cast<int>(tag.size()) && ch(x, 25) != static_cast<uint8_t>(tag[x - 1])) {
      return Fail("info: credits must begin with " + tag);
    }
  }
  return true;
}

void WriteArray(std::ostringstream& out, const Image& image) {
  out << krltool::ByteArray("const uint8_t " + std::string(image.name) + "[" +
                                std::to_string(image.cells.size()) + "]",
                            image.cells.data(), image.cells.size())
      << "\n";
}

}  // namespace

constexpr const char* kUsage =
    "usage: krlinfo_res ART_DIR OUT.cpp\n"
    "Builds krlinfo's text-screen images from the XBin files NAME.xb in ART_DIR,\n"
    "checks the info screen's layout and writes the images into OUT.cpp.\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  if (argc != 3) return krltool::BadUsage(kUsage);
  Image info{"InfoScreenImage", "info_screen", krlinfo::kInfoScreenRows, {}};
  Image closing{"ClosingScreenImage", "closing_screen", krlinfo::kClosingScreenRows, {}};
  if (!LoadImage(argv[1], info) || !CheckInfoLayout(info) || !LoadImage(argv[1], closing)) {
    std::fprintf(stderr, "krlinfo_res: %s\n", error_text.c_str());
    return 1;
  }
  std::ostringstream out;
  out << "// Made by krlinfo_res from krlinfo/art; do not edit.\n"
      << "#include \"krlinfo/resources.h\"\n\nnamespace krlinfo {\n\n";
  WriteArray(out, info);
  WriteArray(out, closing);
  out << "}  // namespace krlinfo\n";
  errno = 0;
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  file.close();
  if (!file.good()) {
    std::fprintf(stderr, "krlinfo_res: cannot write %s: %s\n", argv[2],
                 std::strerror(errno ? errno : EIO));
    return 1;
  }
  return 0;
}
