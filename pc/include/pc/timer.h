// The PIT's channel 0 tick (18.2065 Hz) and the INT 1Ch user hook chain.
// Hooks run on the program's own thread, inside pc calls that read time or
// wait, at their due machine times, unless interrupts are off.
#pragma once
#include <cstdint>

namespace pc::timer {

using Handler = void (*)();

// INT 21h AH=35h/25h for vector 1Ch. The BIOS default handler is an IRET;
// GetHook never returns null. A hook chains to the handler it replaced by
// calling it.
Handler GetHook();
void SetHook(Handler handler);

// Run one timer interrupt now: advance the tick count and call the 1Ch
// chain. The machine does this by itself; tools and tests call it to step a
// player tick by tick.
void RunTick();

}  // namespace pc::timer
