// The kit's art sources: every text screen and picture file holds the exact
// bytes the programs embed, survives a round trip through its format, and
// the build refuses a picture that strays out of its palette entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "appgen/res/resources.h"
#include "krlinfo/resources.h"
#include "reqgen/resources.h"
#include "tests/common/run_program.h"
#include "tools/artfile/artfile.h"

namespace {

namespace fs = std::filesystem;
using art::Bytes;

const std::string kSource = KRL_SOURCE_DIR;

struct ScreenCase {
  const char* file;
  const uint8_t* cells;
  int rows;
  const uint8_t* font;  // the font it carries, or null for the ROM font
};

const ScreenCase kScreens[] = {
    {"reqgen/art/menu_screen.xb", reqgen::MenuScreenImage, 21, reqgen::ScreenFont},
    {"reqgen/art/form_screen.xb", reqgen::FormScreenImage, 22, reqgen::ScreenFont},
    {"krlinfo/art/info_screen.xb", krlinfo::InfoScreenImage, 25, nullptr},
    {"krlinfo/art/closing_screen.xb", krlinfo::ClosingScreenImage, 23, nullptr},
    {"appgen/res/end_screen.xb", appgen::EndScreenImage, 19, nullptr},
};

TEST(TextScreens, FilesHoldTheProgramsCellsAndRoundTrip) {
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.file);
    art::TextScreen s;
    std::string error;
    ASSERT_TRUE(art::ReadXBin(kSource + "/" + c.file, s, error)) << error;
    const Bytes cells(c.cells, c.cells + c.rows * 160);
    EXPECT_EQ(s.width, 80);
    EXPECT_EQ(s.height, c.rows);
    EXPECT_EQ(s.cells, cells);
    EXPECT_EQ(s.font, c.font ? Bytes(c.font, c.font + 4096) : Bytes());
    EXPECT_FALSE(s.non_blink) << "the programs run with blinking, not bright backgrounds";

    // The program's bytes -> XBin -> the same bytes.
    art::TextScreen again;
    ASSERT_TRUE(art::ParseXBin(art::XBinBytes(s, art::Sauce{}), again, error)) << error;
    EXPECT_EQ(again.cells, cells);
  }
}

// Each screen's SAUCE record names as its author the artist the programs'
// screens credit with the text art (reqgen's screens credit nobody).
TEST(TextScreens, SauceRecordsNameTheArtistTheScreensCredit) {
  const struct {
    const char* file;
    const char* credited_on;  // the screen with the credit line
    const char* credit;       // what stands before the artist's handle
  } cases[] = {
      {"krlinfo/art/info_screen.xb", "krlinfo/art/info_screen.xb", "ansi: "},
      {"krlinfo/art/closing_screen.xb", "krlinfo/art/info_screen.xb", "ansi: "},
      {"appgen/res/end_screen.xb", "appgen/res/end_screen.xb", "ANSI   - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes file;
    art::Sauce sauce;
    size_t content = 0;
    std::string error;
    ASSERT_TRUE(art::ReadBytes(kSource + "/" + c.file, file, error)) << error;
    ASSERT_TRUE(art::ReadSauce(file, sauce, content));
    EXPECT_EQ(sauce.group, "Krellwright");
    ASSERT_FALSE(sauce.author.empty());
    art::TextScreen s;
    ASSERT_TRUE(art::ReadXBin(kSource + "/" + c.credited_on, s, error)) << error;
    std::string text;
    for (size_t i = 0; i < s.cells.size(); i += 2) text += static_cast<char>(s.cells[i]);
    EXPECT_NE(text.find(c.credit + sauce.author), std::string::npos) << sauce.author;
  }
}

struct PictureCase {
  const char* file;
  int width, height;
  const uint8_t* pixels;
  const uint8_t* palette;  // 768 bytes, 6-bit
  int first, last;         // the entries of the palette that are the picture's
};

Bytes IntroPicture() {
  Bytes b(2 * 36000);
  std::memcpy(b.data(), appgen::IntroPictureTop, 36000);
  std::memcpy(b.data() + 36000, appgen::IntroPictureBottom, 36000);
  return b;
}

TEST(Pictures, FilesHoldTheProgramsPixelsAndPaletteBlocksAndRoundTrip) {
  static const Bytes intro = IntroPicture();
  const uint8_t* labels = appgen::MenuLabels + appgen::kSpriteHeaderSize;
  const uint8_t* pictures = appgen::MenuPictures + appgen::kSpriteHeaderSize;
  const PictureCase cases[] = {
      {"intro.png", 360, 200, intro.data(), appgen::IntroPalette, 0, 239},
      {"label_artist.png", 160, 30, labels, appgen::MenuPalette, 128, 159},
      {"label_other.png", 160, 30, labels + 3 * 4825, appgen::MenuPalette, 224, 255},
      {"picture_art.png", 160, 100, pictures, appgen::MenuPalette, 0, 31},
      {"picture_modding.png", 160, 100, pictures + 2 * 16025, appgen::MenuPalette, 64, 95},
      {"face.png", 72, 100, appgen::FaceSprite, appgen::GamePalette, 0, 81},
      {"anvil.png", 64, 40, appgen::AnvilSprite, appgen::GamePalette, 128, 145},
  };
  krltest::TempDir dir;
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes pixels(c.pixels, c.pixels + c.width * c.height);
    art::Picture p;
    std::string error;
    ASSERT_TRUE(art::ReadPng(kSource + "/appgen/res/" + c.file, p, error)) << error;
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.pixels, pixels);
    ASSERT_GT(static_cast<int>(p.palette.size()), c.last);
    for (int e = c.first; e <= c.last; ++e) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(art::DacFrom8(p.palette[e][k]), c.palette[3 * e + k]) << e;
    }

    // The program's picture and palette -> PNG -> the same bytes.
    art::Picture out{c.width, c.height, pixels, {}};
    for (int e = 0; e < 256; ++e) {
      const uint8_t* v = c.palette + 3 * e;
      out.palette.push_back({art::DacTo8(v[0]), art::DacTo8(v[1]), art::DacTo8(v[2])});
    }
    const std::string path = (dir / c.file).string();
    ASSERT_TRUE(art::WritePng(path, out, error)) << error;
    art::Picture back;
    ASSERT_TRUE(art::ReadPng(path, back, error)) << error;
    EXPECT_EQ(back.pixels, pixels);
    for (int e = 0; e < 256; ++e) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(art::DacFrom8(back.palette[e][k]), c.palette[3 * e + k]) << e;
    }
  }
}

TEST(Pictures, TheBuildRefusesAPixelOutsideThePicturesPaletteEntries) {
  const struct {
    const char* file;
    int x, y;
    uint8_t colour;
    bool refused;
  } cases[] = {
      {"picture_coding.png", 10, 20, 5, true},    // 32-63 only
      {"intro.png", 359, 199, 240, true},         // 240-255 are the questionnaire's
      {"anvil.png", 0, 0, 146, true},
      {"label_coder.png", 80, 15, 0, false},      // labels see through at 0
      {"picture_coding.png", 10, 20, 63, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " colour " + std::to_string(c.colour));
    krltest::TempDir dir;
    fs::copy(kSource + "/appgen/res", dir.path() / "res");
    const std::string path = (dir.path() / "res" / c.file).string();
    art::Picture p;
    std::string error;
    ASSERT_TRUE(art::ReadPng(path, p, error)) << error;
    p.pixels[c.y * p.width + c.x] = c.colour;
    ASSERT_TRUE(art::WritePng(path, p, error)) << error;
    const fs::path out = dir.path() / "resources.cpp";
    krltest::Result r =
        krltest::RunProgram(KRL_BIN_DIR "/appgen_art", {out.string(), (dir.path() / "res").string()}, dir.path());
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1);
      const std::string where = "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") has colour " +
                                std::to_string(c.colour);
      EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(fs::exists(out));
    }
  }
}

// An indexed PNG as it stands, without libpng's writer, which will not write
// a pixel past the palette.
Bytes PngPastItsPalette(const art::Picture& p) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    for (int k = 24; k >= 0; k -= 8) png.push_back(static_cast<uint8_t>(data.size() >> k));
    png.insert(png.end(), body.begin(), body.end());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int k = 24; k >= 0; k -= 8) png.push_back(static_cast<uint8_t>(crc >> k));
  };
  Bytes header;
  for (int v : {p.width, p.height}) {
    for (int k = 24; k >= 0; k -= 8) header.push_back(static_cast<uint8_t>(v >> k));
  }
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette colour
  Bytes palette, rows;
  for (const art::Rgb& c : p.palette) palette.insert(palette.end(), c.begin(), c.end());
  for (int y = 0; y < p.height; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), p.pixels.begin() + y * p.width, p.pixels.begin() + (y + 1) * p.width);
  }
  Bytes packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  chunk("IHDR", header);
  chunk("PLTE", palette);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

// A paint program that reduces a picture to 236 colours saves a palette of
// 236 entries, short of the intro's block of 240: that is enough when no
// pixel goes past it, and the entries it lacks are black in the program.
TEST(Pictures, APaletteShortOfItsBlockServesWhenThePixelsStayInIt) {
  for (const bool pixel_past_the_palette : {false, true}) {
    SCOPED_TRACE(pixel_past_the_palette ? "a pixel of colour 237" : "all pixels below 236");
    krltest::TempDir dir;
    fs::copy(kSource + "/appgen/res", dir.path() / "res");
    const std::string path = (dir.path() / "res" / "intro.png").string();
    art::Picture p;
    std::string error;
    ASSERT_TRUE(art::ReadPng(path, p, error)) << error;
    for (uint8_t& v : p.pixels) v = v >= 236 ? 1 : v;
    p.palette.resize(236);
    if (pixel_past_the_palette) {
      p.pixels[5] = 237;
      ASSERT_TRUE(art::WriteBytes(path, PngPastItsPalette(p), error)) << error;
    } else {
      ASSERT_TRUE(art::WritePng(path, p, error)) << error;
    }
    const fs::path out = dir.path() / "resources.cpp";
    krltest::Result r =
        krltest::RunProgram(KRL_BIN_DIR "/appgen_art", {out.string(), (dir.path() / "res").string()}, dir.path());
    if (pixel_past_the_palette) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.err.find("pixel (5, 0) has colour 237, past the end of its palette (236 entries)"),
                std::string::npos)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The intro's palette as the program gets it.
    std::string text = krltest::ReadFile(out);
    const size_t at = text.find("IntroPalette[768] = {");
    ASSERT_NE(at, std::string::npos);
    std::istringstream numbers(text.substr(text.find('{', at) + 1));
    std::vector<int> palette;
    for (int v; palette.size() < 768 && numbers >> std::hex >> v; numbers.ignore(1)) palette.push_back(v);
    ASSERT_EQ(palette.size(), 768u);
    for (int e = 0; e < 240; ++e) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(palette[3 * e + k], e < 236 ? art::DacFrom8(p.palette[e][k]) : 0) << "entry " << e;
      }
    }
  }
}

// A screen saved with something its program would not show (another font,
// other colours) is refused, rather than built with the edit lost.
TEST(TextScreens, TheBuildRefusesAFontOrPaletteTheProgramWouldNotShow) {
  const std::string tools = KRL_BUILD_DIR "/tools";
  const struct {
    const char* what;
    const char* folder;  // copied from the sources
    const char* file;    // changed
    bool change_font;    // else the palette
    std::string tool;
    std::vector<std::string> args;  // after the folder's copy as DIR
  } cases[] = {
      {"reqgen's form with a glyph changed", "reqgen/art", "form_screen.xb", true, tools + "/reqgen_res/reqgen_res",
       {"DIR/screen_font.f16", "DIR/menu_screen.xb", "DIR/form_screen.xb", "OUT"}},
      {"krlinfo's closing screen in other colours", "krlinfo/art", "closing_screen.xb", false,
       tools + "/krlinfo_res/krlinfo_res", {"DIR", "OUT"}},
      {"appgen's end screen with a font", "appgen/res", "end_screen.xb", true, KRL_BIN_DIR "/appgen_art",
       {"OUT", "DIR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    krltest::TempDir dir;
    const fs::path copy = dir.path() / "art";
    fs::copy(kSource + "/" + c.folder, copy);
    art::TextScreen s;
    std::string error;
    ASSERT_TRUE(art::ReadXBin((copy / c.file).string(), s, error)) << error;
    if (c.change_font) {
      if (s.font.empty()) s.font.assign(4096, 0);
      s.font[16 * 'A'] ^= 0x81;
    } else {
      s.palette[3 * 1 + 2] = 40;  // a darker blue
    }
    ASSERT_TRUE(art::WriteBytes((copy / c.file).string(), art::XBinBytes(s, art::Sauce{}), error)) << error;
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a.rfind("DIR", 0) == 0) a = copy.string() + a.substr(3);
      if (a == "OUT") a = (dir.path() / "out.cpp").string();
      args.push_back(a);
    }
    const krltest::Result r = krltest::RunProgram(c.tool, args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out.cpp"));
  }
}

// Today's editors save with iCE colours (bit 7 a bright background); the
// programs run with blinking on. A screen saved so is built when it never
// sets bit 7, and refused, naming the cell and the change, when it does.
TEST(TextScreens, AnIceColourScreenIsBuiltOnlyWhenItUsesNoBrightBackground) {
  const std::string tools = KRL_BUILD_DIR "/tools";
  const struct {
    const char* what;
    const char* folder;
    const char* file;
    int bright_cell;  // the cell given attribute bit 7, or -1
    std::string tool;
    std::vector<std::string> args;
  } cases[] = {
      {"krlinfo's info screen, no bright background", "krlinfo/art", "info_screen.xb", -1,
       tools + "/krlinfo_res/krlinfo_res", {"DIR", "OUT"}},
      {"krlinfo's closing screen, one", "krlinfo/art", "closing_screen.xb", 80 * 4 + 9,
       tools + "/krlinfo_res/krlinfo_res", {"DIR", "OUT"}},
      {"reqgen's menu, one", "reqgen/art", "menu_screen.xb", 0, tools + "/reqgen_res/reqgen_res",
       {"DIR/screen_font.f16", "DIR/menu_screen.xb", "DIR/form_screen.xb", "OUT"}},
      {"appgen's end screen, no bright background", "appgen/res", "end_screen.xb", -1, KRL_BIN_DIR "/appgen_art",
       {"OUT", "DIR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    krltest::TempDir dir;
    const fs::path copy = dir.path() / "art";
    fs::copy(kSource + "/" + c.folder, copy);
    art::TextScreen s;
    std::string error;
    ASSERT_TRUE(art::ReadXBin((copy / c.file).string(), s, error)) << error;
    s.non_blink = true;
    if (c.bright_cell >= 0) s.cells[2 * c.bright_cell + 1] |= 0x80;
    ASSERT_TRUE(art::WriteBytes((copy / c.file).string(), art::XBinBytes(s, art::Sauce{}), error)) << error;
    std::vector<std::string> args, original_args;
    for (std::string a : c.args) {
      std::string o = a;
      if (a.rfind("DIR", 0) == 0) {
        a = copy.string() + a.substr(3);
        o = kSource + "/" + c.folder + o.substr(3);
      }
      if (a == "OUT") {
        a = (dir.path() / "out.cpp").string();
        o = (dir.path() / "original.cpp").string();
      }
      args.push_back(a);
      original_args.push_back(o);
    }
    const krltest::Result r = krltest::RunProgram(c.tool, args, dir.path());
    if (c.bright_cell < 0) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      // The same cells as the file saved with blinking on.
      ASSERT_EQ(krltest::RunProgram(c.tool, original_args, dir.path()).exit_code, 0);
      EXPECT_EQ(krltest::ReadFile(dir.path() / "out.cpp"), krltest::ReadFile(dir.path() / "original.cpp"));
      continue;
    }
    EXPECT_EQ(r.exit_code, 1);
    const std::string cell = "(column " + std::to_string(c.bright_cell % 80 + 1) + ", row " +
                             std::to_string(c.bright_cell / 80 + 1) + ")";
    for (const std::string& part : {std::string(c.file), std::string("iCE colours"), cell,
                                    std::string("turn iCE colours off")}) {
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "out.cpp"));
  }
}

}  // namespace
