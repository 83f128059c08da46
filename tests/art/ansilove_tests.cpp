// An outside check of the text-screen files: libansilove, the renderer the
// scene's archives show their art with, draws each XBin, and its picture
// must be ours: the same glyphs in the same colours, cell for cell. Its
// cells are 8 dots wide, ours 9 (the VGA's), so the ninth dot column of
// ours is left out. A screen without a font of its own shows in the VGA's
// ROM font, which libansilove does not have: such a file is handed to it
// with the ROM font put in.
#include <gtest/gtest.h>

#ifdef KRL_HAVE_ANSILOVE
#include <ansilove.h>
#include <png.h>
#endif

#include <cstring>

#include "pc/machine.h"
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
