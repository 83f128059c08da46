// The OPL2 card at ports 388h (address write / status read) and 389h (data).
// The status register reports the two timers so a player can find the card;
// every data write is stamped with machine time and handed to the sinks:
// the synthesizer, and the register log of KRLPC_OPL_LOG.
#pragma once
#include <cstdint>

namespace pc::opl {

// What the writes go to (pc/synth/sink.h: the synthesizer, the register
// log, a WAV file, a capture).
class Sink;

// Sinks are not owned. Several may be attached.
void AddSink(Sink* sink);
void RemoveSink(Sink* sink);

// Key off on every channel and rhythm off: the run time calls this when the
// process ends so no note is left hanging.
void Silence();

}  // namespace pc::opl
