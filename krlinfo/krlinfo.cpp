#include "krlinfo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cursor.h"
#include "fader.h"
#include "resources.h"
#include "music/music.h"
#include "music/tunes.h"
#include "pc/pc.h"

namespace krlinfo {
namespace {

// Text attributes, all on the black background.
constexpr uint8_t kBlack = 0x00;
constexpr uint8_t kLightGrey = 0x07;
constexpr uint8_t kWhite = 0x0F;

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The tune: an HSC module held inside the program, played from its address.
const uint8_t* const InfoMusicModule = music::tunes::kInfoMusic;
const size_t& InfoMusicModuleSize = music::tunes::kInfoMusicSize;

// The ending's fades: a quick one to black, a slow one back in.
constexpr uint16_t kFadeOutStepMs = 1;
constexpr uint16_t kFadeInStepMs = 40;

// One cell of the text buffer at 1-based (column, row). Cells off the screen
// are not written.
void PutCell(int column, int row, char ch, uint8_t attr) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  uint8_t* cell = pc::TextBuffer() + ((row - 1) * kColumns + (column - 1)) * 2;
  cell[0] = static_cast<uint8_t>(ch);
  cell[1] = attr;
}

// Blanks in light grey from `column` to the end of the row.
void ClearRowFrom(int column, int row) {
  for (int x = column; x <= kColumns; ++x) PutCell(x, row, ' ', kLightGrey);
}

void WriteFrameLine(int column, int row) {
  for (int k = 0; k < kFrameLineLength; ++k) {
    PutCell(column + k, row, static_cast<char>(FrameLine[k]), kLightGrey);
  }
}

// INT 16h AH=01h: the BIOS keyboard buffer holds a key; it stays there.
bool KeyWaiting() { return pc::keyboard::Waiting(); }

void ThrowAwayWaitingKeys() {
  while (KeyWaiting()) pc::keyboard::Read();
}

// The show's test for a key: the key itself stays unread for the ending.
void Check() {
  if (KeyWaiting()) RunEnding();
}

void Wait(unsigned ms) { pc::console::Delay(ms); }

// A headline in row 17 and its wipe, from the column after its last
// character down to its first.
void RevealHeadline(int n, uint16_t step_delay_ms) {
  std::string_view text = Headlines[n - 1];
  RevealText(text, HeadlineColumn(static_cast<int>(text.size())), kHeadlineRow, step_delay_ms);
}
void WipeHeadline(int n, uint16_t step_delay_ms) {
  int length = static_cast<int>(Headlines[n - 1].size());
  int start = HeadlineColumn(length);
  WipeText(start + length, start, kHeadlineRow, step_delay_ms);
}

// One pass of the show, steps 1 to 8; returns after the last wipe.
void ShowCycle() {
  Check();
  Wait(700);
  RevealHeadline(1, 90);
  Check();
  Wait(1200);
  WipeHeadline(1, 90);
  Check();
  RevealHeadline(2, 70);
  Check();
  for (std::string_view line : PackageLines) {
    int length = static_cast<int>(line.size());
    int start = PackageColumn(length);
    RevealText(line, start, kPackageRow, 95);
    Wait(900);
    WipeText(start + length, start, kPackageRow, 90);
    Check();
  }
  Check();
  Wait(100);
  WipeHeadline(2, 70);
  Check();
  RevealHeadline(3, 70);
  Check();
  Wait(1200);
  WipeHeadline(3, 65);
}

}  // namespace

int HeadlineColumn(int length) { return (81 - length) / 2 + 1; }

int PackageColumn(int length) { return (80 - length) / 2; }

void RevealText(std::string_view text, int column, int row, uint16_t step_delay_ms) {
  const int length = static_cast<int>(text.size());
  // First pass over the text and three blanks: a white head, a grey tail,
  // and behind it the characters drawn black on black.
  const std::string s = std::string(text) + "   ";
  const int n = length + 3;
  for (int i = 1; i <= n; ++i) {
    Check();
    Wait(step_delay_ms);
    PutCell(column + i - 1, row, s[i - 1], kWhite);
    if (i >= 2) PutCell(column + i - 2, row, s[i - 2], kLightGrey);
    if (i >= 3) PutCell(column + i - 3, row, s[i - 3], kBlack);
  }
  Wait(120);
  // Second pass, right to left over a blank, the text and a blank, in the
  // text's own columns: a grey edge with the text turning white behind it.
  const std::string t = " " + std::string(text) + " ";
  for (int j = length + 2; j >= 1; --j) {
    Check();
    Wait(step_delay_ms / 2);
    PutCell(column + j - 2, row, t[j - 1], kLightGrey);
    if (j < length + 2) PutCell(column + j - 1, row, t[j], kWhite);
  }
}

void WipeText(int column1, int column2, int row, uint16_t step_delay_ms) {
  // The blank takes the current text colour, on black.
  const uint8_t attr = static_cast<uint8_t>(pc::console::TextAttr() & 0x8F);
  for (int x = std::max(column1, column2); x >= std::min(column1, column2); --x) {
    Wait(step_delay_ms / 2);
    PutCell(x, row, ' ', attr);
  }
}

void CollapseFrame() {
  // The two frame lines close in one row a step, wiping the logo, until a
  // single line stands in row 8.
  int top = 1;
  int bottom = 16;
  do {
    ClearRowFrom(2, top);
    ++top;
    WriteFrameLine(2, top);
    ClearRowFrom(2, bottom);
    --bottom;
    WriteFrameLine(2, bottom);
    Wait(100);
  } while (top < bottom);
  // That line shrinks towards the middle of the row and goes.
  for (int m = 77; m >= 2; --m) {
    Wait(20);
    ClearRowFrom(1, 8);
    int x = (80 - m) / 2;
    PutCell(x, 8, static_cast<char>(0xC3), kLightGrey);
    for (int k = 1; k <= m; ++k) PutCell(x + k, 8, static_cast<char>(0xC4), kLightGrey);
    PutCell(x + m + 1, 8, static_cast<char>(0xB4), kLightGrey);
  }
  ClearRowFrom(1, 8);
}

void RunEnding() {
  CollapseFrame();
  FadeToBlack(kFadeOutStepMs);
  pc::console::TextColor(7);
  pc::console::TextBackground(0);
  pc::console::ClrScr();
  std::memcpy(pc::TextBuffer(), ClosingScreenImage, sizeof ClosingScreenImage);
  music::FadeMusic();
  FadeToSaved(kFadeInStepMs);
  pc::console::GotoXY(1, 22);
  CursorOn();
  music::StopMusic();
  pc::console::WriteLn();
  pc::rt::Halt(0);
}

void Main() {
  // The fader's start-up comes first, so it keeps the palette DOS left.
  FaderCapture();

  music::PlayMusic(InfoMusicModule, InfoMusicModuleSize);
  CursorOff();
  pc::console::TextColor(7);
  pc::console::TextBackground(0);
  pc::console::ClrScr();
  std::memcpy(pc::TextBuffer(), InfoScreenImage, sizeof InfoScreenImage);
  ThrowAwayWaitingKeys();

  do {
    ShowCycle();
  } while (!KeyWaiting());
  // A key came during the last headline's wait or wipe: it is thrown away,
  // so the fade-in below runs to its end.
  ThrowAwayWaitingKeys();
  CollapseFrame();
  RunEnding();
}

}  // namespace krlinfo
