// A module written with the tracker (SMKEREM.HSC from the shared test data
// beside the project; built only where it is there): the first ticks'
// register writes as the format gives them, its tempo, and its loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module_builder.h"
#include "music/player.h"

namespace {

using music::Player;
using music_test::Capture;
using music_test::ClearWrites;
using music_test::RegWrite;
using music_test::Writes;
namespace hsc = music::hsc;

std::vector<uint8_t> ReadReferenceModule() {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(KRL_REFERENCE_MODULE, "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

class ReferenceModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ReadReferenceModule();
    ASSERT_FALSE(module_.empty()) << "cannot read " KRL_REFERENCE_MODULE;
    ASSERT_EQ(module_.size(), 13107u);  // ten patterns
    ASSERT_TRUE(player_.Start(module_.data(), module_.size()));
  }
  std::vector<RegWrite> TickWrites() {
    ClearWrites();
    player_.Tick();
    return Writes();
  }

  std::vector<uint8_t> module_;
  Player player_{Capture};
};

// The eleven writes that load instrument `number` into channel `ch`, read
// straight off the file's bytes.
std::vector<RegWrite> InstrumentLoad(const std::vector<uint8_t>& module, int ch, int number) {
  const uint8_t* ins = module.data() + number * 12;
  uint8_t mod = hsc::kModulatorOffset[ch];
  uint8_t car = mod + 3;
  auto fix = [](uint8_t v) { return static_cast<uint8_t>(v & 0x40 ? v ^ 0x80 : v); };
  return {{uint8_t(0x20 + car), ins[0]}, {uint8_t(0x20 + mod), ins[1]},
          {uint8_t(0x40 + car), fix(ins[2])}, {uint8_t(0x40 + mod), fix(ins[3])},
          {uint8_t(0x60 + car), ins[4]}, {uint8_t(0x60 + mod), ins[5]},
          {uint8_t(0x80 + car), ins[6]}, {uint8_t(0x80 + mod), ins[7]},
          {uint8_t(0xC0 + ch), ins[8]}, {uint8_t(0xE0 + car), ins[9]},
          {uint8_t(0xE0 + mod), ins[10]}};
}

TEST_F(ReferenceModule, FirstRowsPlayAsTheFormatGivesThem) {
  // Position 0 is pattern 0: row 0 loads the instruments 4, 7, 8, 6, 9 and
  // 0 (four times) into channels 0..8.
  std::vector<RegWrite> expected;
  const int instruments[9] = {4, 7, 8, 6, 9, 0, 0, 0, 0};
  for (int ch = 0; ch < 9; ++ch) {
    std::vector<RegWrite> load = InstrumentLoad(module_, ch, instruments[ch]);
    expected.insert(expected.end(), load.begin(), load.end());
  }
  EXPECT_EQ(TickWrites(), expected);
  EXPECT_TRUE(TickWrites().empty());
  // Row 1 breaks to position 1 (pattern 3) and writes nothing.
  EXPECT_TRUE(TickWrites().empty());
  EXPECT_EQ(player_.position(), 1);
  EXPECT_TRUE(TickWrites().empty());

  // Pattern 3 row 0: E-1 on 0 (instrument 4), C-2 with volume C5h on 1
  // (instrument 7: FM, carrier KSL 40h after the fix-up), C-1 on 2
  // (instrument 8), E-2 on 4 (instrument 9, fine tune 7: 458 + 7 = 1D1h).
  const std::vector<RegWrite> row0 = {
      {0xB0, 0x00}, {0xA0, 0xCA}, {0xB0, 0x25},
      {0xB1, 0x00}, {0x44, 0x54}, {0x41, 0x14}, {0xA1, 0x6B}, {0xB1, 0x29},
      {0xB2, 0x00}, {0xA2, 0x6B}, {0xB2, 0x25},
      {0xB4, 0x00}, {0xA4, 0xD1}, {0xB4, 0x29},
  };
  EXPECT_EQ(TickWrites(), row0);
  EXPECT_TRUE(TickWrites().empty());
  // Row 1: the same notes on 0 and 1 restart from their own block.
  const std::vector<RegWrite> row1 = {
      {0xB0, 0x05}, {0xA0, 0xCA}, {0xB0, 0x25},
      {0xB1, 0x09}, {0x44, 0x54}, {0x41, 0x14}, {0xA1, 0x6B}, {0xB1, 0x29},
  };
  EXPECT_EQ(TickWrites(), row1);
}

TEST_F(ReferenceModule, LoopsBackToTheStartAfterItsLastPattern) {
  // Orders 0 3 4 1 2 1 2 5 6 1 7 8 9 8 9 FFh: 2 rows of pattern 0 and 14
  // whole patterns, a row every second tick.
  const int song_ticks = 2 * (2 + 14 * 64);
  std::vector<RegWrite> first = TickWrites();
  std::vector<int> positions;
  for (int t = 1; t < song_ticks; ++t) {
    player_.Tick();
    if (t % 128 == 4) positions.push_back(player_.position());
  }
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(player_.position(), 0);
  EXPECT_EQ(player_.row(), 0);
  // Back at position 0 the same instrument loads come again.
  EXPECT_EQ(TickWrites(), first);
  EXPECT_FALSE(player_.halted());
}

}  // namespace
