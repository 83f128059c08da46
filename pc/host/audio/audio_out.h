// Sound output of the window and terminal hosts: the sound card's output
// through the synthesizer, and the PC speaker's beep, played through SDL
// audio. SDL stays behind this header; built without SDL2 there is no
// device and every run is silent. A run with the sound off (KRLPC_SOUND=
// none) opens none: the audio libraries are not even started.
#pragma once
#include <memory>
#include "pc/synth/sink.h"

namespace pc::opl {
class Sink;
}

namespace pc::host {

class RealClock;

class AudioOut {
 public:
  // The default audio device, or null when there is none (the run is then
  // silent). `clock` is the host's, whose time the machine's follows. Card
  // and beep together play at `volume_percent` (KRLPC_VOLUME). What the
  // audio libraries print while they look for a device is kept off the
  // screen.
  static std::unique_ptr<AudioOut> Open(const RealClock& clock, int volume_percent);
  // Whether the last Open found a device: false before any, headless, and
  // where there is none (a tool that plays says so rather than play silence).
  static bool DeviceFound();
  virtual ~AudioOut() = default;

  // Where the sound card's register writes and the speaker's beeps (each
  // stamped with machine time) go to be played. Asked for when the machine
  // starts: the machine's time 0 is then.
  virtual opl::Sink* Sink() = 0;
};

}  // namespace pc::host
