// The request form: the fields read one after the other at their boxes,
// then the saving animation, a key, the request written and the wipe.
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "reqgen.h"
#include "resources.h"
#include "screenkit.h"

namespace reqgen {

ModRequestRecord ModRequest;

namespace {

// Each field's box: its first input cell and its width, the longest entry.
struct Field {
  std::string* value;
  int column, row;
  uint8_t max_length;
};

void ReadField(const Field& f) {
  pc::console::GotoXY(f.column, f.row);
  ReadLine(*f.value, f.max_length);
}

}  // namespace

void RequestForm(std::string_view package_name) {
  ShowCursor();
  pc::console::ClrScr();
  std::memcpy(pc::TextBuffer(), FormScreenImage, sizeof FormScreenImage);
  ModRequest.Software = package_name;

  ReadField({&ModRequest.Nickname, 23, 12, 18});
  // An empty nickname abandons the form; it stays on the screen until the
  // menu draws over it.
  if (ModRequest.Nickname.empty()) return;
  ReadField({&ModRequest.Email, 28, 13, 25});
  ReadField({&ModRequest.PreferredModder, 26, 14, 20});
  ReadField({&ModRequest.BoardName, 18, 15, 21});
  ReadField({&ModRequest.BoardNumber, 51, 15, 12});
  for (int i = 1; i <= 5; ++i) ReadField({&ModRequest.ModInfo[i - 1], 8, 17 + i, 64});

  HideCursor();
  SlideInText(" saving.." + std::string(43, ' '));
  pc::console::Delay(1000);
  pc::console::GotoXY(30, 23);
  pc::console::Write(" done!    ");
  pc::console::WriteLn();
  // The request is written after this key, whichever it is.
  pc::console::ReadKey();
  WriteRequest();
  WipeScreen();
}

}  // namespace reqgen
