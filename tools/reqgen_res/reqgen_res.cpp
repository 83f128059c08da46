// reqgen_res: builds the request generator's resources from their drawings.
//
//   reqgen_res FONT MENU FORM LOGO OUT.cpp
//
// FONT: 256 glyphs of 8 x 16 dots. "glyph HH" starts a glyph, followed by
//   16 rows of 8 characters ('#' a dot, '.' none); "alias HH-HH HH" gives a
//   range of codes the glyphs of the range starting at the third code.
//   Lines starting with '#' before a glyph's rows are comments.
// MENU, FORM, LOGO: text-screen drawings in UTF-8 with the code page 437
//   glyphs (blocks, shades, box lines). Three sections:
//     @legend   lines "'k' HH words": colour key k stands for attribute HH
//     @text     the rows of characters, one line a row, at most 80 columns
//     @colour   the same rows in colour keys; a missing cell is the key ' '
//   Lines before @legend and inside it that start with '#' are comments;
//   @text and @colour are taken as they stand.
// MENU holds rows 1-21 of the menu screen, FORM rows 11-22 of the form
// screen, LOGO the ten lines of the request file's header logo (their colour
// rows colour the logo where the form shows it in rows 1-10; its first row
// starts one column further left there).
//
// OUT.cpp defines reqgen::ScreenFont, MenuScreenImage, FormScreenImage and
// HeaderLogo.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr int kColumns = 80;

// A broken drawing stops the build with the file and line at fault; main
// reports it.
struct BuildError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
  throw BuildError{file + ":" + std::to_string(line) + ": " + message};
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, 0, "cannot open");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---- font ---------------------------------------------------------------------

std::vector<uint8_t> ReadFont(const std::string& path) {
  const std::vector<std::string> lines = ReadLines(path);
  std::vector<uint8_t> font(4096, 0);
  std::vector<bool> drawn(256, false);
  struct Alias {
    int first, last, target, line;
  };
  std::vector<Alias> aliases;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int line_no = static_cast<int>(i + 1);
    unsigned a = 0, b = 0, c = 0;
    if (l.rfind("glyph ", 0) == 0) {
      if (std::sscanf(l.c_str(), "glyph %x", &a) != 1 || a > 255) Fail(path, line_no, "bad glyph line");
      if (drawn[a]) Fail(path, line_no, "glyph drawn twice");
      if (i + 16 >= lines.size()) Fail(path, line_no, "glyph cut short");
      for (int row = 0; row < 16; ++row) {
        const std::string& dots = lines[i + 1 + row];
        if (dots.size() != 8) Fail(path, line_no + 1 + row, "a glyph row has 8 dots");
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x) {
          if (dots[x] == '#') {
            bits |= static_cast<uint8_t>(0x80 >> x);
          } else if (dots[x] != '.') {
            Fail(path, line_no + 1 + row, "dots are '#' or '.'");
          }
        }
        font[a * 16 + row] = bits;
      }
      drawn[a] = true;
      i += 16;
    } else if (l.rfind("alias ", 0) == 0) {
      if (std::sscanf(l.c_str(), "alias %x-%x %x", &a, &b, &c) != 3 || a > b || b > 255 ||
          c + (b - a) > 255) {
        Fail(path, line_no, "bad alias line");
      }
      aliases.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), line_no});
    } else if (!l.empty() && l[0] != '#') {
      Fail(path, line_no, "expected glyph, alias or a comment");
    }
  }
  for (const Alias& al : aliases) {
    for (int code = al.first; code <= al.last; ++code) {
      const int from = al.target + code - al.first;
      if (drawn[code]) Fail(path, al.line, "alias over a drawn glyph");
      if (!drawn[from]) Fail(path, al.line, "alias of a glyph not drawn");
      std::copy(font.begin() + from * 16, font.begin() + from * 16 + 16, font.begin() + code * 16);
      drawn[code] = true;
    }
  }
  for (int code = 0; code < 256; ++code) {
    if (!drawn[code]) {
      char msg[48];
      std::snprintf(msg, sizeof msg, "glyph %02X missing", code);
      Fail(path, 0, msg);
    }
  }
  return font;
}

// ---- text-screen drawings -----------------------------------------------------

// UTF-8 to code page 437, one byte a character.
std::string ToCp437(const std::string& utf8, const std::string& path, int line_no) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = lead;
    int more = 0;
    if (lead >= 0xF0) {
      c = lead & 0x07;
      more = 3;
    } else if (lead >= 0xE0) {
      c = lead & 0x0F;
      more = 2;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F;
      more = 1;
    } else if (lead >= 0x80) {
      Fail(path, line_no, "bad UTF-8");
    }
    if (i + more >= utf8.size() && more > 0) Fail(path, line_no, "bad UTF-8");
    for (int k = 1; k <= more; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + more;
    uint8_t byte = 0;
    if (!pc::UnicodeToCp437(c, byte)) Fail(path, line_no, "a character code page 437 does not have");
    out += static_cast<char>(byte);
  }
  return out;
}

struct Drawing {
  std::vector<std::string> text;    // code page 437, one byte a cell
  std::vector<std::string> colour;  // attribute bytes, as long as the text row
};

Drawing ReadDrawing(const std::string& path, int rows) {
  const std::vector<std::string> lines = ReadLines(path);
  std::map<char, uint8_t> legend;
  enum class Section { kNone, kLegend, kText, kColour } section = Section::kNone;
  std::vector<std::pair<std::string, int>> text, colour;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int line_no = static_cast<int>(i + 1);
    if (l == "@legend") {
      section = Section::kLegend;
    } else if (l == "@text") {
      section = Section::kText;
    } else if (l == "@colour") {
      section = Section::kColour;
    } else if (section == Section::kText) {
      text.emplace_back(l, line_no);
    } else if (section == Section::kColour) {
      colour.emplace_back(l, line_no);
    } else if (l.empty() || l[0] == '#') {
      continue;
    } else if (section == Section::kLegend) {
      unsigned attr = 0;
      if (l.size() < 6 || l[0] != '\'' || l[2] != '\'' || std::sscanf(l.c_str() + 3, " %x", &attr) != 1 ||
          attr > 255) {
        Fail(path, line_no, "legend lines read 'k' HH");
      }
      legend[l[1]] = static_cast<uint8_t>(attr);
    } else {
      Fail(path, line_no, "text before @legend");
    }
  }
  // Empty lines at the end of a section are no rows.
  while (!text.empty() && text.back().first.empty() && static_cast<int>(text.size()) > rows) text.pop_back();
  while (!colour.empty() && colour.back().first.empty() && static_cast<int>(colour.size()) > rows) colour.pop_back();
  if (static_cast<int>(text.size()) != rows || static_cast<int>(colour.size()) != rows) {
    Fail(path, 0, "@text and @colour need " + std::to_string(rows) + " rows each");
  }
  if (!legend.count(' ')) Fail(path, 0, "the legend needs the key ' '");
  Drawing d;
  for (int r = 0; r < rows; ++r) {
    std::string row = ToCp437(text[r].first, path, text[r].second);
    if (row.size() > kColumns) Fail(path, text[r].second, "more than 80 columns");
    const std::string& keys = colour[r].first;
    if (keys.size() > kColumns) Fail(path, colour[r].second, "more than 80 columns");
    std::string attrs;
    for (size_t x = 0; x < kColumns; ++x) {
      const char key = x < keys.size() ? keys[x] : ' ';
      auto it = legend.find(key);
      if (it == legend.end()) Fail(path, colour[r].second, std::string("colour key '") + key + "' not in the legend");
      attrs += static_cast<char>(it->second);
    }
    d.text.push_back(row);
    d.colour.push_back(attrs);
  }
  return d;
}

// Rows of a drawing as text-buffer cells, from column `shift` + 1 of each row
// (the cells past the drawing's end are blanks in their colour).
void AppendCells(std::vector<uint8_t>& image, const std::string& text, const std::string& colour,
                 size_t shift = 0) {
  for (size_t x = 0; x < kColumns; ++x) {
    const size_t from = x + shift;
    image.push_back(from < text.size() ? static_cast<uint8_t>(text[from]) : ' ');
    image.push_back(static_cast<uint8_t>(from < colour.size() ? colour[from] : colour.back()));
  }
}

std::string Strip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ---- output -------------------------------------------------------------------

void WriteBytes(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes) {
  out << "extern const uint8_t " << name << "[" << bytes.size() << "] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    out << hex;
  }
  out << "\n};\n\n";
}

std::string CppString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", u);
      out += oct;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int Build(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: reqgen_res FONT MENU FORM LOGO OUT.cpp\n");
    return 2;
  }
  const std::vector<uint8_t> font = ReadFont(argv[1]);
  const Drawing menu = ReadDrawing(argv[2], 21);
  const Drawing form = ReadDrawing(argv[3], 12);
  const Drawing logo = ReadDrawing(argv[4], 10);

  std::vector<uint8_t> menu_image;
  for (int r = 0; r < 21; ++r) AppendCells(menu_image, menu.text[r], menu.colour[r]);
  std::vector<uint8_t> form_image;
  for (int r = 0; r < 10; ++r) AppendCells(form_image, logo.text[r], logo.colour[r], r == 0 ? 1 : 0);
  for (int r = 0; r < 12; ++r) AppendCells(form_image, form.text[r], form.colour[r]);

  std::ostringstream out;
  out << "// Generated by tools/reqgen_res from reqgen/art/; do not edit.\n"
         "#include <cstdint>\n#include <string_view>\n\nnamespace reqgen {\n\n";
  WriteBytes(out, "ScreenFont", font);
  WriteBytes(out, "MenuScreenImage", menu_image);
  WriteBytes(out, "FormScreenImage", form_image);
  out << "extern const std::string_view HeaderLogo[10] = {\n";
  for (const std::string& line : logo.text) out << "    " << CppString(Strip(line)) << ",\n";
  out << "};\n\n}  // namespace reqgen\n";

  std::ofstream file(argv[5], std::ios::binary);
  file << out.str();
  if (!file) Fail(argv[5], 0, "cannot write");
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Build(argc, argv);
  } catch (const BuildError& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return 1;
  }
}
