// appgen's end screen: 19 text rows of 80 cells (character, attribute).
//
//   rows 0..11   the short name in block characters, from the logo bitmap
//   row 13       the full name, one blank between the letters
//   rows 15..18  the credit lines
//
// Everything stands on background colour 0: the end screen runs a red raster
// bar through DAC entry 0 while it reveals the rows, and the bar shows
// wherever a cell's background is colour 0.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "art.h"

namespace art {
namespace {

constexpr int kColumns = 80;
constexpr int kLogoRows = 12;

enum Colour : uint8_t {
  kBlack = 0, kRed = 4, kLightGrey = 7, kDarkGrey = 8, kLightRed = 12, kYellow = 14, kWhite = 15
};

// Letter colour of each text row of the logo: white-hot at the top, through
// yellow and light red into red at the foot.
constexpr Colour kBands[kLogoRows] = {kWhite,    kWhite,    kYellow,   kYellow, kYellow, kLightRed,
                                      kLightRed, kLightRed, kLightRed, kRed,    kRed,    kRed};

void Put(std::vector<uint8_t>& screen, int row, int column, uint8_t ch, uint8_t attribute) {
  size_t at = static_cast<size_t>(row * kColumns + column) * 2;
  screen[at] = ch;
  screen[at + 1] = attribute;
}

void PutText(std::vector<uint8_t>& screen, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) Put(screen, row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
}

}  // namespace

const std::array<Credit, 4> kCredits = {{
    {"coding", "halcyx"},
    {"VGAs", "sablix"},
    {"ANSI", "ondrel"},
    {"Music", "kestrel"},
}};

bool BuildEndScreen(const std::string& logo_path, std::vector<uint8_t>& screen, std::string& error) {
  std::ifstream in(logo_path);
  if (!in) {
    error = "cannot read " + logo_path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> bitmap;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.find_first_not_of("#.") != std::string::npos || (!bitmap.empty() && line.size() != bitmap[0].size())) {
      error = logo_path + ": rows must be of equal length, '#' and '.' only";
      return false;
    }
    bitmap.push_back(line);
  }
  if (bitmap.size() != 2 * kLogoRows || bitmap[0].size() + 2 > kColumns) {
    error = logo_path + ": expected 24 rows of at most 78 pixels";
    return false;
  }

  screen.assign(19 * kColumns * 2, 0);
  for (int row = 0; row < 19; ++row) {
    for (int column = 0; column < kColumns; ++column) Put(screen, row, column, ' ', kLightGrey);
  }

  const int width = static_cast<int>(bitmap[0].size());
  const int left = (kColumns - width) / 2;
  auto face = [&](int y, int x) {
    x -= left;
    if (y < 0 || y >= 2 * kLogoRows || x < 0 || x >= width) return false;
    return bitmap[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
  };
  // The shadow falls two columns right and one half-row down.
  auto shadow = [&](int y, int x) { return !face(y, x) && face(y - 1, x - 2); };

  for (int row = 0; row < kLogoRows; ++row) {
    uint8_t band = kBands[row];
    for (int column = 0; column < kColumns; ++column) {
      bool top = face(2 * row, column), bottom = face(2 * row + 1, column);
      bool shade_top = shadow(2 * row, column), shade_bottom = shadow(2 * row + 1, column);
      if (top && bottom) {
        // The left edge of every stroke catches the light less: dark shade
        // of the letter colour, then solid.
        bool edge = !face(2 * row, column - 1) && !face(2 * row + 1, column - 1);
        Put(screen, row, column, edge ? 0xB2 : 0xDB, band);
      } else if (top) {
        Put(screen, row, column, 0xDF, band);
      } else if (bottom) {
        Put(screen, row, column, 0xDC, band);
      } else if (shade_top && shade_bottom) {
        Put(screen, row, column, 0xB1, kDarkGrey);
      } else if (shade_top || shade_bottom) {
        Put(screen, row, column, 0xB0, kDarkGrey);
      }
    }
  }

  // The full name, lower case, letters one column apart, fading out to the
  // ends.
  const std::string name = "krellwright";
  std::string spaced;
  for (char c : name) {
    if (!spaced.empty()) spaced += ' ';
    spaced += c;
  }
  int name_left = (kColumns - static_cast<int>(spaced.size())) / 2;
  for (size_t i = 0; i < spaced.size(); ++i) {
    size_t letter = i / 2;
    size_t from_end = std::min(letter, name.size() - 1 - letter);
    uint8_t colour = from_end == 0 ? kDarkGrey : (from_end == 1 ? kLightGrey : kWhite);
    Put(screen, 13, name_left + static_cast<int>(i), static_cast<uint8_t>(spaced[i]), colour);
  }

  // The credits: role word padded to six characters, " - ", the handle.
  constexpr int kCreditLeft = 32;
  for (size_t i = 0; i < kCredits.size(); ++i) {
    std::string role = kCredits[i].role;
    role.resize(6, ' ');
    int row = 15 + static_cast<int>(i);
    PutText(screen, row, kCreditLeft, role, kLightRed);
    PutText(screen, row, kCreditLeft + 6, " - ", kDarkGrey);
    PutText(screen, row, kCreditLeft + 9, kCredits[i].handle, kWhite);
  }
  return true;
}

}  // namespace art
