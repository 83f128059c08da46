#include "pc/synth/beep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::synth {

Speaker::Speaker(int rate_hz)
    : wave_(kTable + 1), step_(kHz / rate_hz),
      length_(static_cast<int64_t>(std::lround(rate_hz * kSeconds))) {
  // One period of the square wave from its odd harmonics (4 / pi) sin(k x) / k,
  // those up to 0.45 of the rate: the partials a loudspeaker gives out and
  // the output can carry.
  const double pi = std::numbers::pi;
  const double top_hz = 0.45 * rate_hz;
  for (int i = 0; i <= kTable; ++i) {
    double x = 2.0 * pi * i / kTable;
    double v = 0.0;
    for (int k = 1; k * kHz < top_hz; k += 2) v += std::sin(k * x) / k;
    wave_[static_cast<size_t>(i)] = static_cast<float>(4.0 / pi * kLevel * v);
  }
}

void Speaker::Start(int64_t index) { start_ = std::max<int64_t>(0, index); }

void Speaker::Mix(int16_t* out, int count, int64_t index) const {
  if (start_ < 0) return;
  int64_t from = std::max(index, start_);
  int64_t to = std::min(index + count, start_ + length_);
  for (int64_t n = from; n < to; ++n) {
    // The phase from the beep's first sample, so it sounds the same however
    // the output is cut into blocks.
    double p = static_cast<double>(n - start_) * step_;
    double pos = (p - std::floor(p)) * kTable;
    int i = static_cast<int>(pos);
    float f = static_cast<float>(pos - i);
    float v = wave_[static_cast<size_t>(i)] + f * (wave_[static_cast<size_t>(i) + 1] - wave_[static_cast<size_t>(i)]);
    int16_t& o = out[n - index];
    o = static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(o + v)), -32768, 32767));
  }
}

}  // namespace pc::synth
