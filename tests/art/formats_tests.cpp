// The art file formats: XBin with SAUCE, raw fonts, indexed PNG.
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
