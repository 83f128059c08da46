// The chip core against the chip's documented behaviour: pitch, envelope
// times, levels, waveforms, feedback, rhythm noise, output level and
// saturation, repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/synth/opl2.h"
#include "synth_test_util.h"

namespace {

using pc::synth::kChipRateHz;
using pc::synth::Opl2;
using synth_test::Voice;

double SamplesToMs(int samples) { return samples * 1000.0 / kChipRateHz; }

TEST(Opl2Pitch, SineVoiceMatchesFNumberAndBlock) {
  struct Case {
    int fnum, block, mult;
    double multiple;
  };
  const Case cases[] = {
      {0x244, 4, 1, 1.0},   // 440 Hz
      {0x158, 2, 1, 1.0},   // low C
      {0x2AE, 5, 1, 1.0},
      {0x3FF, 7, 1, 1.0},   // the top of the range, 6.2 kHz
      {0x201, 3, 0, 0.5},   // MULT 0 is half
      {0x181, 3, 11, 10.0},  // MULT 11 plays as 10
      {0x100, 2, 14, 15.0},  // MULT 14 plays as 15
  };
  for (const Case& c : cases) {
    Opl2 chip;
    Voice v;
    v.fnum = c.fnum;
    v.block = c.block;
    v.mult = c.mult;
    synth_test::SetUpVoice(chip, 0, v);
    synth_test::KeyOn(chip, 0, v);
    std::vector<int16_t> s = synth_test::Render(chip, kChipRateHz);
    double expected = c.fnum * c.multiple * kChipRateHz / std::pow(2.0, 20 - c.block);
    double measured = synth_test::MeasureFrequency(s, kChipRateHz);
    EXPECT_NEAR(measured, expected, expected * 0.001)
        << "fnum " << c.fnum << " block " << c.block << " mult " << c.mult;
  }
}

// The envelope's published timings (3.58 MHz clock): attack from silence to
// full level, and the 10%-90% amplitude spans of attack, decay and release.
// Rate = 4 * R + key scale offset; each R step halves the time, the offset
// divides it by (4 + offset) / 4.
TEST(Opl2Envelope, TimesMatchThePublishedTables) {
  enum class Phase { kAttackFull, kAttack10To90, kDecay10To90, kRelease10To90 };
  struct Case {
    const char* name;
    Phase phase;
    int r;
    bool ksr;
    int block, fnum;
    double published_ms;
    bool nts = false;
  };
  // Rate 4 (R = 1) times: attack 2826.24 ms (0-100%), 1544.32 ms (10-90%);
  // decay and release 8212.48 ms (10-90%).
  const Case cases[] = {
      {"attack AR 3", Phase::kAttackFull, 3, false, 1, 0x200, 2826.24 / 4},
      {"attack AR 8", Phase::kAttackFull, 8, false, 1, 0x200, 2826.24 / 128},
      {"attack AR 12", Phase::kAttackFull, 12, false, 1, 0x200, 2826.24 / 2048},
      {"attack 10-90 AR 4", Phase::kAttack10To90, 4, false, 1, 0x200, 1544.32 / 8},
      {"decay DR 4", Phase::kDecay10To90, 4, false, 1, 0x200, 8212.48 / 8},
      {"decay DR 9", Phase::kDecay10To90, 9, false, 1, 0x200, 8212.48 / 256},
      {"release RR 6", Phase::kRelease10To90, 6, false, 1, 0x200, 8212.48 / 32},
      {"release RR 11", Phase::kRelease10To90, 11, false, 1, 0x200, 8212.48 / 1024},
      // Key scale rate: block 5 with F-number bit 9 is key code 11; KSR adds
      // all of it (rate 20 + 11 = 31), without KSR a quarter (20 + 2 = 22).
      {"decay DR 5 KSR", Phase::kDecay10To90, 5, true, 5, 0x200, 8212.48 / 64 * 4 / 7},
      {"decay DR 5 no KSR", Phase::kDecay10To90, 5, false, 5, 0x200, 8212.48 / 16 * 4 / 6},
      // NTS picks F-number bit 8 instead of bit 9 for the key code: 100h in
      // block 5 is key code 10 without NTS (rate 30), 11 with it (31).
      {"decay DR 5 KSR bit 9", Phase::kDecay10To90, 5, true, 5, 0x100, 8212.48 / 64 * 4 / 6},
      {"decay DR 5 KSR NTS", Phase::kDecay10To90, 5, true, 5, 0x100, 8212.48 / 64 * 4 / 7, true},
  };
  // 90% and 10% amplitude as envelope attenuation (0.1875 dB steps).
  const double at90 = 20.0 * std::log10(1 / 0.9) / 0.1875;
  const double at10 = 20.0 / 0.1875;
  for (const Case& c : cases) {
    Opl2 chip;
    Voice v;
    v.block = c.block;
    v.fnum = c.fnum;
    v.ksr = c.ksr;
    v.sustained = true;
    if (c.phase == Phase::kAttackFull || c.phase == Phase::kAttack10To90) {
      v.ar = c.r;
    } else if (c.phase == Phase::kDecay10To90) {
      v.dr = c.r;
      v.sl = 15;  // decay runs to 93 dB
    } else {
      v.rr = c.r;
    }
    synth_test::SetUpVoice(chip, 0, v);
    if (c.nts) chip.Write(0x08, 0x40);
    synth_test::KeyOn(chip, 0, v);
    if (c.phase == Phase::kRelease10To90) {
      int16_t s[16];
      chip.Generate(s, 16);
      ASSERT_EQ(chip.EnvelopeAttenuation(0, 1), 0);
      synth_test::KeyOff(chip, 0, v);
    }
    // Step sample by sample and note when the attenuation passes the marks.
    int start = -1, end = -1;
    for (int n = 0; n < 60 * kChipRateHz && end < 0; ++n) {
      int att = chip.EnvelopeAttenuation(0, 1);
      switch (c.phase) {
        case Phase::kAttackFull:
          if (n == 0) start = 0;
          if (att == 0) end = n;
          break;
        case Phase::kAttack10To90:
          if (start < 0 && att <= at10) start = n;
          if (att <= at90) end = n;
          break;
        default:
          if (start < 0 && att >= at90) start = n;
          if (att >= at10) end = n;
          break;
      }
      int16_t s;
      chip.Generate(&s, 1);
    }
    ASSERT_GE(start, 0) << c.name;
    ASSERT_GE(end, 0) << c.name;
    double ms = SamplesToMs(end - start);
    EXPECT_NEAR(ms, c.published_ms, c.published_ms * 0.05) << c.name;
  }
}

TEST(Opl2Envelope, AttackRate15IsInstantAndRate0NeverStarts) {
  Opl2 chip;
  Voice v;
  v.ar = 15;
  synth_test::SetUpVoice(chip, 0, v);
  synth_test::KeyOn(chip, 0, v);
  EXPECT_EQ(chip.EnvelopeAttenuation(0, 1), 0);
  // The modulator, set up with AR 0, stays silent however long it is keyed.
  synth_test::Render(chip, kChipRateHz);
  EXPECT_EQ(chip.EnvelopeAttenuation(0, 0), 511);
}

TEST(Opl2Envelope, KeyOffReleasesToSilenceAndKeyOnRestartsFromThePresentLevel) {
  Opl2 chip;
  Voice v;
  v.ar = 15;
  v.rr = 8;  // a third of a second to silence
  synth_test::SetUpVoice(chip, 0, v);
  synth_test::KeyOn(chip, 0, v);
  std::vector<int16_t> held = synth_test::Render(chip, 4096);
  EXPECT_GT(synth_test::Peak(held), 1500);

  synth_test::KeyOff(chip, 0, v);
  std::vector<int16_t> released = synth_test::Render(chip, kChipRateHz / 2);
  // The level falls at once and reaches exact silence, which then holds.
  EXPECT_GT(chip.EnvelopeAttenuation(0, 1), 0);
  EXPECT_EQ(chip.EnvelopeAttenuation(0, 1), 511);
  std::vector<int16_t> first(released.begin(), released.begin() + 1024);
  std::vector<int16_t> tail(released.end() - 4096, released.end());
  EXPECT_GT(synth_test::Peak(first), 500);
  EXPECT_EQ(synth_test::Peak(tail), 0);

  // Sustained tone held at its sustain level until key off.
  Opl2 chip2;
  Voice s;
  s.ar = 15;
  s.dr = 10;
  s.sl = 4;  // 12 dB
  s.sustained = true;
  synth_test::SetUpVoice(chip2, 0, s);
  synth_test::KeyOn(chip2, 0, s);
  synth_test::Render(chip2, kChipRateHz);
  EXPECT_EQ(chip2.EnvelopeAttenuation(0, 1), 4 * 16);
  // A percussive tone goes on decaying at the release rate.
  Opl2 chip3;
  s.sustained = false;
  s.rr = 10;
  synth_test::SetUpVoice(chip3, 0, s);
  synth_test::KeyOn(chip3, 0, s);
  synth_test::Render(chip3, kChipRateHz);
  EXPECT_EQ(chip3.EnvelopeAttenuation(0, 1), 511);

  // Key on during a slow attack's release: the new attack starts where the
  // envelope is, not from silence.
  Opl2 chip4;
  Voice a;
  a.ar = 4;
  a.rr = 1;
  synth_test::SetUpVoice(chip4, 0, a);
  synth_test::KeyOn(chip4, 0, a);
  synth_test::Render(chip4, kChipRateHz / 4);
  synth_test::KeyOff(chip4, 0, a);
  synth_test::Render(chip4, 64);
  int before = chip4.EnvelopeAttenuation(0, 1);
  synth_test::KeyOn(chip4, 0, a);
  EXPECT_EQ(chip4.EnvelopeAttenuation(0, 1), before);
  EXPECT_LT(before, 511);
}

// A period of exactly 1024 samples (F-number 512, block 1) walks the
// waveform one step a sample, so the output is the waveform itself.
TEST(Opl2Waveforms, FourShapesWhenEnabled) {
  auto one_period = [](int wave, bool enable) {
    Opl2 chip;
    Voice v;
    v.fnum = 512;
    v.block = 1;
    synth_test::SetUpVoice(chip, 0, v);
    if (!enable) chip.Write(0x01, 0x00);
    chip.Write(0xE3, static_cast<uint8_t>(wave));
    synth_test::KeyOn(chip, 0, v);
    return synth_test::Render(chip, 1024);
  };
  std::vector<int16_t> sine = one_period(0, true);
  ASSERT_GT(sine[256], 4000);  // the peak: 4084
  for (int i = 1; i < 512; ++i) {
    ASSERT_GT(sine[i], 0) << i;
    ASSERT_EQ(sine[i + 512], -sine[i]) << i;
    ASSERT_EQ(sine[i], sine[511 - i]) << i;
  }
  std::vector<int16_t> half = one_period(1, true);
  std::vector<int16_t> absolute = one_period(2, true);
  std::vector<int16_t> pulses = one_period(3, true);
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(half[i], sine[i]) << i;
    ASSERT_EQ(half[i + 512], 0) << i;
    ASSERT_EQ(absolute[i], sine[i]) << i;
    ASSERT_EQ(absolute[i + 512], sine[i]) << i;
  }
  for (int i = 0; i < 1024; ++i) {
    bool rising_quarter = (i & 256) == 0;
    ASSERT_EQ(pulses[i], rising_quarter ? sine[i & 255] : 0) << i;
  }
  // Without WSE the waveform write does not take.
  EXPECT_EQ(one_period(3, false), sine);
}

// KSL: attenuation by block and F-number at 1.5, 3 or 6 dB per octave;
// TL: 0.75 dB steps. Each measured against the same note at full level.
TEST(Opl2Levels, TotalLevelAndKeyScaleLevelInDecibels) {
  struct Case {
    int tl, ksl, block, fnum;
    double expected_db;
  };
  // Block 4, F-number 200h: 56 - 8 * (8 - 4) = 24 steps of 0.375 dB at
  // 3 dB/octave.
  const Case cases[] = {
      {8, 0, 4, 0x200, -6.0},   {16, 0, 4, 0x200, -12.0}, {32, 0, 4, 0x200, -24.0},
      {0, 1, 4, 0x200, -9.0},   {0, 2, 4, 0x200, -4.5},   {0, 3, 4, 0x200, -18.0},
      {0, 3, 6, 0x040, -12.0},  // 32 - 16 = 16 steps of 0.75 dB at 6 dB/octave
      {0, 3, 0, 0x3FF, 0.0},    // block 0 is never attenuated
      {4, 1, 7, 0x3C0, -3.0 - 21.0},
  };
  auto rms = [](int tl, int ksl, int block, int fnum) {
    Opl2 chip;
    Voice v;
    v.tl = tl;
    v.ksl = ksl;
    v.block = block;
    v.fnum = fnum;
    synth_test::SetUpVoice(chip, 0, v);
    synth_test::KeyOn(chip, 0, v);
    return synth_test::Rms(synth_test::Render(chip, kChipRateHz / 2));
  };
  for (const Case& c : cases) {
    double reference = rms(0, 0, c.block, c.fnum);
    double db = 20.0 * std::log10(rms(c.tl, c.ksl, c.block, c.fnum) / reference);
    // The chip's steps are 1/32 octave (0.188 dB), the tables' 0.1875 dB
    // rounded, hence the allowance growing with the attenuation.
    EXPECT_NEAR(db, c.expected_db, 0.1 + 0.005 * std::abs(c.expected_db)) << "tl " << c.tl << " ksl " << c.ksl << " block "
                                        << c.block << " fnum " << c.fnum;
  }
}

// Vibrato: eight steps of 1024 samples moving the F-number by up to 1/128 of
// itself (DVB) or 1/256; tremolo: a triangle over 210 steps of 64 samples,
// 4.8 dB deep (DAM) or 1 dB.
TEST(Opl2Lfo, VibratoAndTremoloDepthsAndRates) {
  struct Case {
    bool deep;
    double vib_ratio;  // highest over lowest frequency
    double trem_db;    // loudest over quietest
  };
  const Case cases[] = {{true, 516.0 / 508.0, 26 * 0.1875}, {false, 514.0 / 510.0, 6 * 0.1875}};
  for (const Case& c : cases) {
    // Vibrato on a 2 kHz tone, frequency measured in each vibrato step.
    Opl2 chip;
    Voice v;
    v.fnum = 0x200;
    v.block = 5;
    synth_test::SetUpVoice(chip, 0, v);
    chip.Write(0x23, 0x61);  // VIB, EGT, MULT 1
    chip.Write(0xBD, c.deep ? 0x40 : 0x00);
    synth_test::KeyOn(chip, 0, v);
    std::vector<double> step_hz;
    for (int step = 0; step < 16; ++step) {
      step_hz.push_back(synth_test::MeasureFrequency(synth_test::Render(chip, 1024), kChipRateHz));
    }
    double lo = *std::min_element(step_hz.begin(), step_hz.end());
    double hi = *std::max_element(step_hz.begin(), step_hz.end());
    EXPECT_NEAR(hi / lo, c.vib_ratio, 0.0005) << (c.deep ? "deep" : "shallow");
    for (int step = 0; step < 8; ++step) {
      EXPECT_NEAR(step_hz[static_cast<size_t>(step)], step_hz[static_cast<size_t>(step + 8)], 0.5)
          << "period of 8 steps";
    }

    // Tremolo on a tone of exactly 64 samples a period: RMS per LFO step.
    Opl2 chip2;
    v.block = 5;
    v.fnum = 512;
    synth_test::SetUpVoice(chip2, 0, v);
    chip2.Write(0x23, 0xA1);  // AM, EGT, MULT 1
    chip2.Write(0xBD, c.deep ? 0x80 : 0x00);
    synth_test::KeyOn(chip2, 0, v);
    std::vector<double> level;
    for (int step = 0; step < 420; ++step) level.push_back(synth_test::Rms(synth_test::Render(chip2, 64)));
    double loud = *std::max_element(level.begin(), level.end());
    double quiet = *std::min_element(level.begin(), level.end());
    EXPECT_NEAR(20 * std::log10(loud / quiet), c.trem_db, 0.05) << (c.deep ? "deep" : "shallow");
    for (int step = 0; step < 210; ++step) {
      ASSERT_EQ(level[static_cast<size_t>(step)], level[static_cast<size_t>(step + 210)]) << step;
    }
  }
}

// CSM: with 08h bit 7 set each timer 1 overflow keys every voice on and off
// again, so a voice with instant attack and release sounds in bursts.
TEST(Opl2Csm, TimerOneOverflowKeysTheVoices) {
  for (bool csm : {false, true}) {
    Opl2 chip;
    Voice v;
    v.rr = 15;
    synth_test::SetUpVoice(chip, 0, v);
    chip.Write(0x08, csm ? 0x80 : 0x00);
    chip.Write(0x02, 0x00);  // 256 steps of 4 samples
    chip.Write(0x04, 0x01);
    std::vector<int16_t> s = synth_test::Render(chip, 8 * 1024);
    if (!csm) {
      EXPECT_EQ(synth_test::Peak(s), 0);
      continue;
    }
    std::vector<size_t> onsets;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] != 0 && s[i - 1] == 0 && (onsets.empty() || i - onsets.back() > 512)) onsets.push_back(i);
    }
    ASSERT_GE(onsets.size(), 7u);
    for (size_t k = 1; k < onsets.size(); ++k) EXPECT_EQ(onsets[k] - onsets[k - 1], 1024u);
    // Each burst is the release after a one-sample key-on.
    std::vector<int16_t> gap(s.begin() + static_cast<long>(onsets[1]) + 300,
                             s.begin() + static_cast<long>(onsets[2]));
    EXPECT_EQ(synth_test::Peak(gap), 0);
  }
}

// With the hi-hat's and cymbal's channels at F-number 0 their phases stand
// still, so the hi-hat's output only follows the noise generator: it must
// take both of its values and never repeat with any period.
TEST(Opl2Rhythm, HiHatNoiseIsNotPeriodic) {
  Opl2 chip;
  chip.Write(0x01, 0x20);
  chip.Write(0x31, 0x01);  // hi-hat: channel 7 modulator slot
  chip.Write(0x51, 0x00);
  chip.Write(0x71, 0xF0);
  chip.Write(0x91, 0x00);
  chip.Write(0xA7, 0x00);
  chip.Write(0xB7, 0x00);
  chip.Write(0xA8, 0x00);
  chip.Write(0xB8, 0x00);
  chip.Write(0xBD, 0x21);  // rhythm mode, hi-hat keyed
  const int kWindow = 4096;
  const int kMaxLag = 1 << 18;
  std::vector<int16_t> s = synth_test::Render(chip, kMaxLag + kWindow);
  int16_t lo = s[0], hi = s[0];
  for (int16_t v : s) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  ASSERT_NE(lo, hi);
  for (int lag = 1; lag <= kMaxLag; ++lag) {
    int i = 0;
    while (i < kWindow && s[static_cast<size_t>(i)] == s[static_cast<size_t>(i + lag)]) ++i;
    ASSERT_LT(i, kWindow) << "repeats with period " << lag;
  }
}

TEST(Opl2Rhythm, EveryInstrumentSoundsWhenKeyed) {
  struct Case {
    const char* name;
    uint8_t bit;
    int slot_offset;  // carrier-or-only operator of the instrument
  };
  const Case cases[] = {{"bass drum", 0x10, 0x13}, {"snare", 0x08, 0x14}, {"tom-tom", 0x04, 0x12},
                        {"cymbal", 0x02, 0x15},    {"hi-hat", 0x01, 0x11}};
  for (const Case& c : cases) {
    Opl2 chip;
    chip.Write(0x01, 0x20);
    for (int off : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
      chip.Write(static_cast<uint8_t>(0x20 + off), 0x01);
      chip.Write(static_cast<uint8_t>(0x40 + off), off == c.slot_offset ? 0x00 : 0x3F);
      chip.Write(static_cast<uint8_t>(0x60 + off), 0xF0);
      chip.Write(static_cast<uint8_t>(0x80 + off), 0x00);
    }
    for (int ch = 6; ch < 9; ++ch) {
      chip.Write(static_cast<uint8_t>(0xA0 + ch), 0x80);
      chip.Write(static_cast<uint8_t>(0xB0 + ch), 0x09);
      chip.Write(static_cast<uint8_t>(0xC0 + ch), 0x00);
    }
    chip.Write(0xBD, 0x20);
    EXPECT_EQ(synth_test::Peak(synth_test::Render(chip, 4096)), 0) << c.name;
    chip.Write(0xBD, static_cast<uint8_t>(0x20 | c.bit));
    EXPECT_GT(synth_test::Peak(synth_test::Render(chip, 4096)), 1000) << c.name;
  }
}

// A busy programme: nine voices with feedback, vibrato and tremolo, notes
// changing every 1/18.2 s, then rhythm mode.
void PlayBusy(Opl2& chip, std::vector<int16_t>& out, int chunk) {
  chip.Write(0x01, 0x20);
  chip.Write(0xBD, 0xC0);
  for (int ch = 0; ch < 9; ++ch) {
    int m = synth_test::kModOffset[ch];
    chip.Write(static_cast<uint8_t>(0x20 + m), 0xE1);
    chip.Write(static_cast<uint8_t>(0x20 + m + 3), 0xE1);
    chip.Write(static_cast<uint8_t>(0x40 + m), static_cast<uint8_t>(0x10 + ch));
    chip.Write(static_cast<uint8_t>(0x40 + m + 3), 0x00);
    chip.Write(static_cast<uint8_t>(0x60 + m), 0xF4);
    chip.Write(static_cast<uint8_t>(0x60 + m + 3), static_cast<uint8_t>(0x83 + ch));
    chip.Write(static_cast<uint8_t>(0x80 + m), 0x24);
    chip.Write(static_cast<uint8_t>(0x80 + m + 3), 0x56);
    chip.Write(static_cast<uint8_t>(0xE0 + m), static_cast<uint8_t>(ch & 3));
    chip.Write(static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>((ch % 8) << 1 | (ch & 1)));
  }
  const int tick = kChipRateHz * 10 / 182;
  for (int t = 0; t < 40; ++t) {
    if (t == 30) chip.Write(0xBD, 0xE0 | (t & 0x1F));
    for (int ch = 0; ch < 9; ++ch) {
      int fnum = 0x158 + ((t * 37 + ch * 91) % 300);
      chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
      chip.Write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(((t + ch) % 3 ? 0x20 : 0) |
                                                                       (3 + ch % 3) << 2 | fnum >> 8));
    }
    for (int done = 0; done < tick;) {
      int n = std::min(chunk, tick - done);
      size_t old = out.size();
      out.resize(old + static_cast<size_t>(n));
      chip.Generate(out.data() + old, n);
      done += n;
    }
  }
}

TEST(Opl2Output, SameWritesGiveTheSameSamplesHoweverTheyAreCut) {
  Opl2 a;
  std::vector<int16_t> whole;
  PlayBusy(a, whole, 100000);
  // Chunks that cut across the chip's internal blocks, and single samples.
  for (int chunk : {1, 7, 64, 1000}) {
    Opl2 b;
    std::vector<int16_t> cut;
    PlayBusy(b, cut, chunk);
    ASSERT_EQ(cut, whole) << "chunk " << chunk;
  }
  // And after a reset the same again.
  a.Reset();
  std::vector<int16_t> again;
  PlayBusy(a, again, 333);
  EXPECT_EQ(again, whole);
  EXPECT_GT(synth_test::Rms(whole), 1000.0);
}

// Where the processor has them, the vector units work out the operators
// without feedback; the plain loops must give the very same samples, with
// the carriers in every waveform.
TEST(Opl2Output, VectorUnitsGiveTheSameSamplesAsThePlainLoops) {
  auto play = [](std::vector<int16_t>& out) {
    Opl2 chip;
    chip.Write(0x01, 0x20);
    for (int ch = 0; ch < 9; ++ch) {
      chip.Write(static_cast<uint8_t>(0xE0 + synth_test::kModOffset[ch] + 3),
                 static_cast<uint8_t>((ch + 1) & 3));
    }
    PlayBusy(chip, out, 1000);
  };
  std::vector<int16_t> vector;
  play(vector);
  Opl2::UseVectorUnits(false);
  std::vector<int16_t> plain;
  play(plain);
  Opl2::UseVectorUnits(true);
  EXPECT_EQ(vector, plain);
}

// One operator at total level 0 is the chip's full-scale operator output,
// 4084 of the DAC's 16-bit range: -18.1 dBFS.
TEST(Opl2Output, AFullLevelSinePeaksAtTheChipsOperatorFullScale) {
  Opl2 chip;
  Voice v;
  synth_test::SetUpVoice(chip, 0, v);
  synth_test::KeyOn(chip, 0, v);
  std::vector<int16_t> s = synth_test::Render(chip, kChipRateHz / 10);
  EXPECT_EQ(synth_test::Peak(s), 4084);
  EXPECT_NEAR(20.0 * std::log10(synth_test::Peak(s) / 32768.0), -18.09, 0.01);
  // A sine's RMS is 3 dB under its peak.
  EXPECT_NEAR(20.0 * std::log10(synth_test::Rms(s) / 32768.0), -21.1, 0.1);
}

TEST(Opl2Output, LoudVoicesTogetherSaturateAtTheLimitsInsteadOfWrapping) {
  // Nine additive channels, both operators at full level on the same note
  // and in phase: 18 * 4084 is more than twice the 16-bit range.
  Opl2 chip;
  chip.Write(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) {
    int m = synth_test::kModOffset[ch];
    for (int off : {m, m + 3}) {
      chip.Write(static_cast<uint8_t>(0x20 + off), 0x21);
      chip.Write(static_cast<uint8_t>(0x40 + off), 0x00);
      chip.Write(static_cast<uint8_t>(0x60 + off), 0xF0);
      chip.Write(static_cast<uint8_t>(0x80 + off), 0x00);
    }
    chip.Write(static_cast<uint8_t>(0xC0 + ch), 0x01);
    chip.Write(static_cast<uint8_t>(0xA0 + ch), 0x00);
  }
  for (int ch = 0; ch < 9; ++ch) chip.Write(static_cast<uint8_t>(0xB0 + ch), 0x26);
  std::vector<int16_t> s = synth_test::Render(chip, kChipRateHz / 10);
  // A clipped sine: flat at both limits, and never a sign flip on the way
  // (a wrapped sum would jump from one limit to the other).
  int at_top = 0, at_bottom = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    at_top += s[i] == 32767;
    at_bottom += s[i] == -32768;
    ASSERT_LT(std::abs(s[i] - s[i - 1]), 8000) << i;
  }
  EXPECT_GT(at_top, static_cast<int>(s.size()) / 4);
  EXPECT_GT(at_bottom, static_cast<int>(s.size()) / 4);
}

// Feedback feeds the average of the modulator's last two outputs back into
// its phase. The averaging is what keeps a strong feedback loop (FB 4,
// pi/2) from flipping between two values every sample: the tone keeps its
// pitch and turns from a sine into a smooth sawtooth-like shape. Held (a
// steady level) and decaying (the envelope clocking every sample) take
// different paths through the core.
TEST(Opl2Feedback, StrongFeedbackShapesTheToneWithoutABuzzAtHalfTheSampleRate) {
  struct Case {
    const char* name;
    uint8_t reg_20;  // EGT set: held; clear: decaying at the release rate
    uint8_t reg_80;
  };
  const Case cases[] = {{"held", 0x21, 0x00}, {"decaying", 0x01, 0x08}};
  for (const Case& c : cases) {
    auto play = [&](int fb) {
      // The modulator alone, heard in additive mode; the carrier is silent.
      Opl2 chip;
      const uint8_t writes[][2] = {
          {0x01, 0x20}, {0x20, c.reg_20}, {0x40, 0x00}, {0x60, 0xF0}, {0x80, c.reg_80},
          {0x23, 0x01}, {0x43, 0x3F},     {0x63, 0x00}, {0x83, 0x0F},
          {0xC0, static_cast<uint8_t>(fb << 1 | 1)},     {0xA0, 0x41}, {0xB0, 0x31}};
      for (const auto& w : writes) chip.Write(w[0], w[1]);
      return synth_test::Render(chip, 8192);
    };
    std::vector<int16_t> plain = play(0);
    std::vector<int16_t> fed = play(4);
    double diff = 0, changed = 0;
    for (size_t i = 1; i < fed.size(); ++i) {
      diff += std::pow(fed[i] - fed[i - 1], 2);
      changed += std::pow(fed[i] - plain[i], 2);
    }
    double rms = synth_test::Rms(fed);
    double diff_rms = std::sqrt(diff / static_cast<double>(fed.size() - 1));
    EXPECT_NEAR(synth_test::MeasureFrequency(fed, kChipRateHz),
                synth_test::MeasureFrequency(plain, kChipRateHz), 3.0)
        << c.name;
    EXPECT_LT(diff_rms, 0.2 * rms) << c.name << ": sample-to-sample steps of a buzz";
    EXPECT_GT(std::sqrt(changed / static_cast<double>(fed.size())), 0.1 * rms)
        << c.name << ": the feedback changes the shape";
  }
}

}  // namespace
