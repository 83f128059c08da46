// Files, XBin, SAUCE and raw fonts.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/artfile/artfile.h"

namespace art {

bool ReadBytes(const std::string& path, Bytes& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteBytes(const std::string& path, const Bytes& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

TextPalette DefaultTextPalette() {
  TextPalette p{};
  for (int n = 0; n < 16; ++n) {
    const int bright = n & 8 ? 0x15 : 0;
    p[n * 3 + 0] = static_cast<uint8_t>((n & 4 ? 0x2A : 0) + bright);
    p[n * 3 + 1] = static_cast<uint8_t>((n & 2 ? 0x2A : 0) + bright);
    p[n * 3 + 2] = static_cast<uint8_t>((n & 1 ? 0x2A : 0) + bright);
  }
  p[6 * 3 + 1] = 0x15;  // brown, not dark yellow
  return p;
}

namespace {

constexpr uint8_t kPaletteFlag = 1, kFontFlag = 2, kCompressFlag = 4, kNonBlinkFlag = 8, k512Flag = 16;

bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// The compressed cells: runs of 1..64 cells, each led by a byte whose top
// two bits say what repeats (00 nothing, 01 the character, 10 the
// attribute, 11 both) and whose low six bits are the count less one.
bool Decompress(const Bytes& file, size_t at, size_t cells, Bytes& out, std::string& error) {
  out.clear();
  // A run gives at most 64 cells for at least 3 bytes: an image larger than
  // the bytes left can give ends early (and is not made room for).
  if (cells > (file.size() - std::min(at, file.size())) / 3 * 64 + 64) {
    return Fail(error, "compressed cells end early");
  }
  out.reserve(cells * 2);
  while (out.size() < cells * 2) {
    if (at >= file.size()) return Fail(error, "compressed cells end early");
    const int type = file[at] >> 6, count = (file[at] & 63) + 1;
    ++at;
    const size_t need = type == 0 ? 2 * count : type == 3 ? 2 : 1 + count;
    if (at + need > file.size()) return Fail(error, "compressed cells end early");
    for (int i = 0; i < count; ++i) {
      switch (type) {
        case 0: out.push_back(file[at + 2 * i]); out.push_back(file[at + 2 * i + 1]); break;
        case 1: out.push_back(file[at]); out.push_back(file[at + 1 + i]); break;
        case 2: out.push_back(file[at + 1 + i]); out.push_back(file[at]); break;
        default: out.push_back(file[at]); out.push_back(file[at + 1]); break;
      }
    }
    at += need;
  }
  if (out.size() != cells * 2) return Fail(error, "a compressed run crosses the image's end");
  return true;
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutText(Bytes& b, const std::string& s, size_t size) {
  for (size_t i = 0; i < size; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : (size == 22 ? 0 : ' '));
}

}  // namespace

bool ParseXBin(const Bytes& file, TextScreen& screen, std::string& error) {
  if (file.size() < 11 || std::memcmp(file.data(), "XBIN\x1A", 5) != 0) return Fail(error, "not an XBin file");
  screen = TextScreen{};
  screen.width = file[5] | file[6] << 8;
  screen.height = file[7] | file[8] << 8;
  screen.font_height = file[9];
  const uint8_t flags = file[10];
  if (flags & k512Flag) return Fail(error, "512-glyph fonts are not supported");
  screen.non_blink = flags & kNonBlinkFlag;
  size_t at = 11;
  if (flags & kPaletteFlag) {
    if (file.size() < at + kPaletteBytes) return Fail(error, "palette cut short");
    std::memcpy(screen.palette.data(), &file[at], kPaletteBytes);
    for (uint8_t v : screen.palette) {
      if (v > 63) return Fail(error, "palette values are 6-bit (0-63)");
    }
    screen.has_palette = true;
    at += kPaletteBytes;
  }
  if (flags & kFontFlag) {
    if (screen.font_height < 1 || screen.font_height > 32) return Fail(error, "font height outside 1-32");
    const size_t size = 256 * static_cast<size_t>(screen.font_height);
    if (file.size() < at + size) return Fail(error, "font cut short");
    screen.font.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size));
    at += size;
  }
  const size_t cells = static_cast<size_t>(screen.width) * screen.height;
  if (flags & kCompressFlag) return Decompress(file, at, cells, screen.cells, error);
  if (file.size() < at + cells * 2) return Fail(error, "cells cut short");
  screen.cells.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + cells * 2));
  return true;
}

bool ReadXBin(const std::string& path, TextScreen& screen, std::string& error) {
  Bytes file;
  if (!ReadBytes(path, file, error)) return false;
  if (!ParseXBin(file, screen, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool ForBlinkingMode(TextScreen& screen, const std::string& path, std::string& error) {
  if (!screen.non_blink) return true;
  for (size_t i = 1; i < screen.cells.size(); i += 2) {
    if (screen.cells[i] & 0x80) {
      const size_t cell = i / 2;
      return Fail(error, path + ": saved with iCE colours, and cell (column " +
                             std::to_string(cell % screen.width + 1) + ", row " +
                             std::to_string(cell / screen.width + 1) +
                             ") has a bright background, which blinks in the program (it runs with blinking on): "
                             "turn iCE colours off in the editor and use background colours 0-7 only");
    }
  }
  screen.non_blink = false;
  return true;
}

Bytes SauceRecord(const Sauce& s, size_t file_size) {
  Bytes b = {0x1A};
  PutText(b, "SAUCE00", 7);
  PutText(b, s.title, 35);
  PutText(b, s.author, 20);
  PutText(b, s.group, 20);
  PutText(b, s.date, 8);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(file_size >> (8 * k)));
  b.push_back(s.data_type);
  b.push_back(s.file_type);
  Put16(b, s.tinfo1);
  Put16(b, s.tinfo2);
  Put16(b, 0);
  Put16(b, 0);
  b.push_back(0);  // no comment block
  b.push_back(s.tflags);
  PutText(b, s.font_name, 22);
  return b;
}

Bytes XBinBytes(const TextScreen& screen, const Sauce& sauce) {
  Bytes b = {'X', 'B', 'I', 'N', 0x1A};
  Put16(b, static_cast<unsigned>(screen.width));
  Put16(b, static_cast<unsigned>(screen.height));
  b.push_back(static_cast<uint8_t>(screen.font_height));
  b.push_back(static_cast<uint8_t>((screen.has_palette ? kPaletteFlag : 0) | (screen.font.empty() ? 0 : kFontFlag) |
                                   (screen.non_blink ? kNonBlinkFlag : 0)));
  if (screen.has_palette) b.insert(b.end(), screen.palette.begin(), screen.palette.end());
  b.insert(b.end(), screen.font.begin(), screen.font.end());
  b.insert(b.end(), screen.cells.begin(), screen.cells.end());
  const Bytes record = SauceRecord(sauce, b.size());
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

bool ReadRawFont(const std::string& path, int glyph_height, Bytes& font, std::string& error) {
  if (!ReadBytes(path, font, error)) return false;
  if (font.size() != 256 * static_cast<size_t>(glyph_height)) {
    return Fail(error, path + ": a font of 8 x " + std::to_string(glyph_height) + " glyphs has " +
                           std::to_string(256 * glyph_height) + " bytes");
  }
  return true;
}

}  // namespace art
