// Built without SDL2: there is no audio device, and every run is silent.
#include "pc/host/audio/audio_out.h"

namespace pc::host {

std::unique_ptr<AudioOut> AudioOut::Open(const RealClock&, int) { return nullptr; }

bool AudioOut::DeviceFound() { return false; }

}  // namespace pc::host
