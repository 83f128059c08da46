// The art sources the build compiles into the programs: the first byte picks
// the compiler, the rest is its source files, NUL-separated, as the build
// hands them over.
//   0  krlinfo_res: info_screen.art, .col, closing_screen.art, .col
//   1  reqgen_res:  screen font, menu, form, header logo drawings
//   2  appgen_art:  the 8 x 8 font's glyph sheet
//   3  appgen_art:  the end screen's logo
// Any source is compiled or refused with a message; none crashes a compiler.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tools/appgen_art/art.h"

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
  const std::vector<std::string> parts = krlfuzz::SplitAtNul(data + 1, size - 1, 4);
  const std::string out = (dir / "out.cpp").string();
  switch (data[0] % 4) {
    case 0: {
      const char* names[4] = {"info_screen.art", "info_screen.col", "closing_screen.art",
                              "closing_screen.col"};
      for (int i = 0; i < 4; ++i) krlfuzz::WriteFile(dir / names[i], parts[i]);
      Call(KrlinfoResMain, {"krlinfo_res", dir.string(), out});
      break;
    }
    case 1: {
      std::vector<std::string> args = {"reqgen_res"};
      for (int i = 0; i < 4; ++i) {
        const auto path = dir / ("drawing" + std::to_string(i) + ".txt");
        krlfuzz::WriteFile(path, parts[i]);
        args.push_back(path.string());
      }
      args.push_back(out);
      Call(ReqgenResMain, args);
      break;
    }
    case 2:
    case 3: {
      const auto path = dir / "source.txt";
      krlfuzz::WriteFile(path, parts[0]);
      std::vector<uint8_t> bytes;
      std::string error;
      const bool built = data[0] % 4 == 2 ? art::BuildFont(path.string(), bytes, error)
                                          : art::BuildEndScreen(path.string(), bytes, error);
      if (!built && error.empty()) std::abort();
      break;
    }
  }
  return 0;
}
