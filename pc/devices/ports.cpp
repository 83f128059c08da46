// The I/O port bus: each port to the device that answers it, an ISA bus
// cycle of machine time for every access, and the interrupt flag.
//
//   3C6h-3DAh  VGA (DAC, CRT controller, input status)
//   388h/389h  OPL2 card (address and status / data)
//
// A port no device answers reads FFh (the bus floats high); writes to it
// go nowhere.
#include "pc/ports.h"

#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr int64_t kPortCycleNs = 1000;

bool IsVgaPort(uint16_t port) { return port >= 0x3C6 && port <= 0x3DA; }

}  // namespace

uint8_t In(uint16_t port) {
  Enter();
  Spend(kPortCycleNs);
  if (IsVgaPort(port)) return VgaIn(port);
  if (port == 0x388) return OplStatus();
  return 0xFF;
}

void Out(uint16_t port, uint8_t value) {
  Enter();
  Spend(kPortCycleNs);
  Machine& m = M();
  if (IsVgaPort(port)) {
    VgaOut(port, value);
  } else if (port == 0x388) {
    m.opl.address = value;
  } else if (port == 0x389) {
    OplWrite(m.opl.address, value);
  }
}

void Cli() {
  Enter();
  M().interrupts = false;
}

void Sti() {
  Machine& m = M();
  m.interrupts = true;
  Enter();
}

}  // namespace pc
