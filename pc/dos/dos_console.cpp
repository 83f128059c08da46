// DOS console input and standard output: INT 21h 07h (raw input, no echo),
// 0Ah (buffered line input with echo through the BIOS teletype), and
// writes to handle 1, which go through the teletype too.
#include <string_view>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine/machine.h"

namespace pc::dos {

uint8_t ReadRawByte() {
  Enter();
  return keyboard::ReadByte();
}

// The buffer: byte 0 the size including the ending CR, byte 1 the count
// typed, then the characters and the CR. Backspace takes back the last
// character; Esc abandons the line (a backslash, a new line, start again);
// keys past size - 1 characters beep; Enter echoes a carriage return only.
// Extended keys (the template editing keys) are ignored.
void BufferedInput(uint8_t* buffer) {
  int size = buffer[0];
  if (size == 0) return;
  int count = 0;
  for (;;) {
    uint16_t code = keyboard::Read();
    uint8_t ch = static_cast<uint8_t>(code & 0xFF);
    if (ch == 0x00 || ch == 0xE0) continue;
    if (ch == 0x0D) {
      buffer[2 + count] = 0x0D;
      bios::Teletype(0x0D);
      break;
    }
    if (ch == 0x08) {
      if (count > 0) {
        --count;
        bios::Teletype(0x08);
        bios::Teletype(' ');
        bios::Teletype(0x08);
      }
      continue;
    }
    if (ch == 0x1B) {
      bios::Teletype('\\');
      bios::Teletype(0x0D);
      bios::Teletype(0x0A);
      count = 0;
      continue;
    }
    if (count >= size - 1) {
      Enter();
      SpeakerBeep();
      continue;
    }
    buffer[2 + count] = ch;
    ++count;
    // Every other byte is echoed as the glyph it is; the teletype would act
    // on BEL and LF, so those show as their pictures here.
    Enter();
    PutAtCursor(ch, true, 0, true);
  }
  buffer[1] = static_cast<uint8_t>(count);
}

namespace {
void TeletypeWriter(std::string_view bytes) {
  for (char c : bytes) bios::Teletype(static_cast<uint8_t>(c));
}
}  // namespace

void ConnectStdout() { detail::stdout_writer = TeletypeWriter; }

}  // namespace pc::dos
