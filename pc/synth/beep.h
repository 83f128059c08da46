// The PC speaker's beep as it sounds: the BIOS sets the 8253's channel 2
// to divisor 1331 (896 Hz) and opens the speaker gate for a quarter of a
// second. The cone cannot follow the square wave's corners: what is heard
// is the square wave without the partials above the audio band, so at an
// output rate only its odd harmonics below 0.45 of the rate are made (none
// fold back). Mixed into the card's output at a fixed level well under it.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::synth {

class Speaker {
 public:
  static constexpr double kHz = 1193182.0 / 1331;
  static constexpr double kSeconds = 0.25;
  // The square wave's amplitude: its RMS, -26.8 dBFS, some 6 dB under the
  // RMS of the kit's tunes at the card's level. The speaker sits on the
  // motherboard, the card's output goes to the loudspeakers.
  static constexpr int kLevel = 1500;

  explicit Speaker(int rate_hz);
  // A beep from output sample `index` on; one already sounding stops there
  // (the timer is programmed again).
  void Start(int64_t index);
  // Adds the beep to `count` output samples, the first being number `index`.
  void Mix(int16_t* out, int count, int64_t index) const;
  // No beep.
  void Reset() { start_ = -1; }

 private:
  static constexpr int kTable = 2048;  // one period
  std::vector<float> wave_;
  double step_;         // periods a sample
  int64_t length_;      // samples
  int64_t start_ = -1;  // first sample of the last beep; none before it
};

}  // namespace pc::synth
