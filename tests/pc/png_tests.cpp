// The PNG writer of dumps and captures, read back chunk by chunk:
// signature, CRCs, header, and the pixels after inflating.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/record/png.h"

namespace {

uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
  return (uint32_t{v[at]} << 24) | (uint32_t{v[at + 1]} << 16) | (uint32_t{v[at + 2]} << 8) |
         v[at + 3];
}

struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string error;
};

// Enough of a PNG reader for what the writer makes: 8-bit RGB, no
// interlace, rows with filter type 0.
Decoded Decode(const std::string& path) {
  Decoded d;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (f.size() < 8 || !std::equal(kSig, kSig + 8, f.begin())) return d.error = "signature", d;
  std::vector<uint8_t> z;
  bool ended = false;
  for (size_t at = 8; at + 12 <= f.size() && !ended; at += 12 + Be32(f, at)) {
    const uint32_t len = Be32(f, at);
    if (at + 12 + len > f.size()) return d.error = "chunk past the end", d;
    const std::string type(f.begin() + at + 4, f.begin() + at + 8);
    const uLong crc = crc32(0, f.data() + at + 4, len + 4);
    if (crc != Be32(f, at + 8 + len)) return d.error = "CRC of " + type, d;
    const uint8_t* data = f.data() + at + 8;
    if (type == "IHDR") {
      d.width = Be32(f, at + 8);
      d.height = Be32(f, at + 12);
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) return d.error = "not 8-bit RGB", d;
    } else if (type == "IDAT") {
      z.insert(z.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
  }
  if (!ended) return d.error = "no IEND", d;
  const size_t stride = d.width * 3 + 1;
  std::vector<uint8_t> raw(stride * d.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, z.data(), z.size()) != Z_OK || size != raw.size())
    return d.error = "IDAT does not inflate to the picture", d;
  for (uint32_t y = 0; y < d.height; ++y) {
    if (raw[y * stride] != 0) return d.error = "filter type", d;
    d.rgb.insert(d.rgb.end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
  }
  return d;
}

TEST(PngTest, ReadsBackAsThePictureWritten) {
  // Odd sizes, so a row length or a stride slip shows.
  const int w = 37, h = 5;
  std::vector<uint8_t> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 111);
  const std::string path = ::testing::TempDir() + "png_roundtrip.png";
  ASSERT_TRUE(pc::WritePng(path.c_str(), rgb.data(), w, h));
  Decoded d = Decode(path);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, static_cast<uint32_t>(w));
  EXPECT_EQ(d.height, static_cast<uint32_t>(h));
  EXPECT_EQ(d.rgb, rgb);
  std::remove(path.c_str());
}

TEST(PngTest, AnUnwritablePathIsReported) {
  const uint8_t rgb[3] = {1, 2, 3};
  EXPECT_FALSE(pc::WritePng("/nonexistent-folder/x.png", rgb, 1, 1));
}

}  // namespace
