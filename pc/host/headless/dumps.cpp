#include "pc/host/headless/dumps.h"

#include <cstdio>

#include "pc/video/cp437.h"
#include "pc/record/png.h"

namespace pc::host {
namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string TextScreenUtf8(const Frame& frame) {
  std::string s;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) s += Cp437ToUtf8(frame.cells[(row * 80 + col) * 2]);
    s += '\n';
  }
  return s;
}

bool WriteDumps(const std::string& folder, const std::string& name, const Frame& frame) {
  std::string base = folder + "/" + name;
  std::string text = TextScreenUtf8(frame);
  bool ok = WriteFile(base + ".txt", text.data(), text.size());
  ok = WriteFile(base + ".cells", frame.cells.data(), frame.cells.size()) && ok;
  ok = WriteFile(base + ".dac", frame.dac.data(), frame.dac.size()) && ok;
  ok = WritePng((base + ".png").c_str(), frame.rgb.data(), frame.width, frame.height) && ok;
  return ok;
}

}  // namespace pc::host
