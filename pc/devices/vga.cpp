// The VGA as the programs program it.
//
//   3C7h  write: DAC read index        read: DAC state
//   3C8h  write: DAC write index       read: write index
//   3C9h  DAC data: three accesses R, G, B (6 bits each), then the next index
//   3D4h  CRT controller index         3D5h  CRT controller data
//         09h maximum scan line (bits 0-4: character height - 1)
//         0Ah cursor start  ..C SSSSS  C = 1: cursor off, S start line
//         0Bh cursor end    ...EEEEE
//         0Ch/0Dh start address, 0Eh/0Fh cursor location (cell offset)
//   3DAh  input status 1:  ....V..D
//         D (bit 0) display disabled: horizontal or vertical blanking
//         V (bit 3) vertical retrace
//
// The beam runs 449 lines a frame at 31.47 kHz (70.09 Hz) in both modes;
// lines 0-399 are shown, the last fifth of every line is horizontal
// blanking, and lines 400-448 are the vertical blanking, taken here as the
// retrace: a program that waits for the end of retrace is at the top of the
// next frame, as the end-screen's scan-line counting expects.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr double kActiveFraction = 640.0 / 800.0;

uint8_t ReadDacData(VgaDac& dac) {
  uint8_t v = dac.rgb[dac.read_index * 3 + dac.read_component];
  if (++dac.read_component == 3) {
    dac.read_component = 0;
    ++dac.read_index;
  }
  return v;
}

void WriteDacData(VgaDac& dac, uint8_t value) {
  dac.pending[dac.write_component] = value & 63;
  if (++dac.write_component == 3) {
    dac.write_component = 0;
    DacSet(dac.write_index, dac.pending[0], dac.pending[1], dac.pending[2]);
    ++dac.write_index;
  }
}

uint8_t ReadCrtc(const VgaCrtc& c) {
  switch (c.index) {
    case 0x09: return c.max_scan_line;
    case 0x0A: return c.cursor_start;
    case 0x0B: return c.cursor_end;
    case 0x0C: return static_cast<uint8_t>(c.start_address >> 8);
    case 0x0D: return static_cast<uint8_t>(c.start_address);
    case 0x0E: return static_cast<uint8_t>(c.cursor_location >> 8);
    case 0x0F: return static_cast<uint8_t>(c.cursor_location);
    default: return 0;
  }
}

void WriteCrtc(VgaCrtc& c, uint8_t v) {
  switch (c.index) {
    case 0x09: c.max_scan_line = v; break;
    case 0x0A: c.cursor_start = v; break;
    case 0x0B: c.cursor_end = v; break;
    case 0x0C: c.start_address = static_cast<uint16_t>((c.start_address & 0x00FF) | v << 8); break;
    case 0x0D: c.start_address = static_cast<uint16_t>((c.start_address & 0xFF00) | v); break;
    case 0x0E: c.cursor_location = static_cast<uint16_t>((c.cursor_location & 0x00FF) | v << 8); break;
    case 0x0F: c.cursor_location = static_cast<uint16_t>((c.cursor_location & 0xFF00) | v); break;
    default: break;
  }
}

uint8_t ReadInputStatusPort(Machine& m) {
  uint8_t v = InputStatus(m.now_ns);
  // A poll repeated with nothing else in between is a spin: once the same
  // answer has come twice in a row, machine time jumps to the moment it
  // changes. (Twice, not once: one loop's last read and the next loop's
  // first read may see the same value and both act on it.)
  bool chained = m.spin.last_status_call + 1 == m.spin.calls;
  bool repeat = chained && v == m.vga.last_status;
  m.vga.status_repeats = repeat ? m.vga.status_repeats + 1 : 0;
  // A chain of polls that has let the horizontal blanking come and go
  // twice is waiting for the vertical retrace: with interrupts on, it skips
  // the scan lines. Scan-line counting is done with interrupts off, and
  // then every edge is kept.
  if (!chained) m.vga.chain_line_edges = 0;
  if (m.vga.status_repeats >= 2) {
    bool skip_lines = m.interrupts && m.vga.chain_line_edges >= 2;
    SleepUntil(skip_lines ? NextRetraceEdge(m.now_ns) : NextInputStatusChange(m.now_ns));
    v = InputStatus(m.now_ns);
    m.vga.status_repeats = 0;
  }
  if (chained && v != m.vga.last_status && ((v ^ m.vga.last_status) & 0x08) == 0) {
    ++m.vga.chain_line_edges;
  }
  m.spin.last_status_call = m.spin.calls;
  m.vga.last_status = v;
  return v;
}

}  // namespace

uint8_t InputStatus(int64_t t_ns) {
  int line = LineAt(t_ns);
  uint8_t v = 0;
  if (line >= kVisibleLines) {
    v = 0x09;
  } else if (LineFraction(t_ns) >= kActiveFraction) {
    v = 0x01;
  }
  return v;
}

int64_t NextInputStatusChange(int64_t t_ns) {
  Machine& m = M();
  double lines = static_cast<double>(t_ns - m.start_ns) / kLineNs;
  double whole = std::floor(lines);
  int line = static_cast<int>(std::fmod(whole, kLinesPerFrame));
  double at;
  if (line >= kVisibleLines) {
    at = whole + (kLinesPerFrame - line);             // top of the next frame
  } else if (lines - whole < kActiveFraction) {
    at = whole + kActiveFraction;                      // horizontal blanking
  } else {
    at = whole + 1;                                    // next line's display
  }
  int64_t t = m.start_ns + static_cast<int64_t>(std::ceil(at * kLineNs));
  return std::max(t, t_ns + 1);
}

// The next start or end of the vertical retrace after t.
int64_t NextRetraceEdge(int64_t t_ns) {
  Machine& m = M();
  double lines = static_cast<double>(t_ns - m.start_ns) / kLineNs;
  double whole = std::floor(lines);
  int line = static_cast<int>(std::fmod(whole, kLinesPerFrame));
  double at = line >= kVisibleLines ? whole + (kLinesPerFrame - line)
                                    : whole + (kVisibleLines - line);
  int64_t t = m.start_ns + static_cast<int64_t>(std::ceil(at * kLineNs));
  return std::max(t, t_ns + 1);
}

void DacSet(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  Machine& m = M();
  Vga& vga = m.vga;
  int64_t frame = FrameAt(m.now_ns);
  if (vga.log_frame != frame) {
    vga.log_frame = frame;
    vga.frame_start_rgb = vga.dac.rgb;
    vga.changes.clear();
  }
  r &= 63;
  g &= 63;
  b &= 63;
  vga.dac.rgb[index * 3] = r;
  vga.dac.rgb[index * 3 + 1] = g;
  vga.dac.rgb[index * 3 + 2] = b;
  // A change takes effect from the next scan line; a long fade's changes
  // collapse so the log stays small.
  int line = LineAt(m.now_ns) + 1;
  if (vga.changes.size() < 65536) vga.changes.push_back({line, index, r, g, b});
}

uint8_t VgaIn(uint16_t port) {
  Machine& m = M();
  switch (port) {
    case 0x3C7: return m.vga.dac.read_component == 0 ? 0x03 : 0x00;
    case 0x3C8: return m.vga.dac.write_index;
    case 0x3C9: return ReadDacData(m.vga.dac);
    case 0x3C6: return m.vga.dac.pel_mask;
    case 0x3D4: return m.vga.crtc.index;
    case 0x3D5: return ReadCrtc(m.vga.crtc);
    case 0x3DA: return ReadInputStatusPort(m);
    default: return 0xFF;
  }
}

void VgaOut(uint16_t port, uint8_t value) {
  Machine& m = M();
  switch (port) {
    case 0x3C6: m.vga.dac.pel_mask = value; break;
    case 0x3C7:
      m.vga.dac.read_index = value;
      m.vga.dac.read_component = 0;
      break;
    case 0x3C8:
      m.vga.dac.write_index = value;
      m.vga.dac.write_component = 0;
      break;
    case 0x3C9: WriteDacData(m.vga.dac, value); break;
    case 0x3D4: m.vga.crtc.index = value; break;
    case 0x3D5: WriteCrtc(m.vga.crtc, value); break;
    default: break;
  }
}

}  // namespace pc
