// Sixel: DCS q, then "Pan;Pad;Ph;Pv (pixel aspect 1:1 and the size), the
// colour registers as #n;2;r;g;b in percent, and the picture in bands six
// pixel rows high. Within a band each colour is one pass from the left: a
// character 3Fh + a 6-bit mask (bit 0 the band's top row) per column, a run
// as !count and the character, $ back to the band's start for the next
// colour, - to the next band. Columns a colour does not touch are skipped
// with the empty mask '?', and nothing follows a colour's last column.
//
// Kitty: ESC _ G keys ; base64 payload ESC \, at most 4096 payload bytes a
// chunk, m=1 on every chunk but the last.
#include "pc/host/terminal/terminal_pictures.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

namespace pc::host {
namespace {

// Appends the number n in decimal.
void Number(std::string& out, int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, static_cast<size_t>(len));
}

int Percent(uint32_t v) { return static_cast<int>((v * 100 + 127) / 255); }

// One colour's pass over a band, built up column by column.
struct Pass {
  std::string data;
  int next_x = 0;      // the column after the last one given
  char run = 0;        // the character being repeated, and how often
  int run_length = 0;

  void Flush() {
    if (run_length == 0) return;
    if (run_length > 3) {
      data += '!';
      Number(data, run_length);
      data += run;
    } else {
      data.append(static_cast<size_t>(run_length), run);
    }
    run_length = 0;
  }
  void Put(char c, int count) {
    if (c != run) {
      Flush();
      run = c;
    }
    run_length += count;
  }
};

}  // namespace

void IndexColours(const uint8_t* rgb, int width, int height, IndexedImage& image) {
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  image.palette.clear();
  std::unordered_map<uint32_t, uint8_t> index;
  uint32_t last = 0xFFFFFFFF;
  uint8_t last_index = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(rgb[i * 3]) << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    if (c != last) {
      last = c;
      auto it = index.find(c);
      if (it != index.end()) {
        last_index = it->second;
      } else if (image.palette.size() < 256) {
        last_index = static_cast<uint8_t>(image.palette.size());
        image.palette.push_back(c);
        index.emplace(c, last_index);
      } else {
        int best = 0, best_d = 1 << 30;
        for (size_t e = 0; e < image.palette.size(); ++e) {
          int dr = static_cast<int>(image.palette[e] >> 16) - static_cast<int>(c >> 16);
          int dg = static_cast<int>((image.palette[e] >> 8) & 255) - static_cast<int>((c >> 8) & 255);
          int db = static_cast<int>(image.palette[e] & 255) - static_cast<int>(c & 255);
          int d = dr * dr + dg * dg + db * db;
          if (d < best_d) {
            best_d = d;
            best = static_cast<int>(e);
          }
        }
        last_index = static_cast<uint8_t>(best);
        index.emplace(c, last_index);
      }
    }
    image.pixels[i] = last_index;
  }
}

void EncodeSixel(const IndexedImage& image, int scale, int x, int y, int width, int height,
                 std::string& out) {
  out += "\x1bP0;1;0q\"1;1;";
  Number(out, width);
  out += ';';
  Number(out, height);
  // The colour registers the rectangle uses.
  std::array<bool, 256> used{};
  for (int sy = y / scale; sy <= (y + height - 1) / scale; ++sy) {
    const uint8_t* row = &image.pixels[static_cast<size_t>(sy) * image.width];
    for (int sx = x / scale; sx <= (x + width - 1) / scale; ++sx) used[row[sx]] = true;
  }
  for (size_t n = 0; n < image.palette.size(); ++n) {
    if (!used[n]) continue;
    uint32_t c = image.palette[n];
    out += '#';
    Number(out, static_cast<int>(n));
    out += ";2;";
    Number(out, Percent(c >> 16));
    out += ';';
    Number(out, Percent((c >> 8) & 255));
    out += ';';
    Number(out, Percent(c & 255));
  }
  std::array<Pass, 256> passes;
  std::array<bool, 256> in_band{};
  std::vector<uint8_t> order;  // the colours of this band, first seen first
  for (int band = 0; band < height; band += 6) {
    order.clear();
    const int rows = std::min(6, height - band);
    const uint8_t* src[6];
    for (int i = 0; i < rows; ++i) {
      src[i] = &image.pixels[static_cast<size_t>((y + band + i) / scale) * image.width];
    }
    // Output columns that show the same source column go as one run.
    for (int ox = 0; ox < width;) {
      int sx = (x + ox) / scale;
      int span = std::min(width - ox, (sx + 1) * scale - (x + ox));
      uint8_t colours[6];
      uint8_t masks[6];
      int distinct = 0;
      for (int i = 0; i < rows; ++i) {
        uint8_t c = src[i][sx];
        int k = 0;
        while (k < distinct && colours[k] != c) ++k;
        if (k == distinct) {
          colours[distinct] = c;
          masks[distinct++] = 0;
        }
        masks[k] = static_cast<uint8_t>(masks[k] | 1 << i);
      }
      for (int k = 0; k < distinct; ++k) {
        Pass& p = passes[colours[k]];
        if (!in_band[colours[k]]) {
          in_band[colours[k]] = true;
          order.push_back(colours[k]);
        }
        if (p.next_x < ox) p.Put('?', ox - p.next_x);
        p.Put(static_cast<char>(0x3F + masks[k]), span);
        p.next_x = ox + span;
      }
      ox += span;
    }
    for (size_t k = 0; k < order.size(); ++k) {
      Pass& p = passes[order[k]];
      p.Flush();
      out += '#';
      Number(out, order[k]);
      out += p.data;
      out += k + 1 < order.size() ? '$' : '-';
      p.data.clear();
      p.next_x = 0;
      p.run = 0;
      in_band[order[k]] = false;
    }
  }
  out += "\x1b\\";
}

namespace {

// Keys, then the zlib-compressed RGB in base64, 4096 characters a chunk.
void KittyChunks(const std::string& keys, const std::vector<uint8_t>& raw, std::string& out) {
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6);
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((packed_size + 2) / 3 * 4);
  for (uLongf i = 0; i < packed_size; i += 3) {
    uint32_t v = static_cast<uint32_t>(packed[i]) << 16;
    if (i + 1 < packed_size) v |= static_cast<uint32_t>(packed[i + 1]) << 8;
    if (i + 2 < packed_size) v |= packed[i + 2];
    text += kBase64[(v >> 18) & 63];
    text += kBase64[(v >> 12) & 63];
    text += i + 1 < packed_size ? kBase64[(v >> 6) & 63] : '=';
    text += i + 2 < packed_size ? kBase64[v & 63] : '=';
  }
  constexpr size_t kChunk = 4096;
  size_t at = 0;
  do {
    bool more = at + kChunk < text.size();
    out += "\x1b_G";
    if (at == 0) out += keys + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(text, at, std::min(kChunk, text.size() - at));
    out += "\x1b\\";
    at += kChunk;
  } while (at < text.size());
}

}  // namespace

void EncodeKitty(const uint8_t* rgb, int width, int height, int columns, int rows, int id,
                 std::string& out) {
  // Transmit and display, RGB, zlib, quietly (no replies), the cursor left
  // where it was.
  char keys[160];
  std::snprintf(keys, sizeof keys, "a=T,f=24,o=z,q=2,C=1,i=%d,p=1,s=%d,v=%d,c=%d,r=%d", id, width,
                height, columns, rows);
  KittyChunks(keys, std::vector<uint8_t>(rgb, rgb + static_cast<size_t>(width) * height * 3), out);
}

void EncodeKittyEdit(const uint8_t* rgb, int width, int x, int y, int w, int h, int id,
                     std::string& out) {
  // Frame 1 (the image itself) edited: the rectangle's pixels over it.
  char keys[160];
  std::snprintf(keys, sizeof keys, "a=f,i=%d,r=1,x=%d,y=%d,s=%d,v=%d,f=24,o=z,q=2", id, x, y, w, h);
  std::vector<uint8_t> part;
  part.reserve(static_cast<size_t>(w) * h * 3);
  for (int row = y; row < y + h; ++row) {
    const uint8_t* from = rgb + (static_cast<size_t>(row) * width + x) * 3;
    part.insert(part.end(), from, from + static_cast<size_t>(w) * 3);
  }
  KittyChunks(keys, part, out);
}

}  // namespace pc::host
