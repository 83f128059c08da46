// Code page 437 and Unicode: every byte has a printable glyph (the control
// codes 00h-1Fh and 7Fh show as the PC's pictures).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The character a byte stands for (FFh the no-break space, 00h U+0000).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte of a character, false when the code page lacks it.
bool UnicodeToCp437(char32_t c, uint8_t& byte);
void AppendUtf8(std::string& out, char32_t c);
// The character at the front of UTF-8 text, and the bytes it takes. A byte
// that starts no character, or a sequence broken by a byte that does not
// continue it, gives kNotUtf8 and the bytes to pass over; text that ends
// inside a sequence gives 0.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
size_t DecodeUtf8(std::string_view text, char32_t& c);
// 00h, 20h and FFh show no glyph.
inline bool BlankGlyph(uint8_t byte) { return byte == 0x00 || byte == 0x20 || byte == 0xFF; }
// UTF-8 of one byte's glyph as the screen shows it (00h and FFh blank).
std::string Cp437ToUtf8(uint8_t byte);

}  // namespace pc
