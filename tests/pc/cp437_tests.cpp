// Code page 437 and UTF-8: the one decoder the hosts' text input and the
// DOS names use, and the round trip of every byte's glyph.
#include <gtest/gtest.h>

#include <string>

#include "pc/video/cp437.h"

namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  // Bytes the decoder passes over, for bad input too; 0 when the text is empty or ends inside a
  // character.
  size_t length;
  char32_t c;
};

class DecodeUtf8Test : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, TakesOneCharacterOrSaysWhatToPassOver) {
  const DecodeCase& k = GetParam();
  char32_t c = 0;
  EXPECT_EQ(pc::DecodeUtf8(k.text, c), k.length);
  EXPECT_EQ(c, k.c);
}

// In BrokenAfterTwo, E2 calls for three bytes but 'A' cannot continue it, so the length is 2 and
// the 'A' is left for the next call. The literals are split there because \x96A would read as one
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    testing::Values(
        DecodeCase{"Ascii", "A!", 1, U'A'},
        DecodeCase{"TwoBytes", "\xc3\xa9x", 2, U'\u00e9'},
        DecodeCase{"ThreeBytes", "\xe2\x96\x91", 3, U'\u2591'},
        DecodeCase{"FourBytes", "\xf0\x9f\x98\x80", 4, U'\U0001F600'},
        DecodeCase{"StrayContinuation", "\x80" "A", 1, pc::kNotUtf8},
        DecodeCase{"OverlongLead", "\xc0\x80", 1, pc::kNotUtf8},
        DecodeCase{"PastUnicode", "\xf5\x80\x80\x80", 1, pc::kNotUtf8},
        DecodeCase{"BrokenAfterTwo", "\xe2\x96" "A", 2, pc::kNotUtf8},
        DecodeCase{"EndsInside", "\xe2\x96", 0, pc::kNotUtf8},
        DecodeCase{"Empty", "", 0, pc::kNotUtf8}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Cp437Test, EveryGlyphDecodesBackToItsByte) {
  // Starts at 1, so byte 0 has no round trip checked here.
  for (int b = 1; b < 256; ++b) {
    std::string utf8;
    pc::AppendUtf8(utf8, pc::Cp437ToUnicode(static_cast<uint8_t>(b)));
    char32_t c = 0;
    // A length equal to the whole string shows that the glyph was encoded as exactly one
    // character.
    ASSERT_EQ(pc::DecodeUtf8(utf8, c), utf8.size()) << b;
    uint8_t back = 0;
    ASSERT_TRUE(pc::UnicodeToCp437(c, back)) << b;
    EXPECT_EQ(back, b);
  }
}

}  // namespace
