// The line entry on a headless machine: what each variant stores, what it
// writes to standard output (echo, asterisks, bells) and what the screen
// shows, Backspace's erase included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "nupsetup/nupsetup.h"
#include "pc/pc.h"
#include "pc/start/boot.h"

namespace {

std::string output;
void (*screen_writer)(std::string_view) = nullptr;

// Standard output still reaches the screen, and is kept for the test.
void KeepOutput(std::string_view bytes) {
  output += bytes;
  screen_writer(bytes);
}

class EntryTest : public ::testing::Test {
 protected:
  void Boot(const std::string& keys) {
    pc::Settings settings;
    settings.keys = keys;
    std::string error;
    ASSERT_TRUE(pc::Boot(settings, error)) << error;
    booted_ = true;
    output.clear();
    screen_writer = pc::dos::detail::stdout_writer;
    pc::dos::detail::stdout_writer = KeepOutput;
  }
  void TearDown() override {
    if (!booted_) return;
    pc::dos::detail::stdout_writer = screen_writer;
    pc::Shutdown();
  }
  static char Cell(int x, int y) { return static_cast<char>(pc::TextBuffer()[((y - 1) * 80 + x - 1) * 2]); }
  // `count` cells from (x, y) on, running on over the ends of rows.
  static std::string Cells(int x, int y, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
      const int at = (y - 1) * 80 + x - 1 + i;
      s += Cell(at % 80 + 1, at / 80 + 1);
    }
    return s;
  }
  bool booted_ = false;
};

std::string Keys(const std::string& text) {
  std::string script = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') script += '\\';
    script += c;
  }
  return script + "\"";
}

struct EntryCase {
  const char* what;
  nupsetup::EntryVariant variant;
  int capacity;
  std::string keys;
  std::string stored;
  std::string shown;  // the cells from the entry's start on, blanks at the end dropped
  int bells;
};

class EntryCaseTest : public EntryTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryCaseTest, StoresEchoesAndRefuses) {
  const EntryCase& c = GetParam();
  Boot(c.keys);
  // Where "Enter your Iniquity path: " leaves the cursor.
  pc::console::GotoXY(27, 5);
  char buffer[80];
  std::memset(buffer, 0x55, sizeof buffer);
  c.variant(c.capacity, buffer);

  EXPECT_EQ(std::string(buffer), c.stored);
  // The whole buffer of capacity + 2 bytes is cleared; nothing past it is touched.
  for (int i = static_cast<int>(c.stored.size()); i < c.capacity + 2; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[c.capacity + 2], 0x55);

  std::string shown = Cells(27, 5, 54 + 80);
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), c.bells);
  if (c.variant == nupsetup::ReadNupEntry) {
    // A password reaches standard output only as asterisks.
    EXPECT_EQ(output.find_first_not_of("*\a "), std::string::npos) << output;
  }
}

using nupsetup::ReadNupEntry;
using nupsetup::ReadPathEntry;
using nupsetup::ReadTextEntry;
const std::string kA66(66, 'A');
const std::string kX40(40, 'x');

INSTANTIATE_TEST_SUITE_P(
    Variants, EntryCaseTest,
    ::testing::Values(
        EntryCase{"PathInCapitals", ReadPathEntry, 66, Keys("c:\\iniq\\iplx") + " Enter",
                  "C:\\INIQ\\IPLX", "C:\\INIQ\\IPLX", 0},
        EntryCase{"PathRefusesEachForbiddenCharacter", ReadPathEntry, 66,
                  Keys("a b*c+d\"e;f?g<h>i/j|k[l]m=n") + " Enter", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN", 13},
        EntryCase{"PathRefusesDoubledBackslashAndDot", ReadPathEntry, 66,
                  Keys("\\\\a..b\\.\\.") + " Enter", "\\A.B\\.\\.", "\\A.B\\.\\.", 2},
        EntryCase{"PathTakesADotFirst", ReadPathEntry, 66, Keys("..x") + " Enter", ".X", ".X", 1},
        EntryCase{"PathDoublingLooksAtTheCharacterNowLast", ReadPathEntry, 66,
                  Keys("a\\") + " Backspace " + Keys("\\") + " " + Keys("\\b") + " Backspace Backspace " +
                      Keys("\\") + " Enter",
                  "A\\", "A\\", 1},
        EntryCase{"PathTakesSixtySixCharacters", ReadPathEntry, 66, Keys(std::string(67, 'a')) + " Enter",
                  kA66, kA66, 1},
        EntryCase{"TextAsTypedWithPipeCodes", ReadTextEntry, 40, Keys("|04Hello |15World; a/b") + " Enter",
                  "|04Hello |15World; a/b", "|04Hello |15World; a/b", 0},
        EntryCase{"TextTakesFortyCharacters", ReadTextEntry, 40, Keys(std::string(41, 'x')) + " Enter", kX40,
                  kX40, 1},
        EntryCase{"NupInCapitalsShownAsAsterisks", ReadNupEntry, 20, Keys("se cret") + " Enter", "SE CRET",
                  "*******", 0},
        EntryCase{"NupTakesTwentyCharacters", ReadNupEntry, 20, Keys(std::string(21, 'n')) + " Enter",
                  std::string(20, 'N'), std::string(20, '*'), 1},
        // Line feed, zero byte, Esc, Tab, Ctrl-Z, and the two bytes of a
        // cursor and a function key: one bell each, nothing stored.
        EntryCase{"PathRefusesControlKeys", ReadPathEntry, 66,
                  "\"a\" key:0A key:00 key:1B key:09 key:1A Up F1 \"b\" Enter", "AB", "AB", 7},
        EntryCase{"TextRefusesControlKeys", ReadTextEntry, 40,
                  "\"a\" key:0A key:00 key:1B key:09 key:1A Up F1 \"b\" Enter", "ab", "ab", 7},
        EntryCase{"NupRefusesControlKeys", ReadNupEntry, 20,
                  "\"a\" key:0A key:00 key:1B key:09 key:1A Up F1 \"b\" Enter", "AB", "**", 7},
        EntryCase{"BackspaceErasesOneByOne", ReadTextEntry, 40,
                  "Backspace \"abc\" Backspace Backspace \"d\" Enter", "ad", "ad", 0},
        EntryCase{"BackspaceInAFullField", ReadTextEntry, 40, Keys(std::string(41, 'x')) + " Backspace \"z\" Enter",
                  std::string(39, 'x') + "z", std::string(39, 'x') + "z", 1},
        EntryCase{"BackspaceErasesAsterisks", ReadNupEntry, 20, "\"abc\" Backspace Enter", "AB", "**", 0},
        EntryCase{"EnterOnAnEmptyField", ReadPathEntry, 66, "Enter", "", "", 0}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.what); });

TEST_F(EntryTest, AskUntilFilledKeepsTheQuestionOpenWithoutAWord) {
  Boot("Enter Backspace Enter Enter \"x\" Enter");
  pc::console::GotoXY(27, 5);
  char buffer[nupsetup::kPathCapacity + 2];
  nupsetup::AskUntilFilled(ReadPathEntry, nupsetup::kPathCapacity, buffer);
  EXPECT_STREQ(buffer, "X");
  EXPECT_EQ(output, "X");
  EXPECT_EQ(pc::console::WhereX(), 28);
  EXPECT_EQ(pc::console::WhereY(), 5);
}

// A path of 66 characters after its 26-character prompt fills the row and
// runs 12 cells into the next; Backspace from column 1 erases the last cell
// of the row above. At the bottom row the screen has scrolled first.
class WrappedEntryTest : public EntryTest, public ::testing::WithParamInterface<int> {};

TEST_P(WrappedEntryTest, BackspaceCrossesTheRowEnd) {
  const int start_row = GetParam();
  const int first_row = start_row == 25 ? 24 : start_row;
  std::string keys = Keys(kA66);
  for (int i = 0; i < 13; ++i) keys += " Backspace";
  Boot(keys + " \"b\" Enter");
  pc::console::GotoXY(27, start_row);
  char buffer[nupsetup::kPathCapacity + 2];
  ReadPathEntry(nupsetup::kPathCapacity, buffer);
  EXPECT_EQ(std::string(buffer), std::string(53, 'A') + "B");
  EXPECT_EQ(Cells(27, first_row, 54), std::string(53, 'A') + "B");
  EXPECT_EQ(Cells(1, first_row + 1, 13), std::string(13, ' '));
  // The cursor went back to the start of the second row after the B.
  EXPECT_EQ(pc::console::WhereX(), 1);
  EXPECT_EQ(pc::console::WhereY(), first_row + 1);
}

TEST_P(WrappedEntryTest, ThirteenBackspacesLeaveTheCursorAtTheRowEnd) {
  const int start_row = GetParam();
  const int first_row = start_row == 25 ? 24 : start_row;
  std::string keys = Keys(kA66);
  for (int i = 0; i < 13; ++i) keys += " Backspace";
  Boot(keys + " Enter");
  pc::console::GotoXY(27, start_row);
  char buffer[nupsetup::kPathCapacity + 2];
  ReadPathEntry(nupsetup::kPathCapacity, buffer);
  EXPECT_EQ(std::string(buffer), std::string(53, 'A'));
  EXPECT_EQ(Cell(80, first_row), ' ');
  EXPECT_EQ(pc::console::WhereX(), 80);
  EXPECT_EQ(pc::console::WhereY(), first_row);
}

INSTANTIATE_TEST_SUITE_P(Rows, WrappedEntryTest, ::testing::Values(5, 25));

}  // namespace
