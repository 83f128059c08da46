// The BIOS type-ahead buffer: 15 keys, each a scan code and a character.
// A key without a character (arrows, function keys) has character 00h; the
// console read gives 00h and then the scan code. A key pressed while the
// buffer is full is dropped with a beep, as the BIOS does.
#pragma once
#include <cstdint>

namespace pc::keyboard {

inline constexpr int kBufferKeys = 15;

// Scan codes of the keys the programs use.
inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B,
                         kScanRight = 0x4D, kScanHome = 0x47, kScanEnd = 0x4F,
                         kScanPgUp = 0x49, kScanPgDn = 0x51, kScanIns = 0x52,
                         kScanDel = 0x53, kScanF1 = 0x3B, kScanAltF1 = 0x68;

// INT 16h AH=01h: is a key waiting (does not remove it).
bool Waiting();
// INT 16h AH=00h: remove and return the next key, waiting for one.
uint16_t Read();
// Drop everything waiting.
void Flush();
int Count();

}  // namespace pc::keyboard
