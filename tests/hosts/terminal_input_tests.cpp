// Terminal input: the byte sequences terminals send, decoded into BIOS codes
// and mouse events.
#include "pc/host/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace pc::host {
namespace {

std::vector<TerminalEvent> Decode(TerminalInput& in, const std::string& bytes,
                                  bool timed_out = false) {
  in.Feed(bytes.data(), bytes.size());
  std::vector<TerminalEvent> events;
  in.Take(events, timed_out);
  return events;
}

std::vector<uint16_t> Codes(const std::string& bytes) {
  TerminalInput in;
  std::vector<uint16_t> codes;
  for (const TerminalEvent& e : Decode(in, bytes, true)) codes.push_back(e.code);
  return codes;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  uint16_t code;
};

class KeySequence : public testing::TestWithParam<KeyCase> {};

TEST_P(KeySequence, DecodesToTheBiosCode) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Codes(c.bytes), std::vector<uint16_t>{c.code}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequence,
    testing::Values(
        KeyCase{"a", "a", 0x1E61}, KeyCase{"A", "A", 0x1E41}, KeyCase{"1", "1", 0x0231},
        KeyCase{"question", "?", 0x353F}, KeyCase{"space", " ", 0x3920},
        KeyCase{"Enter", "\r", 0x1C0D}, KeyCase{"Backspace DEL", "\x7f", 0x0E08},
        KeyCase{"Backspace BS", "\b", 0x0E08}, KeyCase{"Tab", "\t", 0x0F09},
        KeyCase{"Ctrl+A", "\x01", 0x1E01}, KeyCase{"Ctrl+C", "\x03", 0x2E03},
        KeyCase{"Up", "\x1b[A", 0x4800}, KeyCase{"Down", "\x1b[B", 0x5000},
        KeyCase{"Right", "\x1b[C", 0x4D00}, KeyCase{"Left", "\x1b[D", 0x4B00},
        KeyCase{"Up application mode", "\x1bOA", 0x4800},
        KeyCase{"Home", "\x1b[H", 0x4700}, KeyCase{"End", "\x1b[F", 0x4F00},
        KeyCase{"Home vt", "\x1b[1~", 0x4700}, KeyCase{"End vt", "\x1b[4~", 0x4F00},
        KeyCase{"Ins", "\x1b[2~", 0x5200}, KeyCase{"Del", "\x1b[3~", 0x5300},
        KeyCase{"PgUp", "\x1b[5~", 0x4900}, KeyCase{"PgDn", "\x1b[6~", 0x5100},
        KeyCase{"F1 SS3", "\x1bOP", 0x3B00}, KeyCase{"F4 SS3", "\x1bOS", 0x3E00},
        KeyCase{"F1 rxvt", "\x1b[11~", 0x3B00}, KeyCase{"F1 linux", "\x1b[[A", 0x3B00},
        KeyCase{"F5", "\x1b[15~", 0x3F00}, KeyCase{"F6", "\x1b[17~", 0x4000},
        KeyCase{"F10", "\x1b[21~", 0x4400},
        KeyCase{"Alt+F1 xterm", "\x1b[1;3P", 0x6800},
        KeyCase{"Alt+F9", "\x1b[20;3~", 0x7000}, KeyCase{"Alt+F10", "\x1b[21;3~", 0x7100},
        KeyCase{"Alt+F1 ESC prefix", "\x1b\x1bOP", 0x6800},
        KeyCase{"Alt+F10 ESC prefix", "\x1b\x1b[21~", 0x7100},
        KeyCase{"Shift+F1", "\x1b[1;2P", 0x5400}, KeyCase{"Ctrl+F1", "\x1b[1;5P", 0x5E00},
        KeyCase{"Ctrl+Left", "\x1b[1;5D", 0x7300}, KeyCase{"Shift+Tab", "\x1b[Z", 0x0F00},
        KeyCase{"Alt+x", "\x1bx", 0x2D00}, KeyCase{"Alt+1", "\x1b" "1", 0x7800},
        KeyCase{"e acute (UTF-8)", "\xc3\xa9", 0x0082},
        KeyCase{"light shade (UTF-8)", "\xe2\x96\x91", 0x00B0},
        KeyCase{"lone Esc", "\x1b", 0x011B}),
    [](const testing::TestParamInfo<KeyCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(TerminalInput, SeveralKeysInOneReadAndUnknownSequencesDropped) {
  // A device attributes answer between the keys is not a key.
  EXPECT_EQ(Codes("ab\x1b[?1;2c\x1b[A\r"),
            (std::vector<uint16_t>{0x1E61, 0x3062, 0x4800, 0x1C0D}));
}

TEST(TerminalInput, AnEscapeWaitsForTheRestOfItsSequence) {
  TerminalInput in;
  // The sequence comes in two reads: nothing until it is complete.
  EXPECT_TRUE(Decode(in, "\x1b").empty());
  EXPECT_TRUE(in.Pending());
  auto events = Decode(in, "[A");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 0x4800);
  EXPECT_FALSE(in.Pending());
  // A lone ESC is the Esc key once the wait is over, and the next byte is
  // a key of its own.
  EXPECT_TRUE(Decode(in, "\x1b").empty());
  events = Decode(in, "", true);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 0x011B);
  // A UTF-8 character split between reads.
  EXPECT_TRUE(Decode(in, "\xc3").empty());
  events = Decode(in, "\xa9");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 0x0082);
}

TEST(TerminalInput, MouseReportsTrackPositionAndButtons) {
  TerminalInput in;
  struct Step {
    std::string bytes;
    int column, row;
    uint16_t buttons;
  };
  const Step steps[] = {
      {"\x1b[<35;3;4M", 2, 3, 0},   // moved, no button
      {"\x1b[<0;10;5M", 9, 4, 1},   // left pressed
      {"\x1b[<32;11;5M", 10, 4, 1},  // dragged
      {"\x1b[<2;11;5M", 10, 4, 3},  // right pressed too
      {"\x1b[<0;11;5m", 10, 4, 2},  // left released
      {"\x1b[<64;11;5M", 10, 4, 2},  // wheel: not a button
      {"\x1b[<2;11;5m", 10, 4, 0},
      // The older X10 form: button, column and row each + 32, 1-based.
      {std::string("\x1b[M") + char(32 + 0) + char(33 + 7) + char(33 + 2), 7, 2, 1},
      {std::string("\x1b[M") + char(32 + 3) + char(33 + 7) + char(33 + 2), 7, 2, 0},
  };
  for (const Step& s : steps) {
    auto events = Decode(in, s.bytes);
    ASSERT_EQ(events.size(), 1u) << s.bytes.substr(1);
    EXPECT_EQ(events[0].kind, TerminalEvent::Kind::kMouse);
    EXPECT_EQ(events[0].column, s.column);
    EXPECT_EQ(events[0].row, s.row);
    EXPECT_EQ(events[0].buttons, s.buttons) << s.bytes.substr(1);
  }
}

// The Esc key is never lost to what the terminal sends around it: the
// answer to the host's status request after each frame, the device
// attributes, a capability answer, mouse motion. Each stream is read in two
// reads split at every offset (a slow link splits a terminal's writes
// anywhere), and in one read, as a pty hands over bytes that came together;
// where the split falls between the Esc and the terminal's write, the lone
// ESC's time-out may also pass between the reads.
TEST(TerminalInput, EscIsNeverSwallowedByAnswersOrMouseReports) {
  struct Noise {
    const char* name;
    std::string bytes;
    int mouse;  // mouse events in it
  };
  const Noise noises[] = {
      {"status answer", "\x1b[0n", 0},
      {"two status answers", "\x1b[0n\x1b[0n", 0},
      {"device attributes", "\x1b[?62;22c", 0},
      {"capability answer", "\x1bP1+r524742=382f38\x1b\\", 0},
      {"kitty answer", "\x1b_Gi=31;OK\x1b\\", 0},
      {"SGR mouse motion", "\x1b[<35;10;5M\x1b[<35;11;5M", 2},
      {"X10 mouse motion", std::string("\x1b[M") + char(32 + 35) + char(40) + char(40), 1},
  };
  for (const Noise& noise : noises) {
    for (bool esc_first : {true, false}) {
      const std::string stream = esc_first ? "\x1b" + noise.bytes : noise.bytes + "\x1b";
      for (size_t split = 0; split <= stream.size(); ++split) {
        const bool between = split == 0 || split == stream.size() ||
                             split == (esc_first ? 1 : stream.size() - 1);
        for (bool wait_between : {false, true}) {
          if (wait_between && !between) continue;
          TerminalInput in;
          std::vector<TerminalEvent> events;
          in.Feed(stream.data(), split);
          in.Take(events, wait_between);
          in.Feed(stream.data() + split, stream.size() - split);
          in.Take(events, false);
          in.Take(events, true);
          int keys = 0, mouse = 0;
          for (const TerminalEvent& e : events) {
            if (e.kind == TerminalEvent::Kind::kMouse) {
              ++mouse;
            } else {
              ++keys;
              EXPECT_EQ(e.code, 0x011B) << noise.name << " split at " << split;
            }
          }
          EXPECT_EQ(keys, 1) << noise.name << (esc_first ? " after" : " before") << " Esc, split at "
                             << split << (wait_between ? ", timed out between" : "");
          EXPECT_EQ(mouse, noise.mouse) << noise.name << " split at " << split;
          EXPECT_FALSE(in.Pending()) << noise.name;
        }
      }
    }
  }
}

// A key typed after Esc, in a later read, is a key after Esc, not Alt with
// it; in one write (as a terminal sends Alt) it is Alt with the key.
TEST(TerminalInput, AKeyInALaterReadIsNotAltWithIt) {
  struct Case {
    const char* name;
    std::string then;
    std::vector<uint16_t> apart, together;
  };
  const Case cases[] = {
      {"x", "x", {0x011B, 0x2D78}, {0x2D00}},
      {"Enter", "\r", {0x011B, 0x1C0D}, {0x1C00}},
      {"Up", "\x1b[A", {0x011B, 0x4800}, {0x9800}},
      {"F1", "\x1bOP", {0x011B, 0x3B00}, {0x6800}},
      {"Esc", "\x1b", {0x011B, 0x011B}, {0x011B, 0x011B}},
      {"e acute", "\xc3\xa9", {0x011B, 0x0082}, {0x011B, 0x0082}},
  };
  for (const Case& c : cases) {
    TerminalInput apart;
    std::vector<uint16_t> got;
    for (const TerminalEvent& e : Decode(apart, "\x1b")) got.push_back(e.code);
    for (const TerminalEvent& e : Decode(apart, c.then, true)) got.push_back(e.code);
    EXPECT_EQ(got, c.apart) << c.name;
    EXPECT_EQ(Codes("\x1b" + c.then), c.together) << c.name;
  }
}

// Between the brackets of a paste every line end (CR LF, LF or CR) is one
// Enter; a bare LF typed is Ctrl+Enter as before.
TEST(TerminalInput, APastedLineEndIsEnter) {
  EXPECT_EQ(Codes("\x1b[200~a\nb\r\nc\rd\x1b[201~\n"),
            (std::vector<uint16_t>{0x1E61, 0x1C0D, 0x3062, 0x1C0D, 0x2E63, 0x1C0D, 0x2064,
                                   0x1C0A}));
}

}  // namespace
}  // namespace pc::host

namespace pc::host {
namespace {

TEST(TerminalReplies, AnswersToTheQueriesAreTakenOutOfTheKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool attributes, sixel, kitty;
    int cell_w, cell_h;
  };
  const Case cases[] = {
      {"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, false, 0, 0},
      {"no graphics", "\x1b[?62;1;6;22c", true, false, false, 0, 0},
      {"class 4 is not sixel", "\x1b[?4;6c", true, false, false, 0, 0},
      {"kitty, cell size, attributes", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c", true, false,
       true, 10, 20},
      {"kitty says no", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", true, true, false, 0, 0},
      {"nothing answered yet", "", false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    TerminalInput in;
    // Keys typed around the answer stay keys.
    std::vector<TerminalEvent> events = Decode(in, "a" + c.bytes + "b", true);
    ASSERT_EQ(events.size(), 2u) << c.name;
    EXPECT_EQ(events[0].code, 0x1E61) << c.name;
    EXPECT_EQ(events[1].code, 0x3062) << c.name;
    const TerminalReplies& r = in.replies();
    EXPECT_EQ(r.attributes, c.attributes) << c.name;
    EXPECT_EQ(r.sixel, c.sixel) << c.name;
    EXPECT_EQ(r.kitty, c.kitty) << c.name;
    EXPECT_EQ(r.cell_width, c.cell_w) << c.name;
    EXPECT_EQ(r.cell_height, c.cell_h) << c.name;
  }
  // An answer split across reads waits for its end; Alt+_ on its own is a key.
  TerminalInput in;
  EXPECT_TRUE(Decode(in, "\x1b_Gi=31;O").empty());
  EXPECT_TRUE(Decode(in, "K\x1b\\").empty());
  EXPECT_TRUE(in.replies().kitty);
  TerminalInput alt;
  std::vector<TerminalEvent> events = Decode(alt, "\x1b_", true);
  EXPECT_EQ(events.size(), 1u);
}

// What the terminal says of its colours when asked by name.
TEST(TerminalReplies, CapabilityAnswersTellTheColours) {
  struct Case {
    const char* name;
    std::string bytes;
    int answers;
    bool direct;
    int colours;
  };
  const Case cases[] = {
      {"RGB", "\x1bP1+r524742=382f382f38\x1b\\", 1, true, 0},
      {"Tc", "\x1bP1+r5463\x1b\\", 1, true, 0},
      {"neither, 256 colours",
       "\x1bP0+r524742\x1b\\\x1bP0+r5463\x1b\\\x1bP1+r636F6C6F7273=323536\x1b\\", 3, false,
       256},
      {"rendition read back in direct colour", "\x1bP1$r0;48:2::1:2:3m\x1b\\", 1, true, 0},
      {"rendition read back as a palette colour", "\x1bP1$r0;48;5;16m\x1b\\", 1, false, 0},
      {"not asked", "", 0, false, 0},
  };
  for (const Case& c : cases) {
    TerminalInput in;
    std::vector<TerminalEvent> events = Decode(in, "a" + c.bytes, true);
    EXPECT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(in.replies().capability_answers, c.answers) << c.name;
    EXPECT_EQ(in.replies().direct_colour, c.direct) << c.name;
    EXPECT_EQ(in.replies().colours, c.colours) << c.name;
  }
}

}  // namespace
}  // namespace pc::host
