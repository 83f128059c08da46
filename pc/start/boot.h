// Starting a machine without pc::Run, for tools and tests that drive pc
// directly.
#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/settings.h"

namespace pc {

// Starts a machine on the headless host's virtual clock with these settings
// and the DOS drives of the host environment (C: = the working folder), as
// pc::Run does before the program; the script in settings.keys feeds the
// keyboard. For tools and tests. False with a message on a bad key script.
bool Boot(const Settings& settings, std::string& error);
// Lets machine time run for this long on the virtual clock (timer ticks and
// their hooks run, sound renders).
void Advance(int64_t ns);
// Ends the machine: card silenced, WAV and OPL log closed.
void Shutdown();

}  // namespace pc
