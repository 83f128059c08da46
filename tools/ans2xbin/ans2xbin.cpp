// ans2xbin [--rows N] [--font FONT.f16] IN.ans OUT.xb
//
// Converts a text screen saved by an ANSI editor (.ans, with or without a
// SAUCE record) into an XBin as the kit's art folders hold it: the cells,
// no palette (the standard VGA colours), the font of FONT.f16 if given (a
// raw 8 x 16 font; reqgen's screens carry theirs) or none (the ROM font),
// and a SAUCE record with the ANSI file's title, author, group and date.
// --rows N makes the screen N rows, the rows below the drawing blank; a
// drawing taller than N is refused.
//
// An ANSI file saved with iCE colours that sets no bright background is
// written as a blinking screen (it looks the same); one that sets one is
// written as it is, with a warning: the kit's build refuses it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/artfile/artfile.h"
#include "tools/usage.h"

constexpr const char* kUsage =
    "usage: ans2xbin [--rows N] [--font FONT.f16] IN.ans OUT.xb\n"
    "Converts an ANSI screen (.ans, with its SAUCE record) into an XBin for the\n"
    "kit's art folders: standard colours, the font of FONT.f16 or none (the ROM\n"
    "font), the SAUCE title, author, group and date kept. --rows N pads the\n"
    "screen to N rows (and refuses a taller one).\n";

int main(int argc, char** argv) {
  if (krltool::HelpAsked(argc, argv, kUsage)) return 0;
  int rows = 0;
  std::string font_path, in, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1000) return krltool::BadUsage(kUsage);
      rows = static_cast<int>(n);
    } else if (a == "--font" && i + 1 < argc) {
      font_path = argv[++i];
    } else if (in.empty() && a.rfind("--", 0) != 0) {
      in = a;
    } else if (out.empty() && a.rfind("--", 0) != 0) {
      out = a;
    } else {
      return krltool::BadUsage(kUsage);
    }
  }
  if (out.empty()) return krltool::BadUsage(kUsage);

  std::string error;
  art::Bytes file;
  art::TextScreen screen;
  art::Sauce sauce;
  if (!art::ReadBytes(in, file, error)) {
    std::fprintf(stderr, "ans2xbin: %s\n", error.c_str());
    return 1;
  }
  if (!art::ParseAnsi(file, screen, sauce, error)) {
    std::fprintf(stderr, "ans2xbin: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (rows > 0) {
    if (screen.height > rows) {
      std::fprintf(stderr, "ans2xbin: %s: the drawing has %d rows, more than %d\n", in.c_str(), screen.height, rows);
      return 1;
    }
    for (int r = screen.height; r < rows; ++r) {
      for (int x = 0; x < screen.width; ++x) screen.cells.insert(screen.cells.end(), {' ', 0x07});
    }
    screen.height = rows;
  }
  if (!font_path.empty() && !art::ReadRawFont(font_path, 16, screen.font, error)) {
    std::fprintf(stderr, "ans2xbin: %s\n", error.c_str());
    return 1;
  }
  std::string blink_error;
  if (!art::ForBlinkingMode(screen, in, blink_error)) {
    std::fprintf(stderr, "ans2xbin: warning: %s (the kit's build refuses the screen as it is)\n",
                 blink_error.c_str());
  }
  art::Sauce record;
  record.title = sauce.title;
  record.author = sauce.author;
  record.group = sauce.group;
  if (sauce.date.size() == 8) record.date = sauce.date;
  record.tinfo1 = static_cast<uint16_t>(screen.width);
  record.tinfo2 = static_cast<uint16_t>(screen.height);
  if (!art::WriteBytes(out, art::XBinBytes(screen, record), error)) {
    std::fprintf(stderr, "ans2xbin: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
