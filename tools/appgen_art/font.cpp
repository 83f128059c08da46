// The 8 x 8 font: glyphs drawn in the glyph sheet, plus the line-drawing and
// block characters B0h..DFh built by rule.
#include <array>
#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "art.h"

namespace art {
namespace {

constexpr int kFirstBuilt = 0xB0;
constexpr int kLastBuilt = 0xDF;

// Line weight of one arm of a box-drawing character.
enum class Arm { kNone, kSingle, kDouble };

struct BoxShape {
  Arm up, down, left, right;
};

constexpr Arm N = Arm::kNone, S = Arm::kSingle, D = Arm::kDouble;

// Codes B3h..DAh, in code order: up, down, left, right.
constexpr std::array<BoxShape, 0xDA - 0xB3 + 1> kBoxShapes = {{
    {S, S, N, N}, {S, S, S, N}, {S, S, D, N}, {D, D, S, N},  // B3 B4 B5 B6
    {N, D, S, N}, {N, S, D, N}, {D, D, D, N}, {D, D, N, N},  // B7 B8 B9 BA
    {N, D, D, N}, {D, N, D, N}, {D, N, S, N}, {S, N, D, N},  // BB BC BD BE
    {N, S, S, N}, {S, N, N, S}, {S, N, S, S}, {N, S, S, S},  // BF C0 C1 C2
    {S, S, N, S}, {N, N, S, S}, {S, S, S, S}, {S, S, N, D},  // C3 C4 C5 C6
    {D, D, N, S}, {D, N, N, D}, {N, D, N, D}, {D, N, D, D},  // C7 C8 C9 CA
    {N, D, D, D}, {D, D, N, D}, {N, N, D, D}, {D, D, D, D},  // CB CC CD CE
    {S, N, D, D}, {D, N, S, S}, {N, S, D, D}, {N, D, S, S},  // CF D0 D1 D2
    {D, N, N, S}, {S, N, N, D}, {N, S, N, D}, {N, D, N, S},  // D3 D4 D5 D6
    {D, D, S, S}, {S, S, D, D}, {S, N, S, N}, {N, S, N, S},  // D7 D8 D9 DA
}};

// A single line runs through row/column 3 of the cell, a double line through
// 2 and 4. Each arm is drawn from its cell edge towards the middle; where it
// stops depends on what crosses it there:
//  - it runs on to the middle when the opposite arm continues the line;
//  - a double line meeting a double line stops at the nearer line when the
//    perpendicular arm on its own side is there (the corners of a crossing);
//  - a line meeting a perpendicular line that runs through stops at the
//    nearer of the perpendicular's lines;
//  - otherwise (a corner or a tee end) it reaches the farther one.
using Glyph = std::array<uint8_t, 64>;

void DrawArm(Glyph& g, bool horizontal, bool towards_high, Arm arm, Arm other, BoxShape shape) {
  if (arm == Arm::kNone) return;
  // The perpendicular arms (low = up/left side, high = down/right side).
  Arm perp_low = horizontal ? shape.up : shape.left;
  Arm perp_high = horizontal ? shape.down : shape.right;
  Arm perp = perp_low != Arm::kNone ? perp_low : perp_high;
  bool perp_through = perp_low != Arm::kNone && perp_high != Arm::kNone;
  // Coordinates of the perpendicular's lines, nearer and farther from this
  // arm's edge.
  int near = 3, far = 3;
  if (perp == Arm::kDouble) {
    near = towards_high ? 4 : 2;
    far = towards_high ? 2 : 4;
  }
  int lines[2] = {3, 3};
  int line_count = 1;
  if (arm == Arm::kDouble) {
    lines[0] = 2;
    lines[1] = 4;
    line_count = 2;
  }
  for (int l = 0; l < line_count; ++l) {
    int at = lines[l];
    int stop;
    if (perp == Arm::kNone) {
      stop = 3;
    } else if (arm == Arm::kDouble && perp == Arm::kDouble) {
      Arm own_side = at == 2 ? perp_low : perp_high;
      if (own_side != Arm::kNone) {
        stop = near;
      } else if (other != Arm::kNone) {
        stop = 3;
      } else {
        stop = far;
      }
    } else if (other != Arm::kNone) {
      stop = 3;
    } else if (perp_through) {
      stop = near;
    } else {
      stop = far;
    }
    // Draw from the edge to the stop, inclusive.
    int from = towards_high ? 7 : 0;
    int step = towards_high ? -1 : 1;
    for (int p = from;; p += step) {
      int x = horizontal ? p : at;
      int y = horizontal ? at : p;
      g[static_cast<size_t>(y * 8 + x)] = 1;
      if (p == stop) break;
    }
  }
}

Glyph BuildBoxGlyph(BoxShape s) {
  Glyph g{};
  DrawArm(g, true, false, s.left, s.right, s);
  DrawArm(g, true, true, s.right, s.left, s);
  DrawArm(g, false, false, s.up, s.down, s);
  DrawArm(g, false, true, s.down, s.up, s);
  return g;
}

Glyph BuildBlockGlyph(int code) {
  Glyph g{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool ink = false;
      switch (code) {
        case 0xB0: ink = (x + 2 * y) % 4 == 0; break;   // light shade, one in four
        case 0xB1: ink = (x + y) % 2 == 0; break;       // medium shade, chequered
        case 0xB2: ink = (x + 2 * y) % 4 != 2; break;   // dark shade, three in four
        case 0xDB: ink = true; break;                   // full block
        case 0xDC: ink = y >= 4; break;                 // lower half
        case 0xDD: ink = x < 4; break;                  // left half
        case 0xDE: ink = x >= 4; break;                 // right half
        case 0xDF: ink = y < 4; break;                  // upper half
        default: break;
      }
      g[static_cast<size_t>(y * 8 + x)] = ink ? 1 : 0;
    }
  }
  return g;
}

}  // namespace

bool BuildFont(const std::string& sheet_path, std::vector<uint8_t>& font, std::string& error) {
  font.assign(16384, 0);
  std::array<bool, 256> defined{};
  for (int code = kFirstBuilt; code <= kLastBuilt; ++code) {
    Glyph g = code >= 0xB3 && code <= 0xDA ? BuildBoxGlyph(kBoxShapes[static_cast<size_t>(code - 0xB3)])
                                           : BuildBlockGlyph(code);
    std::copy(g.begin(), g.end(), font.begin() + code * 64);
    defined[static_cast<size_t>(code)] = true;
  }

  std::ifstream in(sheet_path);
  if (!in) {
    error = "cannot read " + sheet_path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  int line_number = 0;
  int code = -1, row = 0;
  auto fail = [&](const std::string& what) {
    error = sheet_path + ":" + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (code >= 0) {
      if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
        return fail("expected a glyph row of eight '#' or '.'");
      }
      for (int x = 0; x < 8; ++x) font[static_cast<size_t>(code * 64 + row * 8 + x)] = line[static_cast<size_t>(x)] == '#';
      if (++row == 8) code = -1;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    unsigned value = 0;
    if (line.size() < 2 || std::sscanf(line.substr(0, 2).c_str(), "%2x", &value) != 1 ||
        (line.size() > 2 && line[2] != ' ')) {
      return fail("expected a glyph header \"HH name\"");
    }
    if (defined[value]) return fail("glyph " + line.substr(0, 2) + " defined twice");
    defined[value] = true;
    code = static_cast<int>(value);
    row = 0;
  }
  if (code >= 0) return fail("glyph cut short");
  for (int c = 0; c < 256; ++c) {
    if (!defined[static_cast<size_t>(c)]) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", c);
      error = sheet_path + ": glyph " + hex + " missing";
      return false;
    }
  }
  return true;
}

}  // namespace art
