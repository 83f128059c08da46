// What the OPL2 card's writes go to: the host's sound output, the register
// log of KRLPC_OPL_LOG, a WAV file, a capture (pc::opl::AddSink).
#pragma once
#include <cstdint>

namespace pc::opl {

// Receives every register write with its machine time in nanoseconds. The
// sinks that make sound (the host's output, the WAV file, the capture) also
// take the PC speaker's beep, so that it sounds wherever the card does.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(int64_t t_ns, uint8_t reg, uint8_t value) = 0;
  // The BIOS beep (896 Hz for a quarter of a second) from t_ns.
  virtual void Beep(int64_t t_ns) {}
};

}  // namespace pc::opl
