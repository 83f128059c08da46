// A test program: what it does is chosen by its first parameter.
#include <string>

#include "pc/pc.h"

namespace {

void Main() {
  using namespace pc;
  std::string what = dos::ParamStr(1);
  if (what == "hello") {
    // A command-line program: output at the cursor only.
    console::WriteLn("hello from the probe");
    rt::Halt(3);
  } else if (what == "screen") {
    console::SetTextAttr(0x1E);
    console::ClrScr();
    console::GotoXY(10, 5);
    console::Write("probe screen");
    char key = console::ReadKey();
    console::GotoXY(1, 7);
    console::Write(std::string("key ") + key);
    console::ReadKey();
    rt::Halt(static_cast<uint16_t>(key));
  } else if (what == "error") {
    rt::RunError(101);
  } else if (what == "graphics-error") {
    // A mode 13h screen in colour 1, then a run-time error.
    bios::SetVideoMode(0x13);
    for (int i = 0; i < 64000; ++i) FrameBuffer()[i] = 1;
    rt::RunError(203);
  } else if (what == "wait") {
    console::Delay(60000);
  } else if (what == "heap") {
    console::WriteLn(std::to_string(rt::MaxAvail()));
  } else if (what == "tone") {
    // Channel 0's carrier alone at full level, held for half a second.
    const uint8_t writes[][2] = {{0x20, 0x01}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x0F},
                                 {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x00},
                                 {0xC0, 0x00}, {0xA0, 0x44}, {0xB0, 0x32}};
    for (const auto& w : writes) {
      Out(0x388, w[0]);
      Out(0x389, w[1]);
    }
    console::Delay(500);
  } else if (what == "beep") {
    // The bell a tenth of a second in, then quiet.
    console::Delay(100);
    console::Write("\a");
    console::Delay(400);
  }
}

}  // namespace

int main(int argc, char** argv) { return pc::Run(argc, argv, Main); }
