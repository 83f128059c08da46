// The part of zlib's interface the PNG writer uses, for the browser build:
// a zlib stream of stored (uncompressed) deflate blocks, and the CRC-32.
#pragma once
#include <cstddef>

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
typedef unsigned long uLongf;

#define Z_OK 0
#define Z_BUF_ERROR (-5)

uLong crc32(uLong crc, const Bytef* buf, uInt len);
uLong compressBound(uLong source_len);
// `level` is accepted and the data stored as it is.
int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level);
