// Sample-rate conversion of the chip's 49716 Hz output to a device rate: a
// Kaiser-windowed sinc low-pass (about 90 dB stop band) as a polyphase
// filter whose phases are all worked out beforehand. Between the chip's rate
// and the usual device rates the ratio is a fraction with a small
// denominator (48000 / 49716 = 4000 / 4143, 44100 / 49716 = 1225 / 1381),
// so every output sits exactly on one of that many phases and each output
// is one dot product. Other rates use a grid of 4096 phases, the output at
// the phase at or before its exact position.
//
// The filter passes up to 43% of the lower of the two rates and stops at half
// of it, so nothing above the output's Nyquist frequency folds back. It is
// causal: output n is the band-limited input at position
// n * in_rate / out_rate - delay(), a constant delay of half the filter
// length (about 1 ms). Equal rates pass samples through unchanged, with no
// delay.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pc::synth {

class Resampler {
 public:
  Resampler(int in_rate_hz, int out_rate_hz);
  ~Resampler();
  // Forgets all input; the history before the first sample is silence. The
  // trim goes back to none.
  void Reset();
  // Input samples still to be pushed before `count` more outputs can be pulled.
  int64_t InputNeeded(int count) const;
  void Push(const int16_t* in, int count);
  // Produces `count` outputs; InputNeeded(count) must be 0.
  void Pull(int16_t* out, int count);
  // The filter's delay in input samples.
  int delay() const { return identity_ ? 0 : taps_ / 2; }
  // The input position of the next output as time since the first input
  // sample (nanoseconds at the input rate, rounded up), and in input
  // samples.
  int64_t ElapsedNs() const;
  double position() const;

  // Where the processor has 512-bit vectors the filter works sixteen taps
  // at a time, to the same samples as the plain loop; false keeps every
  // resampler of the process to the plain loop. For tests.
  static void UseVectorUnits(bool use);

  // The phase table, shared by every resampler of the same rates.
  struct Table;

 private:
  int in_rate_;
  int out_rate_;
  bool identity_;
  int taps_ = 0;     // filter length in input samples, a multiple of 16
  int phases_ = 1;   // phases a input sample is cut into
  std::shared_ptr<const Table> table_;
  std::vector<float> buf_;  // input, buf_[0] is input sample number base_
  int64_t base_ = 0;
  int64_t pushed_ = 0;  // input samples pushed so far
  // The next output's position in 1/phases_ of an input sample, and the
  // fraction of that unit in 1/2^32.
  int64_t pos_ = 0;
  uint32_t pos_frac_ = 0;
  // The step an output, in the same units (32 fractional bits).
  uint64_t step_ = 0;
};

}  // namespace pc::synth
