// The OPL2 card at ports 388h (address write / status read) and 389h (data).
// The status register reports the two timers so a player can find the card;
// every data write is stamped with machine time and handed to the sinks:
// the synthesizer, and the register log of KRLPC_OPL_LOG.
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

// Sinks are not owned. Several may be attached.
void AddSink(Sink* sink);
void RemoveSink(Sink* sink);

// Key off on every channel and rhythm off: the run time calls this when the
// process ends so no note is left hanging.
void Silence();

}  // namespace pc::opl
