// The OPL2 card at 388h/389h.
//
//   388h write: register index         388h read: status
//   389h write: data for the register
//
//   02h  timer 1 preset: counts up every 80 us, overflows after 256 - preset
//        counts, reloads the preset and counts on
//   03h  timer 2 preset: the same in 320 us steps
//   04h  RST MT1 MT2 . . . ST2 ST1
//        RST = 1: clears the flags; the other bits are ignored
//        MTn = 1: timer n's overflow no longer sets its flag
//        STn: 0 -> 1 loads the preset and starts timer n, 1 -> 0 stops it
//
//   status  IRQ T1 T2 . . 1 1 .
//        T1, T2: the timers' overflow flags, kept until RST; IRQ: either
//        flag. Bits 2 and 1 read as 1 on this chip (the later four-operator
//        chip reads 0 there, which is how programs tell them apart).
//
// Every data write goes, stamped with machine time, to the sinks: the
// synthesizer of the host or of KRLPC_WAV, and the register log.
#include "pc/opl.h"

#include <algorithm>

#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr int64_t kTimer1StepNs = 80'000;
constexpr int64_t kTimer2StepNs = 320'000;

// Overflows up to now_ns: each sets the flag unless masked, and the next
// comes a period (256 - preset steps) later; the preset may have changed
// since the last reload.
void Advance(OplTimer& timer, int64_t step_ns, int64_t now_ns) {
  if (!timer.running || now_ns < timer.overflow_ns) return;
  if (!timer.masked) timer.flag = true;
  int64_t period_ns = (256 - timer.preset) * step_ns;
  int64_t passed = (now_ns - timer.overflow_ns) / period_ns + 1;
  timer.overflow_ns += passed * period_ns;
}

void UpdateTimers(Opl& opl, int64_t now_ns) {
  Advance(opl.timer1, kTimer1StepNs, now_ns);
  Advance(opl.timer2, kTimer2StepNs, now_ns);
}

void Control(OplTimer& timer, bool start, int64_t step_ns, int64_t now_ns) {
  if (start && !timer.running) {
    timer.running = true;
    timer.overflow_ns = now_ns + (256 - timer.preset) * step_ns;
  } else if (!start) {
    timer.running = false;
  }
}

}  // namespace

uint8_t OplStatus() {
  Machine& m = M();
  if (!m.opl.present) return 0xFF;  // nothing on the bus
  UpdateTimers(m.opl, m.now_ns);
  uint8_t status = 0x06;
  if (m.opl.timer1.flag) status |= 0x40;
  if (m.opl.timer2.flag) status |= 0x20;
  if (status & 0x60) status |= 0x80;
  return status;
}

void OplWrite(uint8_t reg, uint8_t value) {
  Machine& m = M();
  Opl& opl = m.opl;
  if (!opl.present) return;
  UpdateTimers(opl, m.now_ns);
  opl.regs[reg] = value;
  switch (reg) {
    case 0x02: opl.timer1.preset = value; break;
    case 0x03: opl.timer2.preset = value; break;
    case 0x04:
      if (value & 0x80) {
        opl.timer1.flag = false;
        opl.timer2.flag = false;
        break;
      }
      opl.timer1.masked = value & 0x40;
      opl.timer2.masked = value & 0x20;
      Control(opl.timer1, value & 0x01, kTimer1StepNs, m.now_ns);
      Control(opl.timer2, value & 0x02, kTimer2StepNs, m.now_ns);
      break;
    default: break;
  }
  int64_t t = m.now_ns - m.start_ns;
  for (opl::Sink* s : opl.sinks) s->Write(t, reg, value);
}

namespace opl {

void AddSink(Sink* sink) { M().opl.sinks.push_back(sink); }

void RemoveSink(Sink* sink) {
  auto& v = M().opl.sinks;
  v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}

void Silence() {
  Machine& m = M();
  if (!m.opl.present) return;
  for (int ch = 0; ch < 9; ++ch) {
    OplWrite(static_cast<uint8_t>(0xB0 + ch), m.opl.regs[0xB0 + ch] & 0xDF);
  }
  OplWrite(0xBD, 0);
  static const uint8_t kOps[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
  for (uint8_t op : kOps) OplWrite(static_cast<uint8_t>(0x40 + op), 0x3F);
}

}  // namespace opl
}  // namespace pc
