// Pictures in terminals that draw them: mode 13h as a sixel image (the
// DEC graphics of the VT340 that xterm, foot, mlterm and others took over)
// or through the kitty graphics protocol. Pure encoders: they append the
// bytes that draw an image at the cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

// An image of palette indices with its palette (8-bit RGB).
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;       // width x height indices
  std::vector<uint32_t> palette;     // 0xRRGGBB per index used
};

// Reduces an RGB image to palette indices: each distinct colour an entry,
// in the order they first appear; past 256 colours a colour takes the
// nearest entry there is.
void IndexColours(const uint8_t* rgb, int width, int height, IndexedImage& image);

// A sixel image of the rectangle (x, y, width, height) of `image` scaled up
// by `scale` (the rectangle is in scaled pixels): DCS, raster attributes of
// square pixels, the colour registers the rectangle uses, the bands of six
// rows with their runs, ST. The image is drawn from the cursor's cell.
void EncodeSixel(const IndexedImage& image, int scale, int x, int y, int width, int height,
                 std::string& out);

// The kitty graphics protocol: an RGB image transmitted zlib-compressed in
// base64 chunks and placed at the cursor over columns x rows cells, as
// image `id`.
void EncodeKitty(const uint8_t* rgb, int width, int height, int columns, int rows, int id,
                 std::string& out);
// The rectangle (x, y, w, h) of an RGB image `width` pixels wide written
// over the same place of image `id` as shown (an edit of its frame, which
// kitty itself draws).
void EncodeKittyEdit(const uint8_t* rgb, int width, int x, int y, int w, int h, int id,
                     std::string& out);
// The query that a kitty-protocol terminal answers with "i=ID;OK".
inline constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

}  // namespace pc::host
