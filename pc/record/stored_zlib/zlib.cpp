#include "zlib.h"

#include <cstring>

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (!buf) return 0;
  uLong c = crc ^ 0xFFFFFFFFul;
  for (uInt i = 0; i < len; ++i) {
    c ^= buf[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0 - (c & 1)));
  }
  return c ^ 0xFFFFFFFFul;
}

// A stored block holds at most 65535 bytes behind its 5-byte header; the
// stream has a 2-byte header and the 4-byte Adler-32 at its end.
uLong compressBound(uLong n) { return n + (n / 65535 + 1) * 5 + 6; }

int compress2(Bytef* dest, uLongf* dest_len, const Bytef* src, uLong n, int) {
  if (*dest_len < compressBound(n)) return Z_BUF_ERROR;
  Bytef* out = dest;
  *out++ = 0x78;
  *out++ = 0x01;
  uLong a = 1, b = 0;
  uLong at = 0;
  do {
    uLong len = n - at > 65535 ? 65535 : n - at;
    *out++ = at + len == n ? 1 : 0;
    *out++ = static_cast<Bytef>(len);
    *out++ = static_cast<Bytef>(len >> 8);
    *out++ = static_cast<Bytef>(~len);
    *out++ = static_cast<Bytef>(~len >> 8);
    std::memcpy(out, src + at, len);
    out += len;
    for (uLong i = 0; i < len; ++i) {
      a = (a + src[at + i]) % 65521;
      b = (b + a) % 65521;
    }
    at += len;
  } while (at < n);
  uLong adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) *out++ = static_cast<Bytef>(adler >> s);
  *dest_len = static_cast<uLongf>(out - dest);
  return Z_OK;
}
