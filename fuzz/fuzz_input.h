// What the fuzz targets share: an input split into parts at NUL bytes (the
// text sources never hold one), and a scratch folder of the target's own.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace krlfuzz {

// The input's parts between NUL bytes; missing parts are empty.
inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size, size_t parts) {
  std::vector<std::string> out(parts);
  size_t part = 0;
  for (size_t i = 0; i < size && part < parts; ++i) {
    if (data[i] == 0) {
      ++part;
    } else {
      out[part] += static_cast<char>(data[i]);
    }
  }
  return out;
}

// The input's parts, each a 32-bit little-endian length and that many
// bytes (cut short at the end); missing parts are empty.
inline std::vector<std::string> SplitSized(const uint8_t* data, size_t size, size_t parts) {
  std::vector<std::string> out(parts);
  size_t at = 0;
  for (size_t part = 0; part < parts && at + 4 <= size; ++part) {
    const size_t len = size_t{data[at]} | size_t{data[at + 1]} << 8 | size_t{data[at + 2]} << 16 |
                       size_t{data[at + 3]} << 24;
    at += 4;
    const size_t n = len < size - at ? len : size - at;
    out[part].assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return out;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the temporary folder, made once a process.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "krlfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace krlfuzz
