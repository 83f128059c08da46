// The output volume (KRLPC_VOLUME): one gain on finished samples, for every
// place the kit's sound leaves it (the audio device, the WAV file).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pc::synth {

// Scales `count` samples by percent / 100, rounding to the nearest and
// saturating at the 16-bit limits (a louder setting clips, never wraps).
inline void ApplyVolume(int16_t* s, size_t count, int percent) {
  if (percent == 100) return;
  for (size_t i = 0; i < count; ++i) {
    int32_t v = s[i] * percent;
    v = (v < 0 ? v - 50 : v + 50) / 100;
    s[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  }
}

}  // namespace pc::synth
