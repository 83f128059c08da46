// krlinfo_res ART_DIR OUT.cpp
//
// Builds the text-screen images of krlinfo from their art. Each image is two
// files in ART_DIR, one line a screen row:
//   NAME.art  the characters, UTF-8, with the code page 437 glyphs as
//             Unicode (box drawing, blocks, shades); a short line is filled
//             with blanks
//   NAME.col  the colours: one hex digit a cell, the foreground colour on
//             black; a blank or a short line means light grey (7)
// and comes out as rows of 160 bytes, character then attribute, the text
// buffer's own layout. The info screen's layout, on which the program's
// effects rely, is checked, and a broken one stops the build.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "krlinfo/resources.h"
#include "pc/cp437.h"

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

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path + ": " + std::strerror(errno));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

// UTF-8 to code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return false;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    out.push_back(cp);
    i += 1 + extra;
  }
  return true;
}

bool LoadImage(const std::string& dir, Image& image) {
  std::vector<std::string> art, col;
  std::string base = dir + "/" + image.file;
  if (!ReadLines(base + ".art", art) || !ReadLines(base + ".col", col)) return false;
  if (static_cast<int>(art.size()) != image.rows || static_cast<int>(col.size()) != image.rows) {
    return Fail(base + ": art and colours must have " + std::to_string(image.rows) + " lines each");
  }
  image.cells.assign(static_cast<size_t>(image.rows) * kColumns * 2, 0);
  for (int row = 0; row < image.rows; ++row) {
    std::vector<char32_t> glyphs;
    std::string where = base + " row " + std::to_string(row + 1);
    if (!DecodeUtf8(art[row], glyphs)) return Fail(where + ": not UTF-8");
    if (glyphs.size() > kColumns || col[row].size() > kColumns) {
      return Fail(where + ": more than 80 columns");
    }
    for (int x = 0; x < kColumns; ++x) {
      char32_t g = x < static_cast<int>(glyphs.size()) ? glyphs[x] : U' ';
      uint8_t byte = 0;
      if (!pc::UnicodeToCp437(g, byte)) {
        return Fail(where + " column " + std::to_string(x + 1) + ": no code page 437 glyph");
      }
      char c = x < static_cast<int>(col[row].size()) ? col[row][x] : ' ';
      int colour;
      if (c == ' ') {
        colour = 7;
      } else if (c >= '0' && c <= '9') {
        colour = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        colour = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        colour = c - 'a' + 10;
      } else {
        return Fail(where + " column " + std::to_string(x + 1) + ": colour is not a hex digit");
      }
      size_t at = (static_cast<size_t>(row) * kColumns + x) * 2;
      image.cells[at] = byte;
      image.cells[at + 1] = static_cast<uint8_t>(colour);
    }
  }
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
  out << "const uint8_t " << image.name << "[" << image.cells.size() << "] = {";
  for (size_t i = 0; i < image.cells.size(); ++i) {
    out << (i % 16 == 0 ? "\n   " : "") << " 0x" << "0123456789ABCDEF"[image.cells[i] >> 4]
        << "0123456789ABCDEF"[image.cells[i] & 15] << ",";
  }
  out << "\n};\n\n";
}

}  // namespace

constexpr const char* kUsage =
    "usage: krlinfo_res ART_DIR OUT.cpp\n"
    "Builds krlinfo's text-screen images from NAME.art and NAME.col in ART_DIR,\n"
    "checks the info screen's layout and writes the images into OUT.cpp.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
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
