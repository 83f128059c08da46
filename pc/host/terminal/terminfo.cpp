// The compiled terminfo format: a header of six little-endian 16-bit
// numbers (magic 0432 octal, or 01036 where numbers are 32 bits; the sizes
// of the names, the booleans, the numbers, the string offsets and the
// string table), the terminal's names, one byte per boolean, an even
// boundary, the numbers ("colors" is the 14th), the string offsets and
// table. After that (at an even boundary) may come the extended
// capabilities: five 16-bit counts (booleans, numbers, strings, offsets,
// table size), their values, and at the end of their table the names,
// the booleans' first.
#include "pc/host/terminal/terminfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pc::host {
namespace {

constexpr int kColoursIndex = 13;

struct Reader {
  std::string_view data;
  size_t at = 0;
  bool ok = true;
  int Short() {
    if (at + 2 > data.size()) {
      ok = false;
      return 0;
    }
    int v = static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8;
    at += 2;
    return v >= 0x8000 ? v - 0x10000 : v;
  }
  int Number(bool wide) {
    if (!wide) return Short();
    if (at + 4 > data.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
    at += 4;
    return static_cast<int32_t>(v);
  }
  void Skip(size_t n) {
    if (at + n > data.size()) ok = false;
    at = std::min(data.size(), at + n);
  }
  void Even() {
    if (at & 1) Skip(1);
  }
};

}  // namespace

bool ParseTermColours(std::string_view entry, TermColours& out) {
  Reader r{entry};
  int magic = r.Short();
  if (!r.ok || (magic != 0432 && magic != 01036)) return false;
  const bool wide = magic == 01036;
  const int names = r.Short(), bools = r.Short(), numbers = r.Short(), strings = r.Short(),
            table = r.Short();
  if (!r.ok || names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return false;
  r.Skip(static_cast<size_t>(names + bools));
  r.Even();
  for (int i = 0; i < numbers; ++i) {
    int v = r.Number(wide);
    if (i == kColoursIndex && v > 0) out.colours = v;
  }
  r.Skip(static_cast<size_t>(strings) * 2 + static_cast<size_t>(table));
  if (!r.ok) return false;
  // The extended capabilities, where there are any.
  r.Even();
  if (r.at + 10 > entry.size()) return true;
  const int ext_bools = r.Short(), ext_numbers = r.Short(), ext_strings = r.Short();
  r.Short();  // offsets in all, values' and names'
  const int ext_table = r.Short();
  if (!r.ok || ext_bools < 0 || ext_numbers < 0 || ext_strings < 0 || ext_table < 0) return true;
  std::vector<bool> flags;
  for (int i = 0; i < ext_bools; ++i) {
    flags.push_back(r.at < entry.size() && entry[r.at] == 1);
    r.Skip(1);
  }
  r.Even();
  std::vector<int> ext_values;
  for (int i = 0; i < ext_numbers; ++i) ext_values.push_back(r.Number(wide));
  std::vector<int> value_offsets;
  for (int i = 0; i < ext_strings; ++i) value_offsets.push_back(r.Short());
  std::vector<int> name_offsets;
  for (int i = 0; i < ext_bools + ext_numbers + ext_strings; ++i) name_offsets.push_back(r.Short());
  if (!r.ok || r.at + static_cast<size_t>(ext_table) > entry.size()) return true;
  std::string_view text = entry.substr(r.at, static_cast<size_t>(ext_table));
  // The names follow the string values (an absent one has offset -1):
  // the names' offsets count from the end of the last value.
  size_t names_at = 0;
  for (int off : value_offsets) {
    if (off < 0 || static_cast<size_t>(off) >= text.size()) continue;
    size_t end = text.find('\0', static_cast<size_t>(off));
    if (end == std::string_view::npos) return true;
    names_at = std::max(names_at, end + 1);
  }
  auto name = [&](int i) -> std::string_view {
    int off = name_offsets[static_cast<size_t>(i)];
    if (off < 0 || names_at + static_cast<size_t>(off) >= text.size()) return {};
    std::string_view rest = text.substr(names_at + static_cast<size_t>(off));
    return rest.substr(0, rest.find('\0'));
  };
  for (int i = 0; i < ext_bools; ++i) {
    std::string_view n = name(i);
    if ((n == "RGB" || n == "Tc") && flags[static_cast<size_t>(i)]) out.direct = true;
  }
  for (int i = 0; i < ext_numbers; ++i) {
    // RGB may also be a number (bits per colour).
    if (name(ext_bools + i) == "RGB" && ext_values[static_cast<size_t>(i)] > 0) out.direct = true;
  }
  return true;
}

bool ReadTermColours(const char* term, TermColours& out) {
  if (!term || !*term || std::strchr(term, '/') || !std::strcmp(term, ".") ||
      !std::strcmp(term, "..")) {
    return false;
  }
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.push_back(t);
  if (const char* home = std::getenv("HOME"); home && *home) {
    dirs.push_back(std::string(home) + "/.terminfo");
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                        "/usr/lib/terminfo", "/usr/local/share/terminfo"}) {
    dirs.push_back(d);
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream in(dir + "/" + sub + "/" + term, std::ios::binary);
      if (!in) continue;
      std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (entry.size() > (1u << 16)) continue;
      return ParseTermColours(entry, out);
    }
  }
  return false;
}

}  // namespace pc::host
