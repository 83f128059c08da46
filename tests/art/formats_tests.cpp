// The art file formats: XBin with SAUCE, ANSI, raw fonts, indexed PNG.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "tests/common/run_program.h"
#include "tools/artfile/artfile.h"

namespace {

using art::Bytes;

art::TextScreen SampleScreen(bool with_font) {
  art::TextScreen s;
  s.width = 3;
  s.height = 2;
  s.cells = {0xDB, 0x1F, 'A', 0x8E, 0x00, 0x00, 0xB0, 0x4F, ' ', 0x07, 0xFF, 0xFF};
  s.has_palette = true;
  s.palette = art::DefaultTextPalette();
  if (with_font) {
    s.font.resize(4096);
    for (size_t i = 0; i < s.font.size(); ++i) s.font[i] = static_cast<uint8_t>(i * 37);
  }
  return s;
}

TEST(XBin, WrittenScreensReadBackWithTheirSauceRecordBehind) {
  for (bool with_font : {false, true}) {
    SCOPED_TRACE(with_font ? "with a font" : "without a font");
    const art::TextScreen s = SampleScreen(with_font);
    art::Sauce sauce;
    sauce.title = "menu";
    sauce.tinfo1 = 3;
    sauce.tinfo2 = 2;
    const Bytes file = art::XBinBytes(s, sauce);
    const size_t image = 11 + 48 + s.font.size() + s.cells.size();
    ASSERT_EQ(file.size(), image + 129);
    EXPECT_EQ(file[10], with_font ? 3 : 1);  // palette, font; blink mode, uncompressed
    // The SAUCE record: end-of-file mark, the record's last 128 bytes, the
    // size of what comes before the mark, width and height.
    EXPECT_EQ(file[image], 0x1A);
    EXPECT_EQ(std::string(file.begin() + image + 1, file.begin() + image + 8), "SAUCE00");
    const uint8_t* r = &file[image + 1];
    EXPECT_EQ(r[90] | r[91] << 8 | r[92] << 16 | r[93] << 24, static_cast<int>(image));
    EXPECT_EQ(r[94], 6);  // XBin
    EXPECT_EQ(r[96] | r[97] << 8, 3);
    EXPECT_EQ(r[98] | r[99] << 8, 2);

    art::TextScreen back;
    std::string error;
    ASSERT_TRUE(art::ParseXBin(file, back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.cells, s.cells);
    EXPECT_EQ(back.font, s.font);
    EXPECT_TRUE(back.has_palette);
    EXPECT_EQ(back.palette, s.palette);
    EXPECT_FALSE(back.non_blink);
  }
}

TEST(XBin, ReadsCompressedRunsOfEveryKind) {
  // A hand-made 5 x 2 XBin, compressed, non-blink, no palette or font: one
  // run of each kind (a count byte: kind in bits 7-6, count less one below).
  const Bytes file = {'X', 'B', 'I', 'N', 0x1A, 5, 0, 2, 0, 16, 0x0C,
                      0x01, 'a', 0x07, 'b', 0x70,   // 2 cells as they are
                      0x42, 0xB1, 0x01, 0x02, 0x03, // 3 x character B1h, each its attribute
                      0x81, 0x9F, 'x', 'y',         // 2 x attribute 9Fh, each its character
                      0xC2, ' ', 0x10};             // 3 x the same cell
  const Bytes cells = {'a', 0x07, 'b', 0x70, 0xB1, 0x01, 0xB1, 0x02, 0xB1, 0x03,
                       'x', 0x9F, 'y', 0x9F, ' ', 0x10, ' ', 0x10, ' ', 0x10};
  art::TextScreen s;
  std::string error;
  ASSERT_TRUE(art::ParseXBin(file, s, error)) << error;
  EXPECT_EQ(s.cells, cells);
  EXPECT_TRUE(s.non_blink);
  EXPECT_FALSE(s.has_palette);
  EXPECT_TRUE(s.font.empty());
}

TEST(XBin, RefusesBrokenFiles) {
  const Bytes header = {'X', 'B', 'I', 'N', 0x1A, 2, 0, 1, 0, 16};
  auto with = [&](std::initializer_list<uint8_t> rest) {
    Bytes b = header;
    b.insert(b.end(), rest);
    return b;
  };
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"not an XBin", {'X', 'B', 'I', 'X', 0x1A, 2, 0, 1, 0, 16, 0}},
      {"cells cut short", with({0x00, 'a', 7, 'b'})},
      {"a run past the end of the file", with({0x04, 0x01, 'a', 7, 'b'})},
      {"palette cut short", with({0x01, 0, 0, 0})},
      {"a 512-glyph font", with({0x12})},
      // 65535 x 65535 compressed cells declared in a few bytes: refused
      // without making room for 8 GB first.
      {"a compressed image larger than its bytes",
       {'X', 'B', 'I', 'N', 0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0x04, 0xC0, 'a', 7}},
  };
  for (const auto& c : cases) {
    art::TextScreen s;
    std::string error;
    EXPECT_FALSE(art::ParseXBin(c.file, s, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// An ANSI file as an editor saves it: the drawing, an end-of-file mark and
// a SAUCE record of type 1, 1 (character, ANSi) with the width and rows.
Bytes AnsiFile(const std::string& drawing, uint16_t width, uint16_t rows, uint8_t flags = 0) {
  Bytes b(drawing.begin(), drawing.end());
  art::Sauce sauce;
  sauce.title = "test";
  sauce.author = "mordant";
  sauce.group = "Krellwright";
  sauce.date = "19970830";
  sauce.data_type = 1;
  sauce.file_type = 1;
  sauce.tinfo1 = width;
  sauce.tinfo2 = rows;
  sauce.tflags = flags;
  sauce.font_name = "IBM VGA";
  const Bytes record = art::SauceRecord(sauce, b.size());
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// The screen's characters and attributes, a row a line: "ch:attr" cells.
std::string Cells(const art::TextScreen& s) {
  std::string out;
  char cell[8];
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * s.width + x) * 2;
      std::snprintf(cell, sizeof cell, "%c%02X ", s.cells[at] == ' ' ? '.' : s.cells[at], s.cells[at + 1]);
      out += cell;
    }
    out += "\n";
  }
  return out;
}

TEST(Ansi, DrawsAsAnAnsiTerminalWould) {
  const struct {
    const char* what;
    std::string drawing;
    uint16_t rows;  // in the SAUCE record
    std::string cells;
  } cases[] = {
      {"lines and colours: bold for bright, red is PC colour 4, blink is bit 7",
       "a\x1b[1;31mb\r\n\x1b[0;44mc\x1b[5;32md\x1b[0m", 0,
       "a07 b0C .07 .07 \n"
       "c17 d92 .07 .07 \n"},
      {"a full row wraps at once, so a line end after it leaves a row blank",
       "abcde\r\nf", 0,
       "a07 b07 c07 d07 \n"
       "e07 .07 .07 .07 \n"
       "f07 .07 .07 .07 \n"},
      {"cursor moves, save and restore, a mode passed over",
       "\x1b[?7h\x1b[2;2Hx\x1b[s\x1b[1;1Hy\x1b[uz\x1b[Aw\x1b[1;4H\x1b[2Dv", 0,
       "y07 v07 .07 w07 \n"
       ".07 x07 z07 .07 \n"},
      {"bright colours 90-97 and 100-107, reverse, erase to the line's end",
       "\x1b[94ma\x1b[0;103mb\x1b[0;7mc\x1b[0m\r\nxxx\x1b[1D\x1b[K", 0,
       "a09 bE7 c70 .07 \n"
       "x07 x07 .07 .07 \n"},
      {"the rows of the SAUCE record below the drawing, blank",
       "ab", 3,
       "a07 b07 .07 .07 \n"
       ".07 .07 .07 .07 \n"
       ".07 .07 .07 .07 \n"},
      {"a clear screen starts again; a tab goes to the next stop",
       "zz\r\nzz\x1b[2J\tq", 0,
       ".07 .07 .07 q07 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    art::TextScreen s;
    art::Sauce sauce;
    std::string error;
    ASSERT_TRUE(art::ParseAnsi(AnsiFile(c.drawing, 4, c.rows), s, sauce, error)) << error;
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(Cells(s), c.cells);
    EXPECT_FALSE(s.non_blink);
    EXPECT_EQ(sauce.author, "mordant");
    EXPECT_EQ(sauce.date, "19970830");
  }
}

TEST(Ansi, TheSauceRecordGivesWidthIceColoursAndWhereTheDrawingEnds) {
  art::TextScreen s;
  art::Sauce sauce;
  std::string error;
  // iCE colours (TFlags bit 0): a non-blink screen, bit 7 a bright background.
  ASSERT_TRUE(art::ParseAnsi(AnsiFile("\x1b[5;41mx", 80, 0, 1), s, sauce, error)) << error;
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 1);
  EXPECT_TRUE(s.non_blink);
  EXPECT_EQ(s.cells[1], 0xC7);
  // The same said in the file, as some editors do: ESC [ ? 33 h.
  ASSERT_TRUE(art::ParseAnsi(AnsiFile("\x1b[?33h\x1b[5;41mx", 80, 0), s, sauce, error)) << error;
  EXPECT_TRUE(s.non_blink);
  // A comment block after the end mark, before the record, is not drawn.
  Bytes with_comment = AnsiFile("x", 4, 0);
  const std::string comment = "COMNT" + std::string(64, 'c');
  with_comment.insert(with_comment.end() - 128, comment.begin(), comment.end());
  with_comment[with_comment.size() - 128 + 104] = 1;  // one comment line
  with_comment[with_comment.size() - 128 + 90] = 0;   // and a file size left 0
  ASSERT_TRUE(art::ParseAnsi(with_comment, s, sauce, error)) << error;
  EXPECT_EQ(Cells(s), "x07 .07 .07 .07 \n");
  // A record without the end mark before it, and with its size left 0.
  Bytes unmarked = AnsiFile("y", 4, 0);
  unmarked.erase(unmarked.end() - 129);
  unmarked[unmarked.size() - 128 + 90] = 0;
  ASSERT_TRUE(art::ParseAnsi(unmarked, s, sauce, error)) << error;
  EXPECT_EQ(Cells(s), "y07 .07 .07 .07 \n");
  // Without a record: 80 columns, up to the end of the file.
  ASSERT_TRUE(art::ParseAnsi(Bytes{'h', 'i'}, s, sauce, error)) << error;
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.cells[2], 'i');

  for (const std::string& broken : {std::string("\x1b[1;255;0;0t"), std::string("ab\x1b[1;3"), std::string("")}) {
    EXPECT_FALSE(art::ParseAnsi(AnsiFile(broken, 80, 0), s, sauce, error)) << broken;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Png, IndexedPicturesKeepPixelsAndEverySixBitColour) {
  krltest::TempDir dir;
  art::Picture p;
  p.width = 64;
  p.height = 5;
  for (int i = 0; i < 64 * 5; ++i) p.pixels.push_back(static_cast<uint8_t>(i * 7 % 256));
  for (int v = 0; v < 256; ++v) {
    const uint8_t dac = static_cast<uint8_t>(v % 64);
    p.palette.push_back({art::DacTo8(dac), art::DacTo8(static_cast<uint8_t>(63 - dac)), art::DacTo8(0)});
  }
  std::string error;
  const std::string path = (dir / "p.png").string();
  ASSERT_TRUE(art::WritePng(path, p, error)) << error;
  art::Picture back;
  ASSERT_TRUE(art::ReadPng(path, back, error)) << error;
  EXPECT_EQ(back.width, 64);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.pixels, p.pixels);
  ASSERT_EQ(back.palette.size(), 256u);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(art::DacFrom8(back.palette[v][0]), v % 64) << v;
  EXPECT_EQ(art::DacTo8(63), 255);
  EXPECT_EQ(art::DacTo8(0), 0);

  // A cut-off file is an error, not a picture.
  const std::string whole = krltest::ReadFile(path);
  krltest::WriteFile(dir / "cut.png", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(art::ReadPng((dir / "cut.png").string(), back, error));
  EXPECT_FALSE(error.empty());

  // A header claiming a huge picture is refused before room is made for it:
  // IHDR (at byte 8) given 100000 x 100000 dots and its CRC mended.
  std::string huge = whole;
  for (int i = 0; i < 2; ++i) {
    const uint32_t side = 100000;
    for (int k = 0; k < 4; ++k) huge[16 + 4 * i + k] = static_cast<char>(side >> (24 - 8 * k));
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  krltest::WriteFile(dir / "huge.png", huge);
  EXPECT_FALSE(art::ReadPng((dir / "huge.png").string(), back, error));
  EXPECT_NE(error.find("IHDR"), std::string::npos) << error;

  // A true-colour PNG is no palette picture.
  ASSERT_TRUE(art::WriteRgbPng((dir / "rgb.png").string(), 2, 1, {1, 2, 3, 4, 5, 6}, error)) << error;
  EXPECT_FALSE(art::ReadPng((dir / "rgb.png").string(), back, error));
  EXPECT_NE(error.find("indexed"), std::string::npos) << error;
}

}  // namespace
