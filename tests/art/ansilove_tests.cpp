// An outside check of the text-screen files: libansilove, the renderer the
// scene's archives show their art with, draws each XBin, and its picture
// must be ours: the same glyphs in the same colours, cell for cell. Its
// cells are 8 dots wide, ours 9 (the VGA's), so the ninth dot column of
// ours is left out. A screen without a font of its own shows in the VGA's
// ROM font, which libansilove does not have: such a file is handed to it
// with the ROM font put in. The same library's reading of an ANSI file
// checks ans2xbin's.
#include <gtest/gtest.h>

#ifdef KRL_HAVE_ANSILOVE
#include <ansilove.h>
#include <png.h>
#endif

#include <cstring>

#include "pc/bios/rom_font.h"
#include "pc/devices/capture.h"
#include "pc/machine/machine.h"
#include "tests/common/machine_fixture.h"
#include "tests/common/run_program.h"
#include "tools/artfile/artfile.h"

namespace {

using art::Bytes;
using AnsiloveCheck = MachineTest;

#ifdef KRL_HAVE_ANSILOVE
// libansilove's picture of an XBin file, as RGB.
bool RenderWithAnsilove(const std::string& path, int& width, int& height, Bytes& rgb, std::string& error) {
  ansilove_ctx ctx{};
  ansilove_options options{};
  if (ansilove_init(&ctx, &options) != 0 || ansilove_loadfile(&ctx, path.c_str()) != 0 ||
      ansilove_xbin(&ctx, &options) != 0) {
    error = ansilove_error(&ctx);
    ansilove_clean(&ctx);
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&image, ctx.png.buffer, static_cast<size_t>(ctx.png.length));
  if (ok) {
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  }
  if (!ok) error = image.message;
  png_image_free(&image);
  ansilove_clean(&ctx);
  return ok;
}
#endif

#ifdef KRL_HAVE_ANSILOVE
// A PNG of libansilove's, as RGB.
bool DecodePng(const ansilove_ctx& ctx, int& width, int& height, Bytes& rgb, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&image, ctx.png.buffer, static_cast<size_t>(ctx.png.length));
  if (ok) {
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  }
  if (!ok) error = image.message;
  png_image_free(&image);
  return ok;
}

// libansilove's picture of a file: an ANSI drawing (80 columns, iCE colours
// or not) or an XBin.
bool Ansilove(const std::string& path, bool ansi, bool ice, int& width, int& height, Bytes& rgb,
              std::string& error) {
  ansilove_ctx ctx{};
  ansilove_options options{};
  bool ok = ansilove_init(&ctx, &options) == 0 && ansilove_loadfile(&ctx, path.c_str()) == 0;
  options.bits = 8;
  options.columns = 80;
  options.icecolors = ice;
  ok = ok && (ansi ? ansilove_ansi(&ctx, &options) : ansilove_xbin(&ctx, &options)) == 0;
  if (!ok) error = ansilove_error(&ctx);
  ok = ok && DecodePng(ctx, width, height, rgb, error);
  ansilove_clean(&ctx);
  return ok;
}
#endif

// ans2xbin against libansilove's own reading of the ANSI file: the XBin
// ans2xbin makes, drawn by libansilove in libansilove's font, is the
// picture libansilove draws from the ANSI file. libansilove draws every
// XBin with bright backgrounds for bit 7, so the ANSI file is drawn so too
// (iCE colours) for the comparison; and it has no erase to the line's end
// (ESC [ K), which the drawing leaves out.
TEST(AnsiloveAnsi, TheConvertedScreenIsTheDrawingLibansiloveReads) {
#ifndef KRL_HAVE_ANSILOVE
  GTEST_SKIP() << "libansilove is not installed";
#else
  krltest::TempDir dir;
  std::string error;
  int width = 0, height = 0;
  // libansilove's font: the glyphs of every code that an ANSI file can
  // hold as text, white on black, 16 rows of 16.
  std::string all;
  for (int row = 0; row < 16; ++row) {
    all += "\x1b[0;1;37m";
    for (int ch = row * 16; ch < row * 16 + 16; ++ch) {
      const bool control = ch == 0 || ch == '\t' || ch == '\n' || ch == '\r' || ch == 0x1A || ch == 0x1B;
      all += control ? ' ' : static_cast<char>(ch);
    }
    all += "\r\n";
  }
  const std::string glyphs_path = (dir / "glyphs.ans").string();
  ASSERT_TRUE(art::WriteBytes(glyphs_path, Bytes(all.begin(), all.end()), error));
  Bytes sheet;
  ASSERT_TRUE(Ansilove(glyphs_path, true, false, width, height, sheet, error)) << error;
  Bytes font(4096, 0);
  for (int ch = 0; ch < 256; ++ch) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const size_t at = ((static_cast<size_t>(ch / 16) * 16 + y) * width + (ch % 16) * 8 + x) * 3;
        if (sheet[at] > 0x80) font[ch * 16 + y] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
  }

  const std::string drawing =
      "\x1b[0;1;34m\xDC\xDC\xDC\x1b[0;44m k r e l l \x1b[0m\r\n"
      "\x1b[12C\x1b[0;36m\xC9\xCD\xCD\xBB \x1b[1;33mnew\x1b[5;31m!\x1b[0m \x1b[0;5;42;30mlit\x1b[0m\r\n"
      "\x1b[7;1H\x1b[0;37;41m" + std::string(80, '\xB1') + "\x1b[0;35mafter a full row\x1b[0m\r\n"
      "\x1b[3;60H\x1b[1;31mmrd!\x1b[s\x1b[2Bx\x1b[u\x1b[3Dy\x1b[Az\x1b[0m\r\n"
      "\x1b[12;5H\x1b[46;30mlast row\x1b[0m\r\n";
  for (const bool ice : {false, true}) {
    SCOPED_TRACE(ice ? "iCE colours" : "blinking");
    // The drawing alone for libansilove (its library leaves the SAUCE
    // record to the caller); with its record for ans2xbin.
    const std::string plain = (dir / "plain.ans").string(), ans = (dir / "screen.ans").string();
    ASSERT_TRUE(art::WriteBytes(plain, Bytes(drawing.begin(), drawing.end()), error));
    art::Sauce sauce;
    sauce.data_type = 1;
    sauce.file_type = 1;
    sauce.tinfo1 = 80;
    sauce.tflags = ice ? 1 : 0;
    Bytes with_record(drawing.begin(), drawing.end());
    const Bytes record = art::SauceRecord(sauce, with_record.size());
    with_record.insert(with_record.end(), record.begin(), record.end());
    ASSERT_TRUE(art::WriteBytes(ans, with_record, error));
    const std::string xb = (dir / "screen.xb").string();
    const krltest::Result r = krltest::RunProgram(KRL_BIN_DIR "/ans2xbin", {ans, xb}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    art::TextScreen s;
    ASSERT_TRUE(art::ReadXBin(xb, s, error)) << error;
    ASSERT_EQ(s.height, 12);
    EXPECT_EQ(s.non_blink, ice);  // the drawing sets bit 7: kept as iCE colours
    s.font = font;
    ASSERT_TRUE(art::WriteBytes(xb, art::XBinBytes(s, art::Sauce{}), error));

    Bytes theirs, ours;
    int their_width = 0, their_height = 0;
    ASSERT_TRUE(Ansilove(plain, true, true, their_width, their_height, theirs, error)) << error;
    ASSERT_TRUE(Ansilove(xb, false, true, width, height, ours, error)) << error;
    ASSERT_EQ(width, their_width);
    ASSERT_GE(their_height, height);
    int wrong_cells = 0;
    for (int row = 0; row < s.height; ++row) {
      for (int col = 0; col < 80; ++col) {
        bool same = true;
        for (int y = 0; y < 16 && same; ++y) {
          const size_t at = ((static_cast<size_t>(row) * 16 + y) * width + col * 8) * 3;
          same = std::memcmp(&theirs[at], &ours[at], 8 * 3) == 0;
        }
        if (!same && ++wrong_cells <= 3) ADD_FAILURE() << "cell (" << col + 1 << ", " << row + 1 << ") differs";
      }
    }
    EXPECT_EQ(wrong_cells, 0);
  }
#endif
}

TEST_F(AnsiloveCheck, ShowsEveryTextScreenAsOurRendererDoes) {
#ifndef KRL_HAVE_ANSILOVE
  GTEST_SKIP() << "libansilove is not installed";
#else
  const char* files[] = {"reqgen/art/menu_screen.xb", "reqgen/art/form_screen.xb", "krlinfo/art/info_screen.xb",
                         "krlinfo/art/closing_screen.xb", "appgen/res/end_screen.xb"};
  krltest::TempDir dir;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    art::TextScreen s;
    std::string error;
    ASSERT_TRUE(art::ReadXBin(std::string(KRL_SOURCE_DIR) + "/" + file, s, error)) << error;
    std::string shown = std::string(KRL_SOURCE_DIR) + "/" + file;
    const Bytes font = s.font.empty() ? Bytes(pc::kRomFont, pc::kRomFont + 4096) : s.font;
    if (s.font.empty()) {
      art::TextScreen with_font = s;
      with_font.font = font;
      shown = (dir / "with_rom_font.xb").string();
      ASSERT_TRUE(art::WriteBytes(shown, art::XBinBytes(with_font, art::Sauce{}), error)) << error;
    }
    int width = 0, height = 0;
    Bytes theirs;
    ASSERT_TRUE(RenderWithAnsilove(shown, width, height, theirs, error)) << error;
    ASSERT_EQ(width, 80 * 8);
    ASSERT_EQ(height, s.height * 16);

    Boot();
    pc::bios::LoadUserFont(font.data(), 16, 256, 0);
    pc::bios::SetCursorType(0x2000);
    std::memcpy(pc::TextBuffer(), s.cells.data(), s.cells.size());
    // A whole frame scanned out after the mode set's palette upload.
    while (!(pc::In(0x3DA) & 8)) {
    }
    while (pc::In(0x3DA) & 8) {
    }
    pc::Frame ours;
    pc::RenderFrame(ours);
    pc::Shutdown();
    booted_ = false;

    int wrong_cells = 0;
    for (int row = 0; row < s.height; ++row) {
      for (int col = 0; col < 80; ++col) {
        bool same = true;
        for (int y = 0; y < 16 && same; ++y) {
          for (int x = 0; x < 8 && same; ++x) {
            const uint8_t* a = &theirs[((row * 16 + y) * width + col * 8 + x) * 3];
            const uint8_t* b = &ours.rgb[((row * 16 + y) * 720 + col * 9 + x) * 3];
            same = std::memcmp(a, b, 3) == 0;
          }
        }
        if (!same && ++wrong_cells <= 3) ADD_FAILURE() << "cell (" << col + 1 << ", " << row + 1 << ") differs";
      }
    }
    EXPECT_EQ(wrong_cells, 0);
  }
#endif
}

}  // namespace
