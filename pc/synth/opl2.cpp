// The YM3812 core. How the chip makes a sample:
//
// Phase: each operator adds (F-number << BLOCK) * MULT to a 20-bit phase per
// sample; the top 10 bits, plus the modulation, index one period of the
// waveform (1024 steps).
//
// Level: the chip works in the log domain. The waveform gives -log2 of the
// sine in 1/256 octave steps (a quarter-wave table of 256 entries), the
// attenuations are added to it (envelope, total level and key scale level in
// 0.1875 dB steps, which is 8/256 octave, and tremolo), and an exponential
// table turns the sum back into a linear 13-bit value (12 bits and a sign).
//
// Envelope: a 9-bit attenuation, 0 = full level, 511 = silent (96 dB). A
// global counter advancing once a sample clocks every envelope; rate
// R = 4 * AR/DR/RR + key scale offset (0-63) picks how often: rates 4-51
// (R/4 = 1-12) step every 2^(12 - R/4) samples, in patterns of eight steps of
// which 4, 5, 6 or 7 count (R % 4); rates 52-59 count every sample, by 1 or
// 2 for R/4 = 13 and twice that for 14; rates 60-63 count by 4. Attack moves
// towards 0 along an exponential curve (each step takes off an eighth of the
// attenuation, times the step size) and is instant at rates 60-63; decay,
// sustain-decay (percussive tones) and release add the step to the
// attenuation.
//
// Vibrato moves the F-number by up to 1/128 of itself (14 cents, 1/256 for 7
// cents) in eight steps of 1024 samples (6.1 Hz); tremolo is a triangle of
// 0-26 steps (4.8 dB; 1 dB: 0-6) over 210 steps of 64 samples (3.7 Hz).
#include "pc/synth/opl2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) && defined(__ELF__)
#include <immintrin.h>
#endif

namespace pc::synth {

namespace {

// Waveform table entries: bits 0-12 the attenuation in 1/256 octaves, bit 13
// the sign. 0x1000 (16 octaves) is silence. An entry plus the operator's
// attenuation (at most 511 << 3) indexes the linear table directly: the sum
// stays below 8192 and keeps the sign bit.
constexpr uint16_t kWaveSilent = 0x1000;
constexpr uint16_t kWaveNegative = 0x2000;

struct Tables {
  // Attenuation (1/256 octaves, bit 13 the sign) -> the signed 13-bit output:
  // the exponential table's 2^(-fraction) shifted right by the octaves.
  int16_t lin[2 * 8192];
  uint16_t wave[4][1024];  // the four waveforms
  // What both are made of: -log2 of the quarter sine, and 2^(-i/256) as the
  // 13-bit output.
  uint16_t log_sin[256];
  uint16_t exp[256];
};

Tables BuildTables() {
  Tables t{};
  uint16_t log_sin[256];
  for (int i = 0; i < 256; ++i) {
    // -log2(sin) of the quarter wave, sampled between the steps.
    double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
    log_sin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
  }
  int exp[256];
  for (int i = 0; i < 256; ++i) {
    // 2^(-i/256) as the chip's 10-bit mantissa with the hidden bit, doubled:
    // 4084 down to 2048.
    int mantissa = static_cast<int>(std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0));
    exp[i] = (mantissa + 1024) << 1;
  }
  for (int i = 0; i < 256; ++i) {
    t.log_sin[i] = log_sin[i];
    t.exp[i] = static_cast<uint16_t>(exp[i]);
  }
  for (int a = 0; a < 8192; ++a) {
    int v = exp[a & 255] >> (a >> 8);
    t.lin[a] = static_cast<int16_t>(v);
    t.lin[a | kWaveNegative] = static_cast<int16_t>(-v);
  }
  for (int i = 0; i < 1024; ++i) {
    int in_half = i & 511;
    uint16_t half = log_sin[in_half < 256 ? in_half : 511 - in_half];
    bool second_half = i >= 512;
    // 0: sine.
    t.wave[0][i] = second_half ? (half | kWaveNegative) : half;
    // 1: half sine, the negative half silent.
    t.wave[1][i] = second_half ? kWaveSilent : half;
    // 2: absolute sine, two positive humps.
    t.wave[2][i] = half;
    // 3: the rising quarter of the sine in the first and third quarters of
    // the period, silence in the others.
    t.wave[3][i] = (i & 256) ? kWaveSilent : log_sin[i & 255];
  }
  return t;
}

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

// MULT as twice the multiple: 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15.
constexpr uint8_t kMult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level by the top four F-number bits, in 0.375 dB steps at
// 3 dB/octave, less 8 steps (3 dB) for each block below 8, never below 0:
// block 7 tops out at 56 steps (21 dB), block 0 has none.
constexpr uint8_t kKslBase[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// KSL register value -> shift of those steps: off, 3, 1.5, 6 dB/octave.
constexpr int kKslShift[4] = {0, 1, 0, 2};

// Envelope steps for rates 4-51: which of eight consecutive clocks count.
constexpr uint8_t kRateSteps[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// Rates 52-59: which of eight samples count double.
constexpr uint8_t kRateExtra[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
};

// Vibrato steps, in halves of F-number / 128.
constexpr int kVibSteps[8] = {0, 1, 2, 1, 0, -1, -2, -1};

// The envelope level at which decay gives way to sustain: SL in steps of
// 3 dB (16 envelope units), except that SL 15 stands for 93 dB, not 45.
int SustainLevel(uint8_t reg_80) {
  int sl = reg_80 >> 4;
  return sl == 15 ? 496 : sl << 4;
}

// Register offsets 00h-15h -> operator slot (2 * channel + operator), -1 for
// the gaps.
int SlotOfOffset(int offset) {
  int group = offset >> 3;
  int within = offset & 7;
  if (group > 2 || within > 5) return -1;
  int ch = group * 3 + within % 3;
  return ch * 2 + within / 3;
}

// The output word. The chip adds the channels' 13-bit operator outputs
// into one accumulator and sends it to the YM3014B DAC, a 10-bit mantissa
// shifted by a 3-bit exponent: a 16-bit range, in which an operator at full
// level (4084) is an eighth of full scale. Loud voices that meet beyond it
// saturate at the limits, as the card clips.
int16_t Saturate(int32_t mix) { return static_cast<int16_t>(std::clamp(mix, -32768, 32767)); }

}  // namespace

Opl2::Opl2() { Reset(); }

void Opl2::Reset() {
  const Tables& tables = GetTables();
  op_ = {};
  ch_ = {};
  for (Operator& op : op_) op.wave = tables.wave[0];
  reg_01_ = reg_02_ = reg_04_ = reg_08_ = reg_bd_ = 0;
  sample_count_ = 0;
  am_level_ = 0;
  vib_pos_ = 0;
  noise_ = 1;
  t1_running_ = false;
  t1_overflow_ = 0;
  csm_release_ = 0;
}

int Opl2::EnvelopeAttenuation(int channel, int op) const {
  return op_[channel * 2 + op].env;
}

void Opl2::Write(uint8_t reg, uint8_t value) {
  const Tables& tables = GetTables();
  if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
    int slot = SlotOfOffset(reg & 0x1F);
    if (slot < 0) return;
    int ch = slot >> 1;
    Operator& op = op_[slot];
    switch (reg & 0xE0) {
      case 0x20:
        op.reg_20 = value;
        UpdatePhaseInc(ch, op);
        UpdateRate(ch, op);
        UpdateAtt(op);
        break;
      case 0x40:
        op.reg_40 = value;
        UpdateFrequency(ch);
        break;
      case 0x60:
        op.reg_60 = value;
        UpdateRate(ch, op);
        break;
      case 0x80:
        op.reg_80 = value;
        UpdateRate(ch, op);
        break;
      case 0xE0:
        // Without WSE the chip ignores waveform writes.
        if (reg_01_ & 0x20) {
          op.reg_e0 = value & 3;
          op.wave = tables.wave[op.reg_e0];
        }
        break;
    }
    return;
  }
  if (reg >= 0xA0 && reg <= 0xC8 && (reg & 0x0F) <= 8) {
    Channel& ch = ch_[reg & 0x0F];
    switch (reg & 0xF0) {
      case 0xA0:
        ch.reg_a0 = value;
        UpdateFrequency(reg & 0x0F);
        return;
      case 0xB0:
        ch.reg_b0 = value;
        UpdateFrequency(reg & 0x0F);
        UpdateKeys();
        return;
      case 0xC0:
        ch.reg_c0 = value;
        return;
    }
  }
  switch (reg) {
    case 0x01:
      reg_01_ = value;
      break;
    case 0x02:
      reg_02_ = value;
      break;
    case 0x04:
      // With RST set the write only clears the status flags.
      if (value & 0x80) break;
      reg_04_ = value;
      if ((value & 0x01) && !t1_running_) {
        // The preset loads, and counting starts on the next 80 us step.
        t1_running_ = true;
        uint64_t first_step = ((sample_count_ >> 2) + 1) << 2;
        t1_overflow_ = first_step + 4 * static_cast<uint64_t>(255 - reg_02_);
      } else if (!(value & 0x01)) {
        t1_running_ = false;
      }
      break;
    case 0x08:
      reg_08_ = value;
      for (int ch = 0; ch < 9; ++ch) UpdateFrequency(ch);
      break;
    case 0xBD:
      reg_bd_ = value;
      StepLfos();
      for (int ch = 0; ch < 9; ++ch) {
        for (int i = 0; i < 2; ++i) {
          UpdatePhaseInc(ch, op_[ch * 2 + i]);
          UpdateAtt(op_[ch * 2 + i]);
        }
      }
      UpdateKeys();
      break;
    default:
      break;
  }
}

void Opl2::UpdateKeys() {
  bool rhythm = reg_bd_ & 0x20;
  for (int ch = 0; ch < 9; ++ch) {
    bool channel_key = ch_[ch].reg_b0 & 0x20;
    for (int i = 0; i < 2; ++i) {
      int slot = ch * 2 + i;
      bool key = channel_key;
      if (rhythm) {
        switch (slot) {
          case 12: case 13: key |= reg_bd_ & 0x10; break;  // bass drum
          case 14: key |= reg_bd_ & 0x01; break;           // hi-hat
          case 15: key |= reg_bd_ & 0x08; break;           // snare drum
          case 16: key |= reg_bd_ & 0x04; break;           // tom-tom
          case 17: key |= reg_bd_ & 0x02; break;           // cymbal
          default: break;
        }
      }
      Operator& op = op_[slot];
      if (key == op.key) continue;
      op.key = key;
      if (key) {
        KeyOn(op);
      } else {
        KeyOff(op);
      }
    }
  }
}

void Opl2::KeyOn(Operator& op) {
  // Key on restarts the phase and attacks from the present level.
  op.phase = 0;
  EnterState(static_cast<int>(&op - op_.data()) >> 1, op, EnvelopeState::kAttack);
}

void Opl2::KeyOff(Operator& op) {
  if (op.state == EnvelopeState::kOff) return;
  EnterState(static_cast<int>(&op - op_.data()) >> 1, op, EnvelopeState::kRelease);
}

void Opl2::UpdateFrequency(int ch) {
  Channel& c = ch_[ch];
  c.fnum = static_cast<uint16_t>(c.reg_a0 | ((c.reg_b0 & 3) << 8));
  c.block = (c.reg_b0 >> 2) & 7;
  // Key code: the block and, by NTS, F-number bit 8 (NTS = 1) or bit 9.
  int split_bit = (reg_08_ & 0x40) ? (c.fnum >> 8) & 1 : (c.fnum >> 9) & 1;
  c.keycode = static_cast<uint8_t>((c.block << 1) | split_bit);
  int ksl_steps = std::max(0, kKslBase[c.fnum >> 6] - 8 * (8 - c.block));
  for (int i = 0; i < 2; ++i) {
    Operator& op = op_[ch * 2 + i];
    int ksl = op.reg_40 >> 6;
    op.ksl_att = ksl ? ksl_steps << kKslShift[ksl] : 0;
    UpdatePhaseInc(ch, op);
    UpdateRate(ch, op);
    UpdateAtt(op);
  }
}

void Opl2::UpdatePhaseInc(int ch, Operator& op) {
  const Channel& c = ch_[ch];
  int fnum = c.fnum;
  if (op.reg_20 & 0x40) {
    int step = kVibSteps[vib_pos_];
    int delta = ((c.fnum >> 7) * (step < 0 ? -step : step)) >> 1;
    if (!(reg_bd_ & 0x40)) delta >>= 1;
    fnum += step < 0 ? -delta : delta;
  }
  op.phase_inc = ((static_cast<uint32_t>(fnum) << c.block) * kMult2[op.reg_20 & 15]) >> 1;
}

void Opl2::UpdateRate(int ch, Operator& op) {
  int r = 0;
  switch (op.state) {
    case EnvelopeState::kAttack: r = op.reg_60 >> 4; break;
    case EnvelopeState::kDecay: r = op.reg_60 & 15; break;
    case EnvelopeState::kSustain: r = (op.reg_20 & 0x20) ? 0 : op.reg_80 & 15; break;
    case EnvelopeState::kRelease: r = op.reg_80 & 15; break;
    case EnvelopeState::kOff: r = 0; break;
  }
  if (r == 0) {
    op.rate = 0;
    op.eg_period = 0;
    return;
  }
  int keycode = ch_[ch].keycode;
  int offset = (op.reg_20 & 0x10) ? keycode : keycode >> 2;
  op.rate = static_cast<uint8_t>(std::min(63, r * 4 + offset));
  int hi = op.rate >> 2;
  op.eg_period = hi <= 12 ? 1u << (12 - hi) : 1u;
}

void Opl2::UpdateAtt(Operator& op) {
  int att = op.env + ((op.reg_40 & 63) << 2) + op.ksl_att;
  if (op.reg_20 & 0x80) att += am_level_;
  op.att8 = std::min(att, 511) << 3;
}

void Opl2::EnterState(int ch, Operator& op, EnvelopeState state) {
  op.state = state;
  UpdateRate(ch, op);
  switch (state) {
    case EnvelopeState::kAttack:
      if (op.rate >= 60) {
        op.env = 0;
        EnterState(ch, op, EnvelopeState::kDecay);
        return;
      }
      break;
    case EnvelopeState::kDecay:
      if (op.env >= SustainLevel(op.reg_80)) {
        EnterState(ch, op, EnvelopeState::kSustain);
        return;
      }
      break;
    case EnvelopeState::kOff:
      op.env = 511;
      break;
    default:
      break;
  }
  UpdateAtt(op);
}

void Opl2::EnvelopeClock(int ch, Operator& op, uint32_t counter) {
  int hi = op.rate >> 2;
  int lo = op.rate & 3;
  int step;
  if (hi <= 12) {
    step = kRateSteps[lo][(counter >> (12 - hi)) & 7];
  } else if (hi < 15) {
    step = (1 + kRateExtra[lo][counter & 7]) << (hi - 13);
  } else {
    step = 4;
  }
  if (step == 0) return;
  switch (op.state) {
    case EnvelopeState::kAttack:
      if (hi == 15) {
        op.env = 0;
      } else {
        op.env += (~op.env * step) >> 3;
      }
      if (op.env <= 0) {
        op.env = 0;
        EnterState(ch, op, EnvelopeState::kDecay);
        return;
      }
      break;
    case EnvelopeState::kDecay: {
      op.env = std::min(511, op.env + step);
      if (op.env >= SustainLevel(op.reg_80)) {
        EnterState(ch, op, EnvelopeState::kSustain);
        return;
      }
      break;
    }
    case EnvelopeState::kSustain:
    case EnvelopeState::kRelease:
      op.env += step;
      if (op.env >= 511) {
        EnterState(ch, op, EnvelopeState::kOff);
        return;
      }
      break;
    case EnvelopeState::kOff:
      return;
  }
  UpdateAtt(op);
}

void Opl2::AdvanceEnvelope(int ch, Operator& op, uint32_t c0, int len) {
  // Clocks after the block's first sample (that one is done for all
  // operators before the block).
  if (!op.eg_period) return;
  uint32_t n = op.eg_period - (c0 & (op.eg_period - 1));
  while (n < static_cast<uint32_t>(len)) {
    uint32_t c = c0 + n;
    EnvelopeClock(ch, op, c);
    if (!op.eg_period) return;
    n += op.eg_period - (c & (op.eg_period - 1));
  }
}

void Opl2::SkipOperator(int ch, Operator& op, uint32_t c0, int len) {
  op.phase += op.phase_inc * static_cast<uint32_t>(len);
  AdvanceEnvelope(ch, op, c0, len);
  op.fb0 = op.fb1 = 0;
}

bool Opl2::SteadyEnvelope(const Operator& op, uint32_t c0, int len) {
  return !op.eg_period || op.eg_period - (c0 & (op.eg_period - 1)) >= static_cast<uint32_t>(len);
}

namespace {

#if defined(__x86_64__) && defined(__ELF__)
#define KRL_VECTOR_CARRIER 1
// GCC's own conversion intrinsics start from an undefined register and
// then warn that it may be used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// One of the 256-entry tables held in eight 512-bit registers, read for 32
// indices at once: four permutes over 64 entries each, then bits 6 and 7 of
// the index choose among them.
struct Table256 {
  __m512i r[8];
};

__attribute__((target("avx512f,avx512bw"))) inline __m512i Look(const Table256& t, __m512i q) {
  __m512i a = _mm512_permutex2var_epi16(t.r[0], q, t.r[1]);
  __m512i b = _mm512_permutex2var_epi16(t.r[2], q, t.r[3]);
  __m512i c = _mm512_permutex2var_epi16(t.r[4], q, t.r[5]);
  __m512i d = _mm512_permutex2var_epi16(t.r[6], q, t.r[7]);
  __mmask32 bit6 = _mm512_test_epi16_mask(q, _mm512_set1_epi16(64));
  __mmask32 bit7 = _mm512_test_epi16_mask(q, _mm512_set1_epi16(128));
  __m512i ab = _mm512_mask_mov_epi16(a, bit6, b);
  __m512i cd = _mm512_mask_mov_epi16(c, bit6, d);
  return _mm512_mask_mov_epi16(ab, bit7, cd);
}

// An operator without feedback at a steady attenuation, `count` (a multiple
// of 32) samples added to out, on a processor with 512-bit vectors of 16-bit
// lanes: the same look-ups as the tables, worked out 32 samples at a time
// from the quarter sine and the exponential (held in registers). Returns the
// phase after them.
template <int kWaveform, bool kModulated>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline uint32_t CarrierLoop(
    const Table256& log_sin, const Table256& exp, uint32_t att8, uint32_t phase, uint32_t inc,
    const int32_t* mod, int32_t* out, int count) {
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i incs = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(inc)));
  __m512i p0 = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(phase)), incs);
  const __m512i step16 = _mm512_set1_epi32(static_cast<int>(inc * 16));
  const __m512i step32 = _mm512_set1_epi32(static_cast<int>(inc * 32));
  const __m512i att = _mm512_set1_epi16(static_cast<int16_t>(att8));
  const __m512i zero = _mm512_setzero_si512();
  for (int i = 0; i < count; i += 32) {
    // The phases' top ten bits plus the modulation, modulo one period: the
    // low 16 bits of each are enough.
    __m512i p1 = _mm512_add_epi32(p0, step16);
    __m512i idx = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm512_cvtepi32_epi16(_mm512_srli_epi32(p0, 10))),
        _mm512_cvtepi32_epi16(_mm512_srli_epi32(p1, 10)), 1);
    p0 = _mm512_add_epi32(p0, step32);
    if constexpr (kModulated) {
      __m512i m = _mm512_inserti64x4(
          _mm512_castsi256_si512(_mm512_cvtepi32_epi16(_mm512_loadu_si512(mod + i))),
          _mm512_cvtepi32_epi16(_mm512_loadu_si512(mod + i + 16)), 1);
      idx = _mm512_add_epi16(idx, m);
    }
    // The quarter of the period: the second and fourth run backwards
    // (except in the pulses of waveform 3, which only rise).
    __m512i q = idx;
    if constexpr (kWaveform != 3) {
      q = _mm512_xor_si512(q, _mm512_srai_epi16(_mm512_slli_epi16(idx, 7), 15));
    }
    q = _mm512_and_si512(q, _mm512_set1_epi16(255));
    __m512i a = _mm512_add_epi16(Look(log_sin, q), att);
    __m512i v = _mm512_srlv_epi16(Look(exp, _mm512_and_si512(a, _mm512_set1_epi16(255))),
                                  _mm512_srli_epi16(a, 8));
    if constexpr (kWaveform == 0) {
      // The second half negative.
      v = _mm512_mask_sub_epi16(v, _mm512_test_epi16_mask(idx, _mm512_set1_epi16(512)), zero, v);
    } else if constexpr (kWaveform == 1) {
      // The second half silent.
      v = _mm512_mask_mov_epi16(v, _mm512_test_epi16_mask(idx, _mm512_set1_epi16(512)), zero);
    } else if constexpr (kWaveform == 3) {
      // Silent in the second and fourth quarters.
      v = _mm512_mask_mov_epi16(v, _mm512_test_epi16_mask(idx, _mm512_set1_epi16(256)), zero);
    }
    __m512i lo = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(v));
    __m512i hi = _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(v, 1));
    _mm512_storeu_si512(out + i, _mm512_add_epi32(_mm512_loadu_si512(out + i), lo));
    _mm512_storeu_si512(out + i + 16, _mm512_add_epi32(_mm512_loadu_si512(out + i + 16), hi));
  }
  return phase + inc * static_cast<uint32_t>(count);
}

// Operators without feedback for RunCarriersVector: its part of one block.
struct CarrierJob {
  int waveform;
  uint32_t att8;
  uint32_t phase;  // on return, the phase after the block
  uint32_t inc;
  const int32_t* mod;  // null: not modulated
  int32_t* out;
};

// `count` (a multiple of 32) samples of each job, the tables loaded once.
__attribute__((target("avx512f,avx512bw"))) void RunCarriersVector(const Tables& tables,
                                                                    CarrierJob* jobs, int n,
                                                                    int count) {
  Table256 log_sin, exp;
  for (int k = 0; k < 8; ++k) {
    log_sin.r[k] = _mm512_loadu_si512(tables.log_sin + 32 * k);
    exp.r[k] = _mm512_loadu_si512(tables.exp + 32 * k);
  }
  for (int j = 0; j < n; ++j) {
    CarrierJob& c = jobs[j];
#define KRL_CARRIER(w, m) \
  CarrierLoop<w, m>(log_sin, exp, c.att8, c.phase, c.inc, c.mod, c.out, count)
    switch (c.waveform * 2 + (c.mod != nullptr)) {
      case 0: c.phase = KRL_CARRIER(0, false); break;
      case 1: c.phase = KRL_CARRIER(0, true); break;
      case 2: c.phase = KRL_CARRIER(1, false); break;
      case 3: c.phase = KRL_CARRIER(1, true); break;
      case 4: c.phase = KRL_CARRIER(2, false); break;
      case 5: c.phase = KRL_CARRIER(2, true); break;
      case 6: c.phase = KRL_CARRIER(3, false); break;
      default: c.phase = KRL_CARRIER(3, true); break;
    }
#undef KRL_CARRIER
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool VectorCarrierRuns() {
  // (Asked while the program's statics are set up, which may be before the
  // runtime's own look at the processor.)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

bool vector_carrier = VectorCarrierRuns();
#else
bool vector_carrier = false;
#endif

}  // namespace

void Opl2::UseVectorUnits(bool use) {
#ifdef KRL_VECTOR_CARRIER
  vector_carrier = use && VectorCarrierRuns();
#else
  (void)use;
#endif
}

template <bool kFeedback, bool kModulated, bool kAccumulate>
void Opl2::RunOperator(int ch, Operator& op, uint32_t c0, int len, const int32_t* mod,
                       int32_t* out) {
  const int16_t* lin = GetTables().lin;
  const uint16_t* wave = op.wave;
  const uint32_t inc = op.phase_inc;
  const int fb_shift = 9 - ((ch_[ch].reg_c0 >> 1) & 7);
  uint32_t phase = op.phase;
  int32_t fb0 = op.fb0;
  int32_t fb1 = op.fb1;
  int n = 0;
  while (n < len) {
    // Run at a steady attenuation up to the next envelope clock.
    int seg = len - n;
    if (op.eg_period) {
      uint32_t c = c0 + static_cast<uint32_t>(n);
      seg = std::min<int>(seg, static_cast<int>(op.eg_period - (c & (op.eg_period - 1))));
    }
    // The linear table at the segment's attenuation.
    const int16_t* level = lin + op.att8;
    const int end = n + seg;
    int i = n;
#ifdef KRL_VECTOR_CARRIER
    if constexpr (!kFeedback && kAccumulate) {
      int whole = seg & ~31;
      if (vector_carrier && whole) {
        CarrierJob job{op.reg_e0 & 3, static_cast<uint32_t>(op.att8), phase, inc,
                       kModulated ? mod + n : nullptr, out + n};
        RunCarriersVector(GetTables(), &job, 1, whole);
        phase = job.phase;
        i += whole;
      }
    }
#endif
    for (; i < end; ++i) {
      int32_t m = 0;
      if constexpr (kFeedback) m = (fb0 + fb1) >> fb_shift;
      if constexpr (kModulated) m = mod[i];
      uint32_t w = wave[((phase >> 10) + static_cast<uint32_t>(m)) & 1023];
      phase += inc;
      int32_t v = level[w];
      if constexpr (kFeedback) {
        fb1 = fb0;
        fb0 = v;
      }
      if constexpr (kAccumulate) {
        out[i] += v;
      } else {
        out[i] = v;
      }
    }
    n = end;
    if (n < len && op.eg_period) {
      uint32_t c = c0 + static_cast<uint32_t>(n);
      if ((c & (op.eg_period - 1)) == 0) EnvelopeClock(ch, op, c);
    }
  }
  op.phase = phase;
  op.fb0 = fb0;
  op.fb1 = fb1;
}

namespace {

// A lane's row: its two outputs before the block, then the block's 64.
constexpr int kLaneRow = 66;

// A modulator with feedback at a steady level. Each one's samples depend on
// its own last two, a long chain of table look-ups; running all of them side
// by side lets the processor overlap the chains.
struct FeedbackLane {
  uint32_t phase;
  uint32_t inc;
  uint32_t att8;
  int shift;
  int32_t fb0;
  int32_t fb1;
  const uint16_t* wave;
  int32_t* out;  // the lane's row, after its two slots for the outputs before
};

// N lanes side by side. The phases do not depend on the outputs: the top
// bits of every sample's phase go into the lanes' output rows first (a loop
// of independent steps), and the chains then read them back and write the
// outputs over them. Each row keeps the lane's two outputs before the block
// in front of it, so the one before last comes back from the row too and
// only the last stays in a register: all the lanes fit the registers at
// once, and their chains overlap.
template <int N>
__attribute__((always_inline)) inline void RunFeedbackGroup(FeedbackLane* lanes, int len,
                                                            const int16_t* lin) {
  int32_t fb0[N];
  int shift[N];
  const uint16_t* wave[N];
  const int16_t* level[N];  // the linear table at the lane's attenuation
  // The lanes' outputs are rows of kLaneRow one after the other: one
  // pointer for all of them.
  int32_t* const out = lanes[0].out;
  for (int k = 0; k < N; ++k) {
    const uint32_t phase = lanes[k].phase, inc = lanes[k].inc;
    int32_t* row = out + kLaneRow * k;
    for (int i = 0; i < len; ++i) {
      row[i] = static_cast<int32_t>((phase + static_cast<uint32_t>(i) * inc) >> 10);
    }
    lanes[k].phase = phase + static_cast<uint32_t>(len) * inc;
    row[-2] = lanes[k].fb1;
    row[-1] = lanes[k].fb0;
    fb0[k] = lanes[k].fb0;
    shift[k] = lanes[k].shift;
    wave[k] = lanes[k].wave;
    level[k] = lin + lanes[k].att8;
  }
  for (int i = 0; i < len; ++i) {
    for (int k = 0; k < N; ++k) {
      int32_t* row = out + kLaneRow * k;
      int32_t m = (fb0[k] + row[i - 2]) >> shift[k];
      uint32_t w = wave[k][(static_cast<uint32_t>(row[i]) + static_cast<uint32_t>(m)) & 1023];
      int32_t v = level[k][w];
      fb0[k] = v;
      row[i] = v;
    }
  }
  for (int k = 0; k < N; ++k) {
    lanes[k].fb0 = fb0[k];
    lanes[k].fb1 = out[kLaneRow * k + len - 2];
  }
}

// Built twice on x86-64: for the baseline processor and for one with the
// non-destructive shifts and three-operand forms of x86-64-v3, which take
// instructions off the chains; the program takes the one its processor runs.
#if defined(__x86_64__) && defined(__ELF__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void RunFeedbackLanes(FeedbackLane* lanes, int count, int len, const int16_t* lin) {
  // All of them at once (there are at most nine).
  switch (count) {
    case 9: RunFeedbackGroup<9>(lanes, len, lin); break;
    case 8: RunFeedbackGroup<8>(lanes, len, lin); break;
    case 7: RunFeedbackGroup<7>(lanes, len, lin); break;
    case 6: RunFeedbackGroup<6>(lanes, len, lin); break;
    case 5: RunFeedbackGroup<5>(lanes, len, lin); break;
    case 4: RunFeedbackGroup<4>(lanes, len, lin); break;
    case 3: RunFeedbackGroup<3>(lanes, len, lin); break;
    case 2: RunFeedbackGroup<2>(lanes, len, lin); break;
    default: RunFeedbackGroup<1>(lanes, len, lin); break;
  }
}

// The noise generator `count` samples on. Each sample the register shifts
// right and takes tap 0 ^ 14 ^ 15 ^ 22 into bit 22. Over up to eight
// samples taps 0, 14 and 15 still read the bits the register starts with,
// and tap 22 the bit shifted in just before: the new bits are the running
// exclusive-or of (0 ^ 14 ^ 15) over the eight positions, started from bit
// 22, worked out eight at a time.
uint32_t StepNoise(uint32_t noise, int count) {
  while (count > 0) {
    int k = std::min(count, 8);
    uint32_t d = (noise ^ (noise >> 14) ^ (noise >> 15)) & 0xFF;
    d ^= d << 1;
    d ^= d << 2;
    d ^= d << 4;
    if (noise & (1u << 22)) d = ~d;
    noise = (noise >> k) | ((d & ((1u << k) - 1)) << (23 - k));
    count -= k;
  }
  return noise;
}

}  // namespace

void Opl2::RenderRhythm(uint32_t c0, int len, int32_t* mix) {
  const int16_t* lin = GetTables().lin;
  Operator& hh = op_[14];
  Operator& sd = op_[15];
  Operator& tt = op_[16];
  Operator& tc = op_[17];
  Operator* ops[4] = {&hh, &sd, &tt, &tc};
  auto level = [lin](const uint16_t* wave, uint32_t index, int att8) {
    return static_cast<int32_t>(lin[wave[index & 1023] + att8]);
  };
  for (int n = 0; n < len; ++n) {
    uint32_t c = c0 + static_cast<uint32_t>(n);
    if (n > 0) {
      for (int i = 0; i < 4; ++i) {
        Operator& op = *ops[i];
        if (op.eg_period && (c & (op.eg_period - 1)) == 0) EnvelopeClock(7 + i / 2, op, c);
      }
    }
    uint32_t noise = noise_ & 1;
    // The hi-hat and cymbal phases: a ring of square waves taken from bits
    // of the hi-hat's and the cymbal's phase counters.
    uint32_t p_hh = (hh.phase >> 10) & 1023;
    uint32_t p_tc = (tc.phase >> 10) & 1023;
    uint32_t h2 = (p_hh >> 2) & 1, h3 = (p_hh >> 3) & 1, h7 = (p_hh >> 7) & 1;
    uint32_t h8 = (p_hh >> 8) & 1;
    uint32_t t3 = (p_tc >> 3) & 1, t5 = (p_tc >> 5) & 1;
    uint32_t ring = (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
    int32_t sum = 0;
    // Hi-hat: the ring with the noise choosing between two phases.
    sum += level(hh.wave, (ring << 9) | ((ring ^ noise) ? 0xD0 : 0x34), hh.att8);
    // Snare drum: bit 8 of the hi-hat's phase, flipped by the noise.
    sum += level(sd.wave, (h8 << 9) | ((h8 ^ noise) << 8), sd.att8);
    // Tom-tom: a plain operator.
    sum += level(tt.wave, tt.phase >> 10, tt.att8);
    // Cymbal: the ring alone.
    sum += level(tc.wave, (ring << 9) | 0x80, tc.att8);
    // The rhythm instruments are heard at twice the level of a voice.
    mix[n] += 2 * sum;
    for (Operator* op : ops) op->phase += op->phase_inc;
    // The noise generator: a 23-bit shift register, taps 0, 14, 15 and 22.
    uint32_t bit = (noise_ ^ (noise_ >> 14) ^ (noise_ >> 15) ^ (noise_ >> 22)) & 1;
    noise_ = (noise_ >> 1) | (bit << 22);
  }
}

void Opl2::StepLfos() {
  // Tremolo: 210 steps of 64 samples, a triangle of 0-104 scaled to 0-26.
  int pos = static_cast<int>((sample_count_ >> 6) % 210);
  int tri = pos < 105 ? pos : 209 - pos;
  int level = (reg_bd_ & 0x80) ? tri >> 2 : tri >> 4;
  if (level != am_level_) {
    am_level_ = level;
    for (Operator& op : op_) {
      if (op.reg_20 & 0x80) UpdateAtt(op);
    }
  }
  int vib = static_cast<int>((sample_count_ >> 10) & 7);
  if (vib != vib_pos_) {
    vib_pos_ = vib;
    for (int slot = 0; slot < 18; ++slot) {
      if (op_[slot].reg_20 & 0x40) UpdatePhaseInc(slot >> 1, op_[slot]);
    }
  }
}

void Opl2::CsmKeyOn() {
  for (Operator& op : op_) {
    if (!op.key) KeyOn(op);
  }
}

void Opl2::CsmKeyOff() {
  for (Operator& op : op_) {
    if (!op.key) KeyOff(op);
  }
}

void Opl2::RenderBlock(int32_t* mix, int len) {
  std::memset(mix, 0, sizeof(int32_t) * static_cast<size_t>(len));
  const uint32_t c0 = static_cast<uint32_t>(sample_count_);
  const bool rhythm = reg_bd_ & 0x20;
  // Channels 7 and 8 are rhythm instruments in rhythm mode; channel 6, the
  // bass drum, is a voice at twice the level.
  const int voices = rhythm ? 7 : 9;

  // The envelope clock at the block's first sample, for every operator. An
  // envelope that clocks every 64 samples or less often (blocks are 64
  // samples on a 64-sample grid) then holds for the whole block.
  for (int slot = 0; slot < 18; ++slot) {
    Operator& op = op_[slot];
    if (op.eg_period && (c0 & (op.eg_period - 1)) == 0) EnvelopeClock(slot >> 1, op, c0);
  }

  // Modulators first, into mod[ch]; those with feedback and a steady level
  // all at once.
  enum class ModOut : uint8_t { kNone, kBuffer };
  ModOut mod_out[9];
  bool carrier_heard[9];
  int32_t mod[9][64];
  int32_t* mod_of[9];  // a channel's row: in mod, or in lane_mod for a lane
  int32_t lane_mod[9][kLaneRow];  // (the block's samples from [2] on)
  FeedbackLane lanes[9];
  Operator* lane_op[9];
  int lane_count = 0;
  for (int ch = 0; ch < voices; ++ch) {
    Operator& m = op_[ch * 2];
    Operator& c = op_[ch * 2 + 1];
    const bool fm = !(ch_[ch].reg_c0 & 1);
    carrier_heard[ch] = !Silent(c);
    mod_out[ch] = ModOut::kNone;
    if (Silent(m) || (fm && !carrier_heard[ch])) {
      // In FM a silent carrier hides its modulator too.
      SkipOperator(ch, m, c0, len);
      continue;
    }
    mod_out[ch] = ModOut::kBuffer;
    const int fb = (ch_[ch].reg_c0 >> 1) & 7;
    if (fb && SteadyEnvelope(m, c0, len)) {
      lanes[lane_count] = FeedbackLane{m.phase, m.phase_inc, static_cast<uint32_t>(m.att8),
                                       9 - fb, m.fb0, m.fb1, m.wave, lane_mod[lane_count] + 2};
      mod_of[ch] = lane_mod[lane_count] + 2;
      lane_op[lane_count++] = &m;
    } else if (fb) {
      mod_of[ch] = mod[ch];
      RunOperator<true, false, false>(ch, m, c0, len, nullptr, mod[ch]);
    } else {
      mod_of[ch] = mod[ch];
      RunOperator<false, false, false>(ch, m, c0, len, nullptr, mod[ch]);
    }
  }
  if (lane_count) {
    RunFeedbackLanes(lanes, lane_count, len, GetTables().lin);
    for (int k = 0; k < lane_count; ++k) {
      lane_op[k]->phase = lanes[k].phase;
      lane_op[k]->fb0 = lanes[k].fb0;
      lane_op[k]->fb1 = lanes[k].fb1;
    }
  }

  // Then the carriers; with the vector units, those at a steady level over
  // a whole block all at once afterwards.
  int32_t bass[64];
#ifdef KRL_VECTOR_CARRIER
  const bool batch = vector_carrier && (len & 31) == 0;
  CarrierJob jobs[9];
  Operator* job_op[9];
  int job_count = 0;
#endif
  for (int ch = 0; ch < voices; ++ch) {
    int32_t* out = mix;
    if (ch == 6 && rhythm) {
      std::memset(bass, 0, sizeof(int32_t) * static_cast<size_t>(len));
      out = bass;
    }
    Operator& c = op_[ch * 2 + 1];
    const bool fm = !(ch_[ch].reg_c0 & 1);
    const bool has_mod = mod_out[ch] == ModOut::kBuffer;
    if (!fm && has_mod) {
      for (int i = 0; i < len; ++i) out[i] += mod_of[ch][i];
    }
    if (!carrier_heard[ch]) {
      SkipOperator(ch, c, c0, len);
#ifdef KRL_VECTOR_CARRIER
    } else if (batch && SteadyEnvelope(c, c0, len)) {
      jobs[job_count] = CarrierJob{c.reg_e0 & 3, static_cast<uint32_t>(c.att8), c.phase,
                                   c.phase_inc, fm && has_mod ? mod_of[ch] : nullptr, out};
      job_op[job_count++] = &c;
#endif
    } else if (fm && has_mod) {
      RunOperator<false, true, true>(ch, c, c0, len, mod_of[ch], out);
    } else {
      RunOperator<false, false, true>(ch, c, c0, len, nullptr, out);
    }
  }
#ifdef KRL_VECTOR_CARRIER
  if (job_count) {
    RunCarriersVector(GetTables(), jobs, job_count, len);
    for (int j = 0; j < job_count; ++j) job_op[j]->phase = jobs[j].phase;
  }
#endif

  if (rhythm) {
    for (int i = 0; i < len; ++i) mix[i] += 2 * bass[i];
    RenderRhythm(c0, len, mix);
  } else {
    // Unheard, the noise generator still runs.
    noise_ = StepNoise(noise_, len);
  }
  sample_count_ += static_cast<uint64_t>(len);
}

void Opl2::Generate(int16_t* out, int count) {
  int32_t mix[64];
  while (count > 0) {
    if ((sample_count_ & 63) == 0) StepLfos();
    int len = std::min<int>(count, 64 - static_cast<int>(sample_count_ & 63));
    bool csm = reg_08_ & 0x80;
    if (t1_running_) {
      if (sample_count_ == t1_overflow_) {
        t1_overflow_ += 4 * static_cast<uint64_t>(256 - reg_02_);
        if (csm) {
          // CSM: the overflow keys every voice for one sample.
          CsmKeyOn();
          csm_release_ = 1;
        }
      }
      if (csm) len = static_cast<int>(std::min<uint64_t>(len, t1_overflow_ - sample_count_));
    }
    if (csm_release_) len = std::min(len, csm_release_);
    RenderBlock(mix, len);
    if (csm_release_ && (csm_release_ -= len) == 0) CsmKeyOff();
    if (t1_running_ && !csm) {
      while (t1_overflow_ < sample_count_) t1_overflow_ += 4 * static_cast<uint64_t>(256 - reg_02_);
    }
    for (int i = 0; i < len; ++i) out[i] = Saturate(mix[i]);
    out += len;
    count -= len;
  }
}

}  // namespace pc::synth
