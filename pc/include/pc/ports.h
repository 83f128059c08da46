// The I/O port bus. Programs reach the VGA (3C7h-3C9h, 3D4h/3D5h, 3DAh) and
// the OPL2 card (388h/389h) through these two calls, as they did with IN and
// OUT. Each access costs about a microsecond of machine time, as an ISA bus
// cycle did, so code that counts port reads to wait (the classic OPL2
// detection delay) waits as long as it did.
#pragma once
#include <cstdint>

namespace pc {

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);

// Interrupt flag: CLI / STI. While interrupts are off, the timer tick and its
// INT 1Ch hooks are held back and run when they come on again.
void Cli();
void Sti();

}  // namespace pc
