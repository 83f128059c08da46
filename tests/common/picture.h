// Pictures read back for comparison: a PNG through libpng, a sixel image
// through libsixel, each as 8-bit RGB rows. The tests never hand a picture
// to a program found on the PATH: whatever `convert` is there, they decode
// the same.
#pragma once
#include <png.h>

#include <cstdlib>
#include <string>

#ifdef KRL_HAVE_LIBSIXEL
#include <sixel/sixel.h>
#endif

namespace krltest {

struct RgbPicture {
  int width = 0, height = 0;
  std::string rgb;  // width * height * 3 bytes, rows top to bottom
};

// The PNG file at `path` as RGB (any colour type, its palette applied);
// empty, with the reason in `error`, when it does not decode.
inline RgbPicture ReadPngRgb(const std::string& path, std::string* error = nullptr) {
  RgbPicture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_RGB;
    std::string rgb(PNG_IMAGE_SIZE(image), '\0');
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      p.width = static_cast<int>(image.width);
      p.height = static_cast<int>(image.height);
      p.rgb = std::move(rgb);
      return p;
    }
  }
  if (error) *error = path + ": " + image.message;
  png_image_free(&image);
  return p;
}

#ifdef KRL_HAVE_LIBSIXEL
// A sixel image (the DCS sequence as a terminal receives it) as RGB; empty
// when it does not decode.
inline RgbPicture DecodeSixel(const std::string& data) {
  RgbPicture p;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int ncolors = 0;
  std::string copy = data;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()),
                                    static_cast<int>(copy.size()), &pixels, &p.width, &p.height,
                                    &palette, &ncolors, nullptr))) {
    return RgbPicture{};
  }
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < static_cast<size_t>(p.width) * p.height; ++i) {
    int index = pixels[i] < ncolors ? pixels[i] : 0;
    for (int k = 0; k < 3; ++k) p.rgb[i * 3 + k] = static_cast<char>(palette[index * 3 + k]);
  }
  std::free(pixels);
  std::free(palette);
  return p;
}
#endif

}  // namespace krltest
