// Code page 437 and Unicode: every byte has a printable glyph (the control
// codes 00h-1Fh and 7Fh show as the PC's pictures).
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The character a byte stands for (FFh the no-break space, 00h U+0000).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte of a character, false when the code page lacks it.
bool UnicodeToCp437(char32_t c, uint8_t& byte);
void AppendUtf8(std::string& out, char32_t c);
// UTF-8 of one byte's glyph as the screen shows it (00h and FFh blank).
std::string Cp437ToUtf8(uint8_t byte);

}  // namespace pc
