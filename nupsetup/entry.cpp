// The line entry: raw DOS console input, one byte a key, with the program's
// own echo, bell and Backspace. Three variants share one routine.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "nupsetup.h"
#include "pc/console.h"
#include "pc/dos.h"

namespace nupsetup {
namespace {

enum class Variant { kPath, kText, kNup };

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kExtendedKey = 0x00;  // a cursor or function key: 00h, then its scan code

void WriteByte(uint8_t ch) {
  const char c = static_cast<char>(ch);
  pc::dos::WriteStdout(std::string_view(&c, 1));
}

void Bell() { WriteByte(kBell); }

// Blanks the cell before the cursor and leaves the cursor on it. In column
// 1 of an entry that has run over the end of a screen line, that cell is
// the last one of the row above.
void EraseLastCell() {
  int x = pc::console::WhereX();
  int y = pc::console::WhereY();
  if (x > 1) {
    --x;
  } else if (y > 1) {
    x = 80;
    --y;
  } else {
    return;
  }
  pc::console::GotoXY(x, y);
  WriteByte(' ');
  pc::console::GotoXY(x, y);
}

// Characters a DOS path cannot hold: blanks, wildcards, the characters
// COMMAND.COM treats as separators or redirections, and the switch
// character. A backslash or dot right after the same character is refused
// too, so an entry never holds "\\" or "..".
bool RefusedInPath(uint8_t ch, uint8_t last) {
  switch (ch) {
    case ' ': case '*': case '+': case '"': case ';': case '?': case '<': case '>':
    case '/': case '|': case '[': case ']': case '=':
      return true;
    case '\\': case '.':
      return ch == last;
    default:
      return false;
  }
}

void ReadEntry(Variant variant, int capacity, char* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(capacity) + 2);
  int taken = 0;
  for (;;) {
    uint8_t ch = pc::dos::ReadRawByte();
    if (variant != Variant::kText && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    if (ch == kBackspace) {
      if (taken > 0) {
        buffer[--taken] = 0;
        EraseLastCell();
      }
      continue;
    }
    if (ch == kEnter) {
      buffer[taken] = 0;
      return;
    }
    // A cursor or function key means nothing here: both its bytes go, with
    // one bell. Other control characters are refused as well, since a line
    // feed or a zero byte would break the line structure of TRLK.DAT and
    // the rest would only move the cursor about.
    if (ch == kExtendedKey) {
      pc::dos::ReadRawByte();
      Bell();
      continue;
    }
    if (ch < 0x20) {
      Bell();
      continue;
    }
    const uint8_t last = taken > 0 ? static_cast<uint8_t>(buffer[taken - 1]) : 0;
    if (variant == Variant::kPath && RefusedInPath(ch, last)) {
      Bell();
      continue;
    }
    if (taken == capacity) {
      Bell();
      continue;
    }
    buffer[taken++] = static_cast<char>(ch);
    // A password never reaches the screen: one asterisk a character.
    WriteByte(variant == Variant::kNup ? '*' : ch);
  }
}

}  // namespace

void ReadPathEntry(int capacity, char* buffer) { ReadEntry(Variant::kPath, capacity, buffer); }
void ReadTextEntry(int capacity, char* buffer) { ReadEntry(Variant::kText, capacity, buffer); }
void ReadNupEntry(int capacity, char* buffer) { ReadEntry(Variant::kNup, capacity, buffer); }

void AskUntilFilled(EntryVariant variant, int capacity, char* buffer) {
  do {
    variant(capacity, buffer);
  } while (buffer[0] == 0);
}

}  // namespace nupsetup
