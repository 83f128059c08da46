// A DOS program for the host tests; its first parameter picks what it does.
//   keys N     shows the BIOS code of each of N keys, then ends
//   picture    a text screen of every colour, blink and line drawing, waits
//              ("picture still": no blinking and no cursor, a picture that
//              does not change with time)
//   graphics   a mode 13h picture, waits for a key
//   mouse      shows the driver's position and buttons at each key, Esc ends
//   wait       waits for a minute with the cursor off and the file
//              PROBE.TMP made; an exit procedure erases it and marks the
//              screen. Meanwhile PROBE.DAT is being replaced ("new", not
//              closed)
//   error      a screen, then run-time error 101 (error graphics: in mode 13h)
//   graphics-text  mode 13h with a line of BIOS text, waits for a key
//   hello      a command-line program: output at the cursor only
//   line       DOS buffered line input, then the line and its length
//   frame N    N keys taken as a game takes them: once a frame, the last of
//              the frame kept; then the keys and their count
//   storm S    mode 13h with every pixel changing every frame for S seconds
//              of BIOS ticks; then, in text mode, the frames it saw and the
//              keys it was given, and a key to end
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/pc.h"

namespace {

using namespace pc;

void MarkExit() {
  dos::Erase("PROBE.TMP");
  console::Write("exit chain ran");
}

void ShowKeys(int count) {
  console::SetTextAttr(0x1F);
  console::ClrScr();
  console::Write("keys:");
  for (int i = 0; i < count; ++i) {
    uint16_t code = keyboard::Read();
    char line[16];
    std::snprintf(line, sizeof line, "code %04X", code);
    console::GotoXY(1, 2 + i);
    console::Write(line);
  }
}

// Row 1: the 16 foreground colours on black; row 2: the 8 backgrounds;
// row 3: blinking text; row 4: line drawing codes whose 9th column repeats;
// the cursor at (5, 6).
void Picture(bool still) {
  console::SetTextAttr(0x07);
  console::ClrScr();
  for (int c = 0; c < 16; ++c) {
    console::GotoXY(1 + c * 5, 1);
    console::SetTextAttr(static_cast<uint8_t>(c));
    console::Write("Ab#");
  }
  for (int b = 0; b < 8; ++b) {
    console::GotoXY(1 + b * 10, 2);
    console::SetTextAttr(static_cast<uint8_t>(b << 4 | 0x0F));
    console::Write(" back ");
  }
  console::GotoXY(1, 3);
  console::SetTextAttr(still ? 0x0E : 0x8E);
  console::Write("blinking");
  console::GotoXY(1, 4);
  console::SetTextAttr(0x0A);
  for (int ch = 0xC0; ch <= 0xDF; ++ch) console::Write(static_cast<char>(ch));
  console::SetTextAttr(0x07);
  console::GotoXY(5, 6);
  if (still) bios::SetCursorType(0x2000);
  console::ReadKey();
}

void Graphics() {
  bios::SetVideoMode(0x13);
  // A palette of its own: 64 reds, greens, blues and greys.
  Out(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    int v = i & 63, band = i >> 6;
    Out(0x3C9, static_cast<uint8_t>(band == 0 || band == 3 ? v : 0));
    Out(0x3C9, static_cast<uint8_t>(band == 1 || band == 3 ? v : 0));
    Out(0x3C9, static_cast<uint8_t>(band == 2 || band == 3 ? v : 0));
  }
  uint8_t* fb = FrameBuffer();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) fb[y * 320 + x] = static_cast<uint8_t>((x / 5) + 64 * (y / 50));
  }
  console::ReadKey();
  bios::SetVideoMode(3);
}

void Storm(int seconds) {
  bios::SetVideoMode(0x13);
  uint8_t* fb = FrameBuffer();
  std::string keys;
  int frames = 0;
  uint32_t start = bios::Ticks();
  while (bios::Ticks() - start < static_cast<uint32_t>(seconds * 182 / 10)) {
    for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>(i * 7 + frames * 13 + i / 320);
    while (In(0x3DA) & 8) {
    }
    while (!(In(0x3DA) & 8)) {
    }
    ++frames;
    while (keyboard::Waiting()) keys += static_cast<char>(keyboard::Read() & 0xFF);
  }
  bios::SetVideoMode(3);
  char line[64];
  std::snprintf(line, sizeof line, "frames %d keys %s.", frames, keys.c_str());
  console::Write(line);
  console::ReadKey();
}

void Mouse() {
  Regs r;
  r.ax = 0;
  Intr(0x33, r);
  console::SetTextAttr(0x07);
  console::ClrScr();
  for (int line = 1;; ++line) {
    char key = console::ReadKey();
    if (key == 0x1B) break;
    Regs q;
    q.ax = 3;
    Intr(0x33, q);
    char text[40];
    std::snprintf(text, sizeof text, "mouse %d %d %d", q.cx, q.dx, q.bx);
    console::GotoXY(1, line);
    console::Write(text);
  }
}

void Line() {
  console::ClrScr();
  uint8_t buffer[258] = {255};
  dos::BufferedInput(buffer);
  std::string text(reinterpret_cast<char*>(buffer + 2), buffer[1]);
  console::GotoXY(1, 10);
  console::Write("line " + std::to_string(text.size()) + ": " + text);
}

// Waits for the next vertical retrace, as a game paces its frames.
void WaitFrame() {
  while (In(0x3DA) & 8) {
  }
  while (!(In(0x3DA) & 8)) {
  }
}

void Frame(int count) {
  console::ClrScr();
  std::string keys;
  while (static_cast<int>(keys.size()) < count) {
    WaitFrame();
    char key = 0;
    while (console::KeyPressed()) key = console::ReadKey();
    if (key) keys += key;
  }
  console::GotoXY(1, 10);
  console::Write("frame " + std::to_string(keys.size()) + ": " + keys);
}

void Main() {
  std::string what = dos::ParamStr(1);
  if (what == "keys") {
    ShowKeys(std::atoi(dos::ParamStr(2).c_str()));
  } else if (what == "picture") {
    Picture(dos::ParamStr(2) == "still");
  } else if (what == "graphics") {
    Graphics();
  } else if (what == "storm") {
    Storm(std::atoi(dos::ParamStr(2).c_str()));
  } else if (what == "mouse") {
    Mouse();
  } else if (what == "wait") {
    console::ClrScr();
    uint16_t handle;
    if (dos::Create("PROBE.TMP", handle) == 0) dos::Close(handle);
    uint16_t replacing = 0;
    uint16_t done = 0;
    if (dos::Create("PROBE.DAT", replacing) == 0) dos::Write(replacing, "new", 3, done);
    rt::ExitProc = MarkExit;
    bios::SetCursorType(0x2000);
    console::Write("waiting ");
    console::Delay(60000);
  } else if (what == "error") {
    if (dos::ParamStr(2) == "graphics") bios::SetVideoMode(0x13);
    console::SetTextAttr(0x1F);
    console::ClrScr();
    console::WriteLn("about to fail");
    rt::RunError(101);
  } else if (what == "graphics-text") {
    bios::SetVideoMode(0x13);
    console::WriteLn("text in mode 13h");
    console::ReadKey();
  } else if (what == "line") {
    Line();
  } else if (what == "frame") {
    Frame(std::atoi(dos::ParamStr(2).c_str()));
  } else if (what == "hello") {
    console::WriteLn("hello from the probe");
    console::Write("no line end");
    rt::Halt(3);
  }
}

}  // namespace

// Under the leak checker: the D-Bus library that SDL uses in a window keeps
// a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) { return pc::Run(argc, argv, Main); }
