// The request generator's start-up, switches, screen font, music and the
// closing screen.
#include <string>

#include "music/music.h"
#include "music/tunes.h"
#include "pc/pc.h"
#include "reqgen.h"
#include "resources.h"
#include "screenkit.h"

#ifndef KRL_CONTACT_ADDRESS
#define KRL_CONTACT_ADDRESS "requests@krellwright.example.org"
#endif

namespace reqgen {

uint8_t FontEnabled = 1;
uint8_t SoundEnabled = 1;
const std::string_view ContactAddress = KRL_CONTACT_ADDRESS;

namespace {

constexpr size_t kMaxShortString = 255;

pc::rt::ExitProcedure saved_exit_proc = nullptr;

// Whatever ends the run, an error stop included, the tune must not keep
// playing from the timer tick after the program is gone.
void StopMusicOnExit() {
  pc::rt::ExitProc = saved_exit_proc;
  music::StopMusic();
}

// The first two parameters, upper-cased letter by letter (a-z only).
std::string UpperParam(int index) {
  std::string s = pc::dos::ParamStr(index).substr(0, kMaxShortString);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

void WriteHelpText() {
  pc::console::WriteLn("kRL97 requestor v1 - coded by quorlane");
  pc::console::WriteLn("commandline parameters:");
  pc::console::WriteLn("");
  pc::console::WriteLn("  /?       - help screen");
  pc::console::WriteLn("  /nosound - disable sound");
  pc::console::WriteLn("  /nofnt   - disable font");
  pc::console::WriteLn("");
}

// The contact line of both closing branches, cut to a short string.
std::string ContactLine() {
  std::string line = "|07send all questions and comments about krl requestor to|08: |15";
  line += ContactAddress;
  return line.substr(0, kMaxShortString);
}

// The request file as the closing screen names it: the name the writer gave
// it (characters unfit for a file name, the pipe code's bar among them,
// became "_"), spelled as it stands on disk, with the message's ".req".
std::string ClosingFileName() {
  std::string name = RequestFileName(".REQ");
  std::string stored;
  if (pc::dos::StoredName(name, stored) == pc::dos::kOk) name = stored;
  return name.substr(0, name.size() - 4) + ".req";
}

// The existence test: can the request file under this nickname be opened
// for reading. An empty nickname names no file.
bool RequestFileExists() {
  if (ModRequest.Nickname.empty()) return false;
  pc::rt::TextFile test;
  test.Assign(RequestFileName(".req"));
  test.Reset();
  if (pc::rt::IOResult() != 0) return false;
  test.Close();
  pc::rt::IOResult();
  return true;
}

}  // namespace

void LoadScreenFont() {
  pc::Regs r;
  r.ax = 0x0500;  // display page 0
  pc::Intr(0x10, r);
  r = {};
  r.ax = 0x0003;  // mode 3: 80 x 25 colour text
  pc::Intr(0x10, r);
  r = {};
  r.ax = 0x1110;  // user font into block 0, character height from BH
  r.bx = 0x1000;  // BH = 16 bytes a glyph, BL = block 0
  r.cx = 256;
  r.dx = 0;
  r.es_ptr = ScreenFont;
  pc::Intr(0x10, r);
}

void ShowClosingScreen() {
  if (!RequestFileExists()) {
    FadeOut(4);
    music::FadeMusic();
    pc::console::Delay(3000);
    music::StopMusic();
    ShowCursor();
    SetTextMode();
    SavePalette();
    WritelnPipe("|03kRL request generator v1 coded by quorlane");
    WritelnPipe("|07visit us! |15#kRL97 |07on |15EFNET");
    WritelnPipe(ContactLine());
    FadeIn(4);
    pc::rt::Halt(0);
  }
  SetTextMode();
  pc::console::ClrScr();
  WritelnPipe("|03kRL request generator v1 coded by quorlane");
  WritelnPipe("|07send |07\"|15" + ClosingFileName() + "|07\" |07to a member in #kRL97 |07on |15EFNET");
  WritelnPipe(ContactLine());
  music::FadeMusic();
  pc::console::Delay(3000);
  music::StopMusic();
  pc::rt::Halt(0);
}

void Main() {
  music::StartUpPlayer();
  saved_exit_proc = pc::rt::ExitProc;
  pc::rt::ExitProc = StopMusicOnExit;

  FontEnabled = 1;
  SoundEnabled = 1;
  const std::string param1 = UpperParam(1);
  const std::string param2 = UpperParam(2);
  if (param1 == "/?") {
    WriteHelpText();
    pc::rt::Halt(1);
  }
  for (const std::string& param : {param1, param2}) {
    if (param == "/NOFNT") FontEnabled = 0;
    if (param == "/NOSOUND") SoundEnabled = 0;
  }

  if (SoundEnabled == 1) {
    music::PlayMusic(music::tunes::kRequestMusic, sizeof music::tunes::kRequestMusic);
  }
  pc::console::WriteLn("kRL97 Request v1 /? For Help");
  pc::console::Delay(700);
  SavePalette();
  pc::console::ClrScr();
  if (FontEnabled == 1) LoadScreenFont();
  HideCursor();

  PackageMenu();

  // The menu ends the run itself, through the closing screen; this is the
  // main flow's own way out should it ever come back.
  ShowCursor();
  music::FadeMusic();
  pc::console::Delay(3000);
  music::StopMusic();
  pc::rt::Halt(0);
}

}  // namespace reqgen
