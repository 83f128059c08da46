// ANSI text screens (.ans) as the scene's editors save them, and the SAUCE
// record behind a file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/artfile/artfile.h"

namespace art {
namespace {

constexpr size_t kSauceBytes = 128;
constexpr int kMaxRows = 2000;  // a long scroller; more is not a screen

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

std::string Field(const Bytes& b, size_t at, size_t size) {
  std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The cursor and the colours of an ANSI.SYS-like terminal, drawing into
// rows of cells that grow downwards as it goes.
struct Terminal {
  int width = 80;
  int x = 0, y = 0, saved_x = 0, saved_y = 0;
  int fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false;
  int rows_drawn = 0;  // rows up to the last one a character was put on
  bool ice = false;    // ESC [ ? 33 h seen (and not undone)
  Bytes cells;

  uint8_t Attribute() const {
    int f = fg, b = bg;
    if (reverse) std::swap(f, b);
    return static_cast<uint8_t>((blink ? 0x80 : 0) | b << 4 | (bold ? 8 : 0) | f);
  }
  bool Reach(int row, std::string& error) {
    if (row >= kMaxRows) return Fail(error, "the drawing goes past row " + std::to_string(kMaxRows));
    while (static_cast<int>(cells.size()) < (row + 1) * width * 2) {
      cells.push_back(' ');
      cells.push_back(0x07);
    }
    return true;
  }
  // ANSI.SYS wraps as soon as the last column is written, so an editor
  // leaves out the line end after a full row.
  bool Put(uint8_t ch, std::string& error) {
    if (!Reach(y, error)) return false;
    uint8_t* cell = &cells[(static_cast<size_t>(y) * width + x) * 2];
    cell[0] = ch;
    cell[1] = Attribute();
    rows_drawn = std::max(rows_drawn, y + 1);
    if (++x == width) {
      x = 0;
      ++y;
    }
    return true;
  }
  void Sgr(const std::vector<int>& params) {
    for (int p : params) {
      if (p == 0) {
        fg = 7;
        bg = 0;
        bold = blink = reverse = false;
      } else if (p == 1) {
        bold = true;
      } else if (p == 2 || p == 22) {
        bold = false;
      } else if (p == 5 || p == 6) {
        blink = true;
      } else if (p == 25) {
        blink = false;
      } else if (p == 7) {
        reverse = true;
      } else if (p == 27) {
        reverse = false;
      } else if (p >= 30 && p <= 37) {
        fg = kAnsiToPc[p - 30];
      } else if (p == 39) {
        fg = 7;
      } else if (p >= 40 && p <= 47) {
        bg = kAnsiToPc[p - 40];
      } else if (p == 49) {
        bg = 0;
      } else if (p >= 90 && p <= 97) {
        fg = kAnsiToPc[p - 90];
        bold = true;
      } else if (p >= 100 && p <= 107) {
        bg = kAnsiToPc[p - 100];
        blink = true;  // a bright background is bit 7
      }
    }
  }
  // ANSI numbers its colours red first (1 red, 4 blue), the PC blue first.
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
};

}  // namespace

bool ReadSauce(const Bytes& file, Sauce& sauce, size_t& content) {
  content = file.size();
  const auto mark = std::find(file.begin(), file.end(), 0x1A);
  if (mark != file.end()) content = static_cast<size_t>(mark - file.begin());
  if (file.size() < kSauceBytes || std::memcmp(&file[file.size() - kSauceBytes], "SAUCE", 5) != 0) return false;
  const size_t at = file.size() - kSauceBytes;
  sauce = Sauce{};
  sauce.title = Field(file, at + 7, 35);
  sauce.author = Field(file, at + 42, 20);
  sauce.group = Field(file, at + 62, 20);
  sauce.date = Field(file, at + 82, 8);
  const size_t size =
      file[at + 90] | file[at + 91] << 8 | file[at + 92] << 16 | static_cast<size_t>(file[at + 93]) << 24;
  sauce.data_type = file[at + 94];
  sauce.file_type = file[at + 95];
  sauce.tinfo1 = static_cast<uint16_t>(file[at + 96] | file[at + 97] << 8);
  sauce.tinfo2 = static_cast<uint16_t>(file[at + 98] | file[at + 99] << 8);
  sauce.tflags = file[at + 105];
  sauce.font_name = Field(file, at + 106, 22);
  // The record's size field counts what comes before the end mark; an
  // editor that leaves it 0, or gets it wrong, is not believed past the
  // mark, nor past the record or the comment block ("COMNT" and 64 bytes a
  // line) that stands before it, should the mark be missing.
  if (size > 0 && size < content) content = size;
  content = std::min(content, at);
  const size_t comments = file[at + 104];
  const size_t block = 5 + 64 * comments;
  if (comments > 0 && at >= block && std::memcmp(&file[at - block], "COMNT", 5) == 0) {
    content = std::min(content, at - block);
  }
  return true;
}

bool ParseAnsi(const Bytes& file, TextScreen& screen, Sauce& sauce, std::string& error) {
  size_t content = 0;
  const bool has_sauce = ReadSauce(file, sauce, content);
  if (!has_sauce) sauce = Sauce{};
  // SAUCE type 1 (character), file type 1 (ANSi): TInfo1 is the width,
  // TInfo2 the rows, TFlags bit 0 the iCE colours.
  const bool ansi_record = has_sauce && sauce.data_type == 1 && sauce.file_type == 1;
  const int width = ansi_record && sauce.tinfo1 > 0 ? sauce.tinfo1 : 80;
  if (width > 1000) return Fail(error, "a width of " + std::to_string(width) + " columns is not a text screen");
  Terminal t;
  t.width = width;
  for (size_t i = 0; i < content; ++i) {
    const uint8_t ch = file[i];
    if (ch == '\r') {
      t.x = 0;
    } else if (ch == '\n') {
      t.x = 0;
      ++t.y;
    } else if (ch == '\t') {
      t.x = std::min(width - 1, (t.x / 8 + 1) * 8);
    } else if (ch == 0x1B && i + 1 < content && file[i + 1] == '[') {
      // ESC [ parameters final: the parameters are numbers between ';'.
      size_t j = i + 2;
      bool private_mode = j < content && (file[j] == '?' || file[j] == '=');
      if (private_mode) ++j;
      std::vector<int> params;
      int value = -1;
      while (j < content && ((file[j] >= '0' && file[j] <= '9') || file[j] == ';')) {
        if (file[j] == ';') {
          params.push_back(value);
          value = -1;
        } else {
          value = std::min(9999, std::max(value, 0) * 10 + (file[j] - '0'));
        }
        ++j;
      }
      params.push_back(value);
      if (j >= content) return Fail(error, "an escape sequence is cut off at the end");
      const uint8_t final = file[j];
      i = j;
      if (private_mode) {
        // ESC [ ? 33 h: bit 7 a bright background (iCE colours) from here
        // on, as some terminals and editors take it; the other modes do not
        // draw.
        if (params[0] == 33 && (final == 'h' || final == 'l')) t.ice = final == 'h';
        continue;
      }
      auto arg = [&](size_t k, int fallback) { return k < params.size() && params[k] > 0 ? params[k] : fallback; };
      switch (final) {
        case 'm':
          for (int& p : params) p = std::max(p, 0);
          t.Sgr(params);
          break;
        case 'H':
        case 'f':
          t.y = std::min(arg(0, 1), kMaxRows) - 1;
          t.x = std::min(arg(1, 1), width) - 1;
          break;
        case 'A': t.y = std::max(0, t.y - arg(0, 1)); break;
        case 'B': t.y = std::min(kMaxRows - 1, t.y + arg(0, 1)); break;
        case 'C': t.x = std::min(width - 1, t.x + arg(0, 1)); break;
        case 'D': t.x = std::max(0, t.x - arg(0, 1)); break;
        case 's':
          t.saved_x = t.x;
          t.saved_y = t.y;
          break;
        case 'u':
          t.x = t.saved_x;
          t.y = t.saved_y;
          break;
        case 'J':
          if (params[0] == 2) {
            t.cells.clear();
            t.rows_drawn = 0;
            t.x = t.y = 0;
          }
          break;
        case 'K':  // to the end of the line
          if (params[0] <= 0) {
            if (!t.Reach(t.y, error)) return false;
            for (int x = t.x; x < width; ++x) {
              t.cells[(static_cast<size_t>(t.y) * width + x) * 2] = ' ';
              t.cells[(static_cast<size_t>(t.y) * width + x) * 2 + 1] = 0x07;
            }
          }
          break;
        case 't':
          return Fail(error, "24-bit colours (ESC [ ... t) have no place in a VGA text screen: "
                             "save it with the 16 colours");
        default: break;  // nothing that draws
      }
    } else if (!t.Put(ch, error)) {
      return false;
    }
  }
  screen = TextScreen{};
  screen.width = width;
  // The rows the record says it has, if it says more than were drawn on.
  screen.height = std::max(t.rows_drawn, ansi_record ? std::min<int>(sauce.tinfo2, kMaxRows) : 0);
  if (screen.height == 0) return Fail(error, "nothing is drawn");
  if (!t.Reach(screen.height - 1, error)) return false;
  t.cells.resize(static_cast<size_t>(screen.height) * width * 2);
  screen.cells = std::move(t.cells);
  screen.non_blink = (ansi_record && (sauce.tflags & 1)) || t.ice;
  return true;
}

}  // namespace art
