// The byte arrays of the generated sources: the build's resource tools
// embed art, fonts and tunes as C++ definitions of one shape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace krltool {

// `declaration = {` the bytes in hex, sixteen a line, `};` and a new line;
// the declaration names the type and size ("const uint8_t Logo[4000]").
inline std::string ByteArray(std::string_view declaration, const uint8_t* data, size_t size) {
  std::string text(declaration);
  text.reserve(text.size() + size * 6 + 16);
  text += " = {";
  for (size_t i = 0; i < size; ++i) {
    if (i % 16 == 0) text += "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", data[i]);
    text += hex;
  }
  text += "\n};\n";
  return text;
}

}  // namespace krltool
