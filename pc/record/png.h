// PNG files: 8-bit RGB, rows unfiltered, deflated with zlib. The display
// dumps are single pictures; captures are animated PNG made of the same
// chunks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// PNG of an RGB image (8 bits a component).
bool WritePng(const char* path, const uint8_t* rgb, int width, int height);

namespace png {

// A 32-bit number, most significant byte first, as PNG stores them.
void Put32(std::vector<uint8_t>& v, uint32_t x);
// A chunk as the file holds it: length, type, data, and the CRC of type and
// data.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data);
// The signature and the IHDR chunk of a width x height RGB picture.
std::vector<uint8_t> Start(int width, int height);
// A rectangle of an RGB picture whose rows are `stride` bytes apart, as
// image data (each row led by filter type 0) deflated at `level`, appended
// to `out`.
void AppendImage(std::vector<uint8_t>& out, const uint8_t* rgb, size_t stride, int width,
                 int height, int level);

}  // namespace png
}  // namespace pc
