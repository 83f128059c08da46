// The art sources the build compiles into the programs: the first byte picks
// what is fed, the rest is its source files, each as a 32-bit little-endian
// length and that many bytes (the sources are binary: XBin, raw fonts, PNG).
//   0  krlinfo_res: info_screen.xb, closing_screen.xb
//   1  reqgen_res:  screen_font.f16, menu_screen.xb, form_screen.xb
//   2  the XBin reader alone (compressed images too)
//   3  the indexed PNG reader alone
//   4  the ANSI reader, and the SAUCE record behind the file
// Any source is compiled or refused with a message; none crashes a compiler.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tools/artfile/artfile.h"

int KrlinfoResMain(int argc, char** argv);
int ReqgenResMain(int argc, char** argv);

namespace {

int Call(int (*tool)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return tool(static_cast<int>(args.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& dir = krlfuzz::ScratchFolder();
  const std::vector<std::string> parts = krlfuzz::SplitSized(data + 1, size - 1, 3);
  const std::string out = (dir / "out.cpp").string();
  switch (data[0] % 5) {
    case 0:
      krlfuzz::WriteFile(dir / "info_screen.xb", parts[0]);
      krlfuzz::WriteFile(dir / "closing_screen.xb", parts[1]);
      Call(KrlinfoResMain, {"krlinfo_res", dir.string(), out});
      break;
    case 1: {
      const char* names[3] = {"screen_font.f16", "menu_screen.xb", "form_screen.xb"};
      std::vector<std::string> args = {"reqgen_res"};
      for (int i = 0; i < 3; ++i) {
        krlfuzz::WriteFile(dir / names[i], parts[i]);
        args.push_back((dir / names[i]).string());
      }
      args.push_back(out);
      Call(ReqgenResMain, args);
      break;
    }
    case 2: {
      art::TextScreen screen;
      std::string error;
      const art::Bytes file(parts[0].begin(), parts[0].end());
      if (art::ParseXBin(file, screen, error)) {
        if (screen.cells.size() != static_cast<size_t>(screen.width) * screen.height * 2) std::abort();
      } else if (error.empty()) {
        std::abort();
      }
      break;
    }
    case 3: {
      const auto path = dir / "picture.png";
      krlfuzz::WriteFile(path, parts[0]);
      art::Picture picture;
      std::string error;
      if (art::ReadPng(path.string(), picture, error)) {
        if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) std::abort();
      } else if (error.empty()) {
        std::abort();
      }
      break;
    }
    case 4: {
      art::TextScreen screen;
      art::Sauce sauce;
      std::string error;
      const art::Bytes file(parts[0].begin(), parts[0].end());
      if (art::ParseAnsi(file, screen, sauce, error)) {
        if (screen.width < 1 || screen.height < 1 ||
            screen.cells.size() != static_cast<size_t>(screen.width) * screen.height * 2) {
          std::abort();
        }
      } else if (error.empty()) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
