// A module made with the tracker (music/tunes/NAME.hsc) standing in for a
// tune's score: hsccompose takes it as it is, pads it to the size of the
// program's tune, and refuses one the player or the program could not use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "module_builder.h"
#include "music/player.h"
#include "tests/common/run_program.h"
#include "tools/artfile/artfile.h"
#include "tools/hsccompose/score.h"

namespace {

namespace hsc = music::hsc;
using music_test::Capture;
using music_test::ClearWrites;
using music_test::ModuleBuilder;
using music_test::Note;
using music_test::RegWrite;
using music_test::Writes;

// Two patterns of a lead on channel 0 and a bass on channel 4, played
// 0, 1, 0 and round again.
std::vector<uint8_t> TrackerModule() {
  ModuleBuilder m(2);
  m.Instrument(0, {0x01, 0x01, 0x10, 0x00, 0xF4, 0xF4, 0x44, 0x44, 0x06, 0, 0, 0});
  m.Instrument(1, {0x21, 0x21, 0x08, 0x10, 0xF2, 0xF2, 0x24, 0x24, 0x0A, 0, 0, 0});
  m.Orders({0, 1, 0, 0xFF});
  m.Cell(0, 0, 0, hsc::kInstrumentChange, 0).Cell(0, 0, 4, hsc::kInstrumentChange, 1);
  for (int row = 1; row < 64; row += 4) {
    m.Cell(0, row, 0, Note(row % 12, 4), 0).Cell(1, row, 0, Note((row + 5) % 12, 5), 0);
    m.Cell(0, row, 4, Note(0, 2), 0).Cell(1, row + 2, 4, Note(7, 2), 0);
  }
  return m.bytes;
}

std::vector<RegWrite> Play(const std::vector<uint8_t>& module, int ticks) {
  music::Player player(Capture);
  EXPECT_TRUE(player.Start(module.data(), module.size()));
  ClearWrites();
  for (int t = 0; t < ticks; ++t) player.Tick();
  return Writes();
}

TEST(TrackerModule, StandsInForAScorePaddedToTheProgramsSize) {
  krltest::TempDir dir;
  const std::vector<uint8_t> module = TrackerModule();
  const std::string in = (dir / "reqgen.hsc").string();
  std::string error;
  ASSERT_TRUE(art::WriteBytes(in, module, error)) << error;
  const std::string out = (dir / "out.hsc").string(), cpp = (dir / "out.cpp").string();
  krltest::Result r = krltest::RunProgram(KRL_BIN_DIR "/hsccompose",
                                          {in, out, "--size", "7348", "--cpp", cpp, "kRequestMusic"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  art::Bytes made;
  ASSERT_TRUE(art::ReadBytes(out, made, error)) << error;
  ASSERT_EQ(made.size(), 7348u);
  EXPECT_EQ(std::vector<uint8_t>(made.begin(), made.begin() + module.size()), module);
  EXPECT_EQ(std::count(made.begin() + module.size(), made.end(), 0), 7348 - static_cast<long>(module.size()));
  EXPECT_NE(krltest::ReadFile(cpp).find("const uint8_t kRequestMusic[7348] = {"), std::string::npos);
  // The padding is patterns the order list never reaches: the same music.
  const std::vector<RegWrite> played = Play(module, 600);
  EXPECT_GT(played.size(), 100u);
  EXPECT_EQ(Play(std::vector<uint8_t>(made.begin(), made.end()), 600), played);

  // Without a size (krlinfo's tune) the module goes in as it is.
  r = krltest::RunProgram(KRL_BIN_DIR "/hsccompose", {in, out, "--cpp", cpp, "kInfoMusic", "kInfoMusicSize"},
                          dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(art::ReadBytes(out, made, error)) << error;
  EXPECT_EQ(std::vector<uint8_t>(made.begin(), made.end()), module);
}

TEST(TrackerModule, OneThePlayerOrTheProgramCannotUseIsRefused) {
  std::vector<uint8_t> wrong_order = TrackerModule();
  wrong_order[hsc::kOrderOffset + 2] = 7;
  const struct {
    const char* what;
    std::vector<uint8_t> module;
    size_t size;
    std::string error;
  } cases[] = {
      {"too short", std::vector<uint8_t>(2000, 0), 0, "2000 bytes is not a module the player takes"},
      {"larger than the program's tune", ModuleBuilder(6).bytes, 7348,
       "the program's tune has 7348 bytes (5 patterns), and this module has 8499 (6 patterns)"},
      {"an order entry past the patterns", wrong_order, 7348,
       "order position 2 plays pattern 7, and the module holds 2 patterns"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> m = c.module;
    std::string error;
    EXPECT_FALSE(hsccompose::FitModule(m, c.size, error)) << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
  // The tool names the file with the reason, and writes nothing.
  krltest::TempDir dir;
  const std::string in = (dir / "appgen.hsc").string(), out = (dir / "out.hsc").string();
  std::string error;
  ASSERT_TRUE(art::WriteBytes(in, ModuleBuilder(6).bytes, error)) << error;
  krltest::Result r = krltest::RunProgram(KRL_BIN_DIR "/hsccompose", {in, out, "--size", "7348"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind(in + ": the program's tune has 7348 bytes", 0), 0u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
