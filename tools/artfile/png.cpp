// Indexed and RGB PNG files through libpng.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <cstdio>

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

// Runs body(context) with libpng's errors caught; false when it reported
// one. Kept apart so that no object of the caller lives across the jump.
bool Guarded(png_structp png, void (*body)(png_structp, png_infop, void*), png_infop info, void* context) {
  if (setjmp(png_jmpbuf(png))) return false;
  body(png, info, context);
  return true;
}

struct WriteJob {
  FILE* file;
  int width, height, colour_type, bytes_per_pixel;
  const std::vector<png_color>* palette;
  const Bytes* data;
};

void WriteBody(png_structp png, png_infop info, void* context) {
  const WriteJob& job = *static_cast<const WriteJob*>(context);
  png_init_io(png, job.file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
               job.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job.palette) png_set_PLTE(png, info, job.palette->data(), static_cast<int>(job.palette->size()));
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < job.height; ++y) {
    png_write_row(png, &(*job.data)[static_cast<size_t>(y) * job.width * job.bytes_per_pixel]);
  }
  png_write_end(png, nullptr);
}

bool Write(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
           const std::vector<Rgb>* palette, const Bytes& data, std::string& error) {
  File file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  std::vector<png_color> plte;
  if (palette) {
    for (const Rgb& c : *palette) plte.push_back({c[0], c[1], c[2]});
  }
  std::string message = "cannot write PNG";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  WriteJob job{file.f, width, height, colour_type, bytes_per_pixel, palette ? &plte : nullptr, &data};
  const bool ok = info && Guarded(png, WriteBody, info, &job);
  png_destroy_write_struct(&png, &info);
  if (!ok || std::fflush(file.f) != 0) {
    error = path + ": " + message;
    return false;
  }
  return true;
}

struct ReadJob {
  FILE* file;
  Picture* picture;
  bool indexed = false;
  std::vector<png_bytep> rows;  // made between the two steps
};

// First step: the header. Fewer than 8 bits a pixel read as one index a
// byte all the same.
void ReadHeader(png_structp png, png_infop info, void* context) {
  ReadJob& job = *static_cast<ReadJob*>(context);
  png_init_io(png, job.file);
  png_read_info(png, info);
  job.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (!job.indexed) return;
  png_set_packing(png);
  png_read_update_info(png, info);
  job.picture->width = static_cast<int>(png_get_image_width(png, info));
  job.picture->height = static_cast<int>(png_get_image_height(png, info));
}

// Second step: the pixels into the rows, then the palette.
void ReadPixels(png_structp png, png_infop info, void* context) {
  ReadJob& job = *static_cast<ReadJob*>(context);
  png_read_image(png, job.rows.data());
  png_read_end(png, nullptr);
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  for (int i = 0; i < entries; ++i) job.picture->palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
}

}  // namespace

constexpr png_uint_32 kMaxPictureSide = 4096;

bool ReadPng(const std::string& path, Picture& picture, std::string& error) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string message = "not a PNG file";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The kit's pictures are a screen or less; a header claiming more than
  // this is refused before its pixels are made room for.
  if (png) png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  ReadJob job{file.f, &picture, false, {}};
  picture = Picture{};
  bool ok = info && Guarded(png, ReadHeader, info, &job);
  if (ok && job.indexed) {
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    for (int y = 0; y < picture.height; ++y) job.rows.push_back(&picture.pixels[static_cast<size_t>(y) * picture.width]);
    ok = Guarded(png, ReadPixels, info, &job);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    error = path + ": " + message;
    return false;
  }
  if (!job.indexed) {
    error = path + ": not an indexed-colour (palette) PNG";
    return false;
  }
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
