// Machine-time rendering: writes at their exact samples, the resampler's
// pass and stop bands, the lock-free stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "pc/synth/opl2.h"
#include "pc/synth/resampler.h"
#include "pc/synth/stream.h"
#include "synth_test_util.h"

namespace {

using pc::synth::kChipRateHz;
using pc::synth::Renderer;
using pc::synth::Resampler;
using pc::synth::Stream;

struct Write {
  int64_t t_ns;
  uint8_t reg;
  uint8_t value;
};

// A voice on channel 0 (instant attack, held, instant release) keyed on at
// key_on_ns.
std::vector<Write> ToneKeyedAt(int64_t key_on_ns, int fnum = 0x244, int block = 4) {
  std::vector<Write> w = {{0, 0x01, 0x20}, {0, 0x20, 0x01}, {0, 0x40, 0x3F}, {0, 0x60, 0x00},
                          {0, 0x23, 0x21}, {0, 0x43, 0x00}, {0, 0x63, 0xF0}, {0, 0x83, 0x0F},
                          {0, 0xC0, 0x00}, {0, 0xA0, static_cast<uint8_t>(fnum & 0xFF)},
                          {0, 0xB0, static_cast<uint8_t>(block << 2 | fnum >> 8)}};
  w.push_back({key_on_ns, 0xB0, static_cast<uint8_t>(0x20 | block << 2 | fnum >> 8)});
  return w;
}

std::vector<int16_t> RenderWrites(int rate_hz, const std::vector<Write>& writes, int64_t end_ns) {
  Renderer r(rate_hz);
  r.Reset(0);
  std::vector<int16_t> out;
  for (const Write& w : writes) r.Write(w.t_ns, w.reg, w.value);
  r.RenderUntil(end_ns, out);
  return out;
}

size_t FirstNonZero(const std::vector<int16_t>& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0) return i;
  }
  return s.size();
}

TEST(Renderer, WriteTakesEffectAtItsExactChipSample) {
  // Chip sample k plays at k / 49716 s; a write at t acts from the first
  // sample at or after t.
  struct Case {
    int64_t t_ns;
    size_t first_sample;
  };
  const Case cases[] = {
      {1, 1},                // just after sample 0
      {1234567, 62},         // 61.377 samples
      {1000000000, 49716},   // exactly on sample 49716
      {1000000001, 49717},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> s = RenderWrites(kChipRateHz, ToneKeyedAt(c.t_ns), c.t_ns + 10000000);
    EXPECT_EQ(FirstNonZero(s), c.first_sample) << c.t_ns;
  }
  // Output length follows machine time: every sample before the end time.
  EXPECT_EQ(RenderWrites(kChipRateHz, {}, 1000000000).size(), 49716u);
  EXPECT_EQ(RenderWrites(44100, {}, 1000000000).size(), 44100u);
  EXPECT_EQ(RenderWrites(44100, {}, 1000000001).size(), 44101u);
}

TEST(Renderer, ResampledOutputKeepsMachineTime) {
  // 1225 samples at 44100 Hz are exactly 1381 at 49716 Hz: a write moved by
  // that much moves the resampled output by exactly 1225 samples.
  const int64_t shift_ns = 27777778;  // 1225 / 44100 s, rounded up
  const int64_t t_ns = 1000000;
  std::vector<int16_t> a = RenderWrites(44100, ToneKeyedAt(t_ns), 200000000);
  std::vector<int16_t> b = RenderWrites(44100, ToneKeyedAt(t_ns + shift_ns), 200000000);
  ASSERT_GT(synth_test::Peak(a), 1000);
  for (size_t i = 0; i + 1225 < b.size(); ++i) ASSERT_EQ(b[i + 1225], a[i]) << i;
  // The onset sits where the chip put it plus the filter's constant delay.
  Resampler probe(kChipRateHz, 44100);
  double onset_s = 50.0 / kChipRateHz + probe.delay() / static_cast<double>(kChipRateHz);
  size_t loud = 0;
  while (loud < a.size() && std::abs(a[loud]) < 5) ++loud;
  EXPECT_NEAR(static_cast<double>(loud), onset_s * 44100, 3.0);
}

TEST(Renderer, HowTheRenderingIsCutDoesNotChangeTheSamples) {
  std::vector<Write> writes = ToneKeyedAt(3000000);
  // Vibrato and notes changing at odd times.
  writes.push_back({3000000, 0xBD, 0x40});
  writes.push_back({3000000, 0x23, 0x61});
  for (int i = 1; i < 30; ++i) {
    int64_t t = 3000000 + i * 7654321;
    writes.push_back({t, 0xA0, static_cast<uint8_t>(0x44 + i * 5)});
    writes.push_back({t + 333, 0xB0, static_cast<uint8_t>((i % 4 ? 0x20 : 0) | 0x12)});
  }
  for (int rate : {kChipRateHz, 44100}) {
    std::vector<int16_t> whole = RenderWrites(rate, writes, 300000000);
    Renderer r(rate);
    r.Reset(0);
    std::vector<int16_t> pieces;
    int64_t t = 0;
    size_t next = 0;
    while (t < 300000000) {
      t = std::min<int64_t>(t + 1234567, 300000000);
      while (next < writes.size() && writes[next].t_ns <= t) {
        r.Write(writes[next].t_ns, writes[next].reg, writes[next].value);
        ++next;
      }
      r.RenderUntil(t, pieces);
    }
    EXPECT_EQ(pieces, whole) << rate;
  }
}

// Where the processor has them, 512-bit vectors run the filter; the plain
// loop must give the very same samples, up to the clamped full scale.
TEST(Resampler, VectorUnitsGiveTheSameSamplesAsThePlainLoop) {
  std::vector<int16_t> in(20000);
  uint32_t noise = 1;
  for (int16_t& s : in) {
    noise = noise * 1664525u + 1013904223u;
    s = static_cast<int16_t>(noise >> 16);
  }
  for (int rate : {48000, 44100, 22050}) {
    auto run = [&](std::vector<int16_t>& out) {
      Resampler r(kChipRateHz, rate);
      r.Push(in.data(), static_cast<int>(in.size()));
      out.resize(static_cast<size_t>(rate / 3));
      ASSERT_EQ(r.InputNeeded(static_cast<int>(out.size())), 0);
      r.Pull(out.data(), static_cast<int>(out.size()));
    };
    std::vector<int16_t> vector, plain;
    run(vector);
    Resampler::UseVectorUnits(false);
    run(plain);
    Resampler::UseVectorUnits(true);
    EXPECT_EQ(vector, plain) << rate;
    EXPECT_NE(std::count(vector.begin(), vector.end(), int16_t{32767}), 0) << rate;
  }
}

// A pure tone of `hz` through the resampler: output level relative to input.
double ResamplerGainDb(int out_rate, double hz) {
  Resampler r(kChipRateHz, out_rate);
  const int n_in = kChipRateHz;
  std::vector<int16_t> in(static_cast<size_t>(n_in));
  for (int i = 0; i < n_in; ++i) {
    in[static_cast<size_t>(i)] =
        static_cast<int16_t>(std::lround(10000.0 * std::sin(2 * std::numbers::pi * hz * i / kChipRateHz)));
  }
  r.Push(in.data(), n_in);
  int n_out = out_rate * 9 / 10;
  std::vector<int16_t> out(static_cast<size_t>(n_out));
  EXPECT_EQ(r.InputNeeded(n_out), 0);
  r.Pull(out.data(), n_out);
  // Skip the start-up, then compare RMS levels.
  double rms = std::max(1e-6, synth_test::Rms(out, static_cast<size_t>(out_rate / 10)));
  return 20.0 * std::log10(rms / (10000.0 / std::sqrt(2.0)));
}

TEST(Resampler, PassesTheAudioBandAndStopsWhatWouldAlias) {
  struct Case {
    int out_rate;
    double hz;
    double min_db, max_db;
  };
  const Case cases[] = {
      {44100, 440.0, -0.05, 0.05},   {44100, 5000.0, -0.05, 0.05}, {44100, 18000.0, -0.1, 0.1},
      {48000, 19500.0, -0.1, 0.1},
      // The edge of the band, where the filter rolls off: the figures of the
      // long-standing filter (-1.44 and -15.99 dB at 44100 Hz, -2.62 and
      // -21.81 dB at 48000 Hz), which a shorter or cheaper one must keep.
      {44100, 20000.0, -1.5, -1.4},  {44100, 21000.0, -16.1, -15.9},
      {48000, 22000.0, -2.7, -2.55}, {48000, 23000.0, -21.9, -21.7},
      // Above the output's Nyquist frequency: folded back it would be heard
      // at 44100 - 23000 = 21100 Hz, or lower. The filter stops 90 dB; a
      // tone at -3 dBFS measures at the 16-bit output's floor, 86 to 90 dB
      // down.
      {44100, 22000.0, -200.0, -85.0}, {44100, 22600.0, -200.0, -85.0},
      {44100, 24000.0, -200.0, -85.0}, {48000, 24000.0, -200.0, -85.0},
      {48000, 24500.0, -200.0, -85.0},
      // Up-sampling passes the chip's band too.
      {96000, 15000.0, -0.1, 0.1},
  };
  for (const Case& c : cases) {
    double db = ResamplerGainDb(c.out_rate, c.hz);
    EXPECT_GE(db, c.min_db) << c.out_rate << " Hz out, tone " << c.hz;
    EXPECT_LE(db, c.max_db) << c.out_rate << " Hz out, tone " << c.hz;
  }
}

TEST(Renderer, OutputKeepsTheChipsLevelAndSaturatesAfterTheResampler) {
  // A full-level sine at a device rate peaks at the chip's 4084 (-18.1 dBFS),
  // within 0.1 dB.
  std::vector<int16_t> tone = RenderWrites(44100, ToneKeyedAt(0), 200000000);
  EXPECT_NEAR(synth_test::Peak(tone), 4084, 50);
  // Nine loud additive voices in phase clip at the chip; the filter's ringing
  // at the clipped corners goes past the limits and must saturate there too.
  std::vector<Write> chord = {{0, 0x01, 0x20}};
  for (int ch = 0; ch < 9; ++ch) {
    int m = synth_test::kModOffset[ch];
    for (int off : {m, m + 3}) {
      chord.push_back({0, static_cast<uint8_t>(0x20 + off), 0x21});
      chord.push_back({0, static_cast<uint8_t>(0x40 + off), 0x00});
      chord.push_back({0, static_cast<uint8_t>(0x60 + off), 0xF0});
    }
    chord.push_back({0, static_cast<uint8_t>(0xC0 + ch), 0x01});
    chord.push_back({0, static_cast<uint8_t>(0xA0 + ch), 0x00});
    chord.push_back({0, static_cast<uint8_t>(0xB0 + ch), 0x2A});
  }
  for (int rate : {44100, 48000}) {
    std::vector<int16_t> s = RenderWrites(rate, chord, 200000000);
    int at_limit = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      at_limit += s[i] == 32767 || s[i] == -32768;
      ASSERT_LT(std::abs(s[i] - s[i - 1]), 16000) << rate << " Hz, sample " << i << ": wrapped";
    }
    EXPECT_GT(at_limit, 1000) << rate;
  }
}

TEST(Stream, PullAppliesPushedWritesAtTheirSamples) {
  std::vector<Write> writes = ToneKeyedAt(2500000);
  for (int i = 1; i < 20; ++i) {
    writes.push_back({2500000 + i * 9876543, 0xB0, static_cast<uint8_t>((i & 1 ? 0 : 0x20) | 0x12)});
  }
  const int64_t end_ns = 250000000;
  for (int rate : {kChipRateHz, 48000}) {
    std::vector<int16_t> expected = RenderWrites(rate, writes, end_ns);
    Stream stream(rate);
    for (const Write& w : writes) stream.Push(w.t_ns, w.reg, w.value);
    std::vector<int16_t> got(expected.size());
    // Pull in uneven blocks, as an audio device might ask.
    size_t done = 0;
    int block = 333;
    while (done < got.size()) {
      int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), got.size() - done));
      stream.Pull(got.data() + done, n);
      done += static_cast<size_t>(n);
      block = block == 333 ? 2048 : 333;
    }
    EXPECT_EQ(got, expected) << rate;
    EXPECT_NEAR(stream.clock_ns(), end_ns, 1e9 / rate);
  }
}

TEST(Stream, SetClockAppliesEarlierWritesAtOnce) {
  Stream stream(kChipRateHz);
  stream.SetClock(5000000000);
  EXPECT_EQ(stream.clock_ns(), 5000000000);
  // Stamped long before the clock: the tone starts with the first sample.
  for (const Write& w : ToneKeyedAt(1000000000)) stream.Push(w.t_ns, w.reg, w.value);
  // And a key off stamped 1000 samples after the clock.
  int64_t off_ns = 5000000000 + 1000 * 1000000000LL / kChipRateHz + 1;
  stream.Push(off_ns, 0xB0, 0x12);
  std::vector<int16_t> s(4000);
  stream.Pull(s.data(), 4000);
  EXPECT_NE(s[0], 0);
  EXPECT_GT(synth_test::Peak(std::vector<int16_t>(s.begin(), s.begin() + 1000)), 1500);
  // The release (4 steps a sample) is over 128 samples after the key off.
  EXPECT_NE(synth_test::Peak(std::vector<int16_t>(s.begin() + 1001, s.begin() + 1020)), 0);
  // Only the output coupling's few-hertz tail is left.
  EXPECT_LE(synth_test::Peak(std::vector<int16_t>(s.begin() + 1001 + 130, s.end())), 8);
  EXPECT_NEAR(stream.clock_ns(), 5000000000 + 4000 * 1e9 / kChipRateHz, 1);
}

TEST(Stream, FullRingDropsAndCountsWritesWithoutLosingQueuedOnes) {
  Stream stream(kChipRateHz);
  const uint32_t extra = 10;
  // The queued writes: the tone's set-up first, then filler writes.
  std::vector<Write> tone = ToneKeyedAt(0);
  for (const Write& w : tone) stream.Push(w.t_ns, w.reg, w.value);
  for (uint32_t i = static_cast<uint32_t>(tone.size()); i < Stream::kQueueEntries + extra; ++i) {
    stream.Push(1000, 0xA1, 0x00);
  }
  EXPECT_EQ(stream.dropped(), extra);
  std::vector<int16_t> s(512);
  stream.Pull(s.data(), 512);
  EXPECT_GT(synth_test::Peak(s), 1500);
  // Room again after the pull.
  stream.Push(0, 0xB0, 0x00);
  EXPECT_EQ(stream.dropped(), extra);
}

TEST(Stream, FollowsADriftingDeviceByTrimmingTheRatioWithoutJumps) {
  // A device that plays its second of samples in a little less or more
  // than a second of the host's clock, asking for a block at a time, and the
  // host seeing each request up to 1.5 ms late or early.
  // At a device rate, in the window's blocks and in half of them, and at the
  // chip's own rate (no resampling at all).
  struct Device {
    int rate;
    int block;
  };
  for (Device device : {Device{48000, 2048}, Device{48000, 1024}, Device{kChipRateHz, 1024}})
  for (double ppm : {-1500.0, -300.0, 300.0, 1500.0}) {
    const int rate = device.rate, block_size = device.block;
    SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block_size);
    const double nominal_ns = block_size * 1e9 / rate;
    Stream stream(rate);
    std::vector<int16_t> s(block_size);
    double host_ns = 1e9;  // when this block is asked for, by the host's clock
    uint32_t noise = 12345;
    int64_t last_clock = -1;
    double worst_late_drift = 0;
    for (int block = 0; block < rate * 60 / block_size; ++block) {
      noise = noise * 1664525u + 1013904223u;
      double jitter = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 3e6;
      stream.Steer(static_cast<int64_t>(host_ns + jitter));
      int64_t clock = stream.clock_ns();
      // Once set, the clock never jumps: the stream goes on from the
      // previous block's end, and each block plays its nominal time within
      // the trim's bound (each sample within 0.2% of a sample's time).
      if (last_clock >= 0) {
        ASSERT_EQ(clock, last_clock) << ppm << " ppm, block " << block;
      }
      stream.Pull(s.data(), block_size);
      last_clock = stream.clock_ns();
      ASSERT_NEAR(static_cast<double>(last_clock - clock), nominal_ns, nominal_ns * Stream::kMaxTrim + 2)
          << ppm << " ppm, block " << block;
      host_ns += nominal_ns / (1.0 + ppm * 1e-6);
      if (block > rate * 30 / block_size) {
        worst_late_drift = std::max(worst_late_drift, std::abs(static_cast<double>(last_clock) - host_ns));
      }
    }
    // Uncorrected the stream would be 60 s * ppm away (18 ms at 300 ppm);
    // steered it settles within the offset that holds the trim (the drift
    // rate times kSteerSeconds) and the averaged jitter of the requests.
    EXPECT_LT(worst_late_drift, std::abs(ppm) * 1e-6 * Stream::kSteerSeconds * 1e9 + 1.5e6)
        << ppm << " ppm";
  }
}

}  // namespace
