// The BBS package menu: a check mark moved with the arrow keys over eight
// items, picked with Enter.
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "reqgen.h"
#include "resources.h"
#include "screenkit.h"

namespace reqgen {

namespace {

constexpr char kUpArrow = '\x1E';    // the font's triangle glyphs
constexpr char kDownArrow = '\x1F';
constexpr char kCheckMark = '\xFB';
constexpr char kEnter = 0x0D;
// Second codes of the extended keys, compared after upper-casing, so that
// 68h (Alt+F1) and 70h (Alt+F9) count as "H" and "P" too.
constexpr char kScanUp = 0x48;
constexpr char kScanDown = 0x50;

constexpr int kItems = 8;
constexpr int kFirstItemRow = 12;  // item k stands in row 11 + k
constexpr int kHintRow = 21;
constexpr int kUpArrowColumn = 35;
constexpr int kDownArrowColumn = 37;
constexpr unsigned kFlashMs = 100;

constexpr std::string_view kItemNames[kItems] = {
    " renegade", " quorlane", " iniquity",     " obv/2",
    " pcboard",  " system/x", " misc program", " get me out!"};
constexpr std::string_view kPackageNames[7] = {"renegade", "quorlane", "iniquity", "obv/2",
                                               "pcboard",  "system/x", "misc"};

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void ShowMenuImage() { std::memcpy(pc::TextBuffer(), MenuScreenImage, sizeof MenuScreenImage); }

// " k r e l l w r i g h t" and blanks up to 61 characters.
std::string GroupNameBanner() {
  std::string s;
  for (char c : std::string_view("krellwright")) {
    s += ' ';
    s += c;
  }
  s.resize(61, ' ');
  return s;
}

void FlashArrow(int column, char arrow) {
  pc::console::GotoXY(column, kHintRow);
  WritePipe(std::string("|08") + arrow);
  pc::console::GotoXY(column, kHintRow);
  WritePipe(std::string("|15") + arrow);
  pc::console::GotoXY(column, kHintRow);
  pc::console::Delay(kFlashMs);
  pc::console::GotoXY(column, kHintRow);
  WritePipe(std::string("|08") + arrow);
}

}  // namespace

std::string_view MenuItemName(int k) { return k >= 1 && k <= kItems ? kItemNames[k - 1] : ""; }

void FlashUpArrow() { FlashArrow(kUpArrowColumn, kUpArrow); }

void FlashDownArrow() { FlashArrow(kDownArrowColumn, kDownArrow); }

int SelectMenuItem(int selection) {
  for (;;) {
    HideCursor();
    pc::console::TextColor(15);
    ShowMenuImage();
    pc::console::GotoXY(33, kFirstItemRow - 1 + selection);
    WritePipe(std::string("|09") + kCheckMark + "|08]|15");
    pc::console::TextBackground(0);
    pc::console::Write(MenuItemName(selection));
    pc::console::TextBackground(0);

    char key = UpCase(pc::console::ReadKey());
    if (key == 0) {
      key = UpCase(pc::console::ReadKey());
      if (key == kScanDown) {
        selection = selection == kItems ? 1 : selection + 1;
        FlashDownArrow();
      } else if (key == kScanUp) {
        selection = selection == 1 ? kItems : selection - 1;
        FlashUpArrow();
      }
    }
    if (key == kEnter) return selection;
  }
}

void PackageMenu() {
  for (;;) {
    pc::console::ClrScr();
    HideCursor();
    ShowMenuImage();
    pc::console::GotoXY(31, kHintRow);
    WritePipe(std::string("|07use |08") + kUpArrow + "|07/|08" + kDownArrow + " |07to move");
    SlideInText(GroupNameBanner());
    int selection = 1;
    pc::console::TextBackground(0);
    pc::console::TextColor(15);
    selection = SelectMenuItem(selection);
    if (selection == kItems) ShowClosingScreen();
    // Items 1 to 7 open the form for their package; the menu comes back
    // after every one of them, the misc program's included.
    RequestForm(kPackageNames[selection - 1]);
  }
}

}  // namespace reqgen
