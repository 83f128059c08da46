// Indexed and RGB PNG files through libpng.
#include <png.h>

#include <cstdio>
#include <memory>

#include "tools/artfile/artfile.h"

namespace art {
namespace {

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

void OnError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool Write(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
           const std::vector<Rgb>* palette, const Bytes& data, std::string& error) {
  File file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    error = "cannot write " + path;
    return false;
  }
  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": " + (message.empty() ? "cannot write PNG" : message);
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  if (palette) {
    for (const Rgb& c : *palette) plte.push_back({c[0], c[1], c[2]});
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  }
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, &data[static_cast<size_t>(y) * width * bytes_per_pixel]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.f) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool ReadPng(const std::string& path, Picture& picture, std::string& error) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    error = "cannot read " + path;
    return false;
  }
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": " + (message.empty() ? "not a PNG file" : message);
    return false;
  }
  png_init_io(png, file.f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not an indexed-colour (palette) PNG";
    return false;
  }
  // Fewer than 8 bits a pixel: one index a byte all the same.
  png_set_packing(png);
  png_read_update_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) rows[y] = &picture.pixels[static_cast<size_t>(y) * picture.width];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  picture.palette.clear();
  for (int i = 0; i < entries; ++i) picture.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
  return Write(path, picture.width, picture.height, PNG_COLOR_TYPE_PALETTE, 1, &picture.palette, picture.pixels,
               error);
}

bool WriteRgbPng(const std::string& path, int width, int height, const Bytes& rgb, std::string& error) {
  return Write(path, width, height, PNG_COLOR_TYPE_RGB, 3, nullptr, rgb, error);
}

}  // namespace art
