// The YM3812 (OPL2) FM synthesizer as a sound card programs it through ports
// 388h (register index) and 389h (data): nine two-operator channels, rhythm
// mode, four waveforms, tremolo and vibrato. The core runs at the chip's own
// sample rate, the 3.579545 MHz card clock divided by 72: 49716 Hz.
//
// Register map (a dot is an unused bit):
//
//   01h        . . WSE . . . . .     WSE: let E0h-F5h select waveforms; while
//                                    clear, waveform writes are ignored (the
//                                    operators keep the waveform they have)
//   02h        timer 1 preset        counts up every 80 us, overflow at 256
//   03h        timer 2 preset        counts up every 320 us
//   04h        RST MT1 MT2 . . . ST2 ST1
//                                    RST: clear the status flags (the other
//                                    bits are then ignored); MTn: mask timer
//                                    n's flag; STn: run timer n
//   08h        CSM NTS . . . . . .   CSM: timer 1 overflow keys all voices;
//                                    NTS: keyboard split (see key code below)
//
// Operator registers: base + offset, the offsets 00h-05h, 08h-0Dh, 10h-15h
// hold channels 0-2, 3-5, 6-8; in each group of six the first three are the
// channels' modulators (operator 1), the last three their carriers.
//
//   20h-35h    AM VIB EGT KSR MULT(4)
//                AM   tremolo on          VIB  vibrato on
//                EGT  1 = sustained (hold at the sustain level until key off),
//                     0 = percussive (go on decaying at the release rate)
//                KSR  rates scale fully with the key code (else by a quarter)
//                MULT frequency multiple 1/2,1,2,...,10,10,12,12,15,15
//   40h-55h    KSL(2) TL(6)
//                KSL  key scale level 0, 3, 1.5, 6 dB/octave (bits 7,6 = 00,
//                     01, 10, 11)      TL total level, 0.75 dB steps
//   60h-75h    AR(4) DR(4)           attack rate, decay rate
//   80h-95h    SL(4) RR(4)           sustain level (3 dB steps, 15 = 93 dB),
//                                    release rate
//   E0h-F5h    . . . . . . WS(2)     waveform: sine, half sine, absolute
//                                    sine, quarter sine pulses
//
// Channel registers, one per channel 0-8:
//
//   A0h-A8h    F-number bits 7-0
//   B0h-B8h    . . KON BLOCK(3) F-number bits 9-8
//                frequency = F-number * 49716 / 2^(20 - BLOCK) Hz
//   C0h-C8h    . . . . FB(3) CNT
//                FB   modulator feedback 0, pi/16 ... 4*pi
//                CNT  0 = FM (operator 1 modulates operator 2),
//                     1 = additive (both operators are heard)
//
//   BDh        DAM DVB RHY BD SD TOM TC HH
//                DAM  tremolo depth 4.8 dB (else 1 dB)
//                DVB  vibrato depth 14 cents (else 7 cents)
//                RHY  rhythm mode: channel 6 is the bass drum, channel 7's
//                     operators the hi-hat and snare, channel 8's the tom-tom
//                     and cymbal; BD..HH key those instruments
//
// The status register (read from 388h) and the timers are modelled in machine
// time by the card (pc/opl.cpp); this core only uses timer 1 for CSM keying.
#pragma once

#include <array>
#include <cstdint>

namespace pc::synth {

inline constexpr int kChipRateHz = 49716;

class Opl2 {
 public:
  Opl2();
  // Power-on state: all registers 0, every operator silent.
  void Reset();
  // A data write to register `reg` (the index last written to 388h).
  void Write(uint8_t reg, uint8_t value);
  // Renders `count` mono samples at kChipRateHz, at the chip's own level: a
  // single operator at full level peaks at 4084 (-18.1 dBFS); the sum of the
  // channels saturates at the 16-bit limits.
  void Generate(int16_t* out, int count);

  // The envelope generator's attenuation of operator `op` (0 = modulator,
  // 1 = carrier) of `channel`: 0 (full level) to 511 (silent), in steps of
  // 0.1875 dB. For tests and tools.
  int EnvelopeAttenuation(int channel, int op) const;
  // Where the processor has 512-bit vectors the operators without feedback
  // are worked out 32 samples at a time, to the same samples as the plain
  // loops; false keeps every chip of the process to the plain loops. For
  // tests.
  static void UseVectorUnits(bool use);

 private:
  enum class EnvelopeState : uint8_t { kAttack, kDecay, kSustain, kRelease, kOff };

  struct Operator {
    uint8_t reg_20 = 0;  // AM VIB EGT KSR MULT
    uint8_t reg_40 = 0;  // KSL TL
    uint8_t reg_60 = 0;  // AR DR
    uint8_t reg_80 = 0;  // SL RR
    uint8_t reg_e0 = 0;  // WS
    // Phase generator: a 20-bit phase, the top 10 bits index the waveform.
    uint32_t phase = 0;
    uint32_t phase_inc = 0;
    // Envelope generator.
    int env = 511;
    EnvelopeState state = EnvelopeState::kOff;
    uint8_t rate = 0;        // effective rate of the current state, 0-63
    uint32_t eg_period = 0;  // samples between envelope clocks, 0 = none
    bool key = false;        // keyed by its channel or by the rhythm bits
    // Cached from the registers.
    int ksl_att = 0;  // key scale attenuation, 0.1875 dB units
    int att8 = 511 << 3;  // env + TL + KSL + tremolo, 1/256 octave units
    const uint16_t* wave = nullptr;
    // The modulator's last two outputs, for feedback.
    int32_t fb0 = 0;
    int32_t fb1 = 0;
  };

  struct Channel {
    uint8_t reg_a0 = 0;  // F-number low
    uint8_t reg_b0 = 0;  // KON BLOCK F-number high
    uint8_t reg_c0 = 0;  // FB CNT
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t keycode = 0;  // BLOCK and one F-number bit, for KSR
  };

  void UpdateKeys();
  void KeyOn(Operator& op);
  void KeyOff(Operator& op);
  void UpdateFrequency(int ch);
  void UpdatePhaseInc(int ch, Operator& op);
  void UpdateRate(int ch, Operator& op);
  void UpdateAtt(Operator& op);
  void EnterState(int ch, Operator& op, EnvelopeState state);
  void EnvelopeClock(int ch, Operator& op, uint32_t counter);
  void AdvanceEnvelope(int ch, Operator& op, uint32_t c0, int len);
  void SkipOperator(int ch, Operator& op, uint32_t c0, int len);
  // True if the envelope does not clock after the block's first sample.
  static bool SteadyEnvelope(const Operator& op, uint32_t c0, int len);
  template <bool kFeedback, bool kModulated, bool kAccumulate>
  void RunOperator(int ch, Operator& op, uint32_t c0, int len, const int32_t* mod,
                   int32_t* out);
  void RenderRhythm(uint32_t c0, int len, int32_t* mix);
  void StepLfos();
  void CsmKeyOn();
  void CsmKeyOff();
  void RenderBlock(int32_t* mix, int len);

  static bool Silent(const Operator& op) {
    // Output is exactly 0 once the attenuation reaches 13 octaves; only an
    // attack can bring the level back within a block.
    return op.att8 >= 13 * 256 && (op.state != EnvelopeState::kAttack || op.rate == 0);
  }

  std::array<Operator, 18> op_{};
  std::array<Channel, 9> ch_{};
  uint8_t reg_01_ = 0;  // WSE
  uint8_t reg_02_ = 0;  // timer 1 preset
  uint8_t reg_04_ = 0;  // timer control
  uint8_t reg_08_ = 0;  // CSM NTS
  uint8_t reg_bd_ = 0;  // DAM DVB RHY BD SD TOM TC HH
  uint64_t sample_count_ = 0;  // drives the envelope clock and the LFOs
  int am_level_ = 0;           // current tremolo attenuation, 0.1875 dB units
  int vib_pos_ = 0;            // vibrato step 0-7
  uint32_t noise_ = 1;         // 23-bit noise shift register (rhythm)
  // Timer 1 as the chip counts it, for CSM: one count every 4 samples (80 us),
  // overflow after 256 - preset counts.
  bool t1_running_ = false;
  uint64_t t1_overflow_ = 0;  // sample at which timer 1 next overflows
  int csm_release_ = 0;  // samples until a CSM key-on pulse ends, 0 = none
};

}  // namespace pc::synth
