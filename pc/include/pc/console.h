// The console library the programs were linked with: direct writes to the
// text buffer at the cursor in the current attribute, wrap after column 80,
// scroll below row 25, BEL/BS/LF/CR, key reads with extended keys as 00h and
// the scan code, key-waiting test, millisecond waits and the speaker beep.
// Positions are 1-based, column first.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc::console {

void ClrScr();                 // blanks in the current attribute, cursor to (1, 1)
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void TextColor(uint8_t colour);       // bits 0-3 := colour, blink cleared
void TextBackground(uint8_t colour);  // bits 4-6 := colour
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

void Write(char ch);
void Write(std::string_view s);
void WriteLn(std::string_view s = {});

// One byte a call: a character, or 00h and then the scan code on the next
// call. Waits for a key.
char ReadKey();
bool KeyPressed();

void Delay(unsigned ms);
void Beep();                  // the bell's short tone on the PC speaker

}  // namespace pc::console
