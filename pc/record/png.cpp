#include "pc/record/png.h"

#include <zlib.h>

#include <cstdio>

namespace pc {
namespace png {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  Put32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  Put32(c, static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4))));
  return c;
}

std::vector<uint8_t> Start(int width, int height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  std::vector<uint8_t> c = Chunk("IHDR", ihdr);
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

void AppendImage(std::vector<uint8_t>& out, const uint8_t* rgb, size_t stride, int width,
                 int height, int level) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = rgb + y * stride;
    raw.insert(raw.end(), row, row + width * 3);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  size_t at = out.size();
  out.resize(at + size);
  compress2(out.data() + at, &size, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(at + size);
}

}  // namespace png

bool WritePng(const char* path, const uint8_t* rgb, int width, int height) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::vector<uint8_t> file = png::Start(width, height);
  std::vector<uint8_t> z;
  png::AppendImage(z, rgb, static_cast<size_t>(width) * 3, width, height, 6);
  for (const auto& c : {png::Chunk("IDAT", z), png::Chunk("IEND", {})}) {
    file.insert(file.end(), c.begin(), c.end());
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace pc
