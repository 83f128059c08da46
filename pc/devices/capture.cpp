// What the beam shows: the VGA's state taken into a frame, as the hosts,
// the dumps and captures draw it.
#include "pc/devices/capture.h"

#include <cstring>

#include "pc/machine/machine.h"

namespace pc {

void CaptureScannedFrame(Frame& f) {
  const Machine& m = M();
  int64_t frame = FrameAt(m.now_ns);
  if (m.vga.switch_frame != frame || !m.vga.before_switch) {
    CaptureFrame(f);
    return;
  }
  std::vector<uint8_t> rgb = std::move(f.rgb);
  f = *m.vga.before_switch;
  f.rgb = std::move(rgb);
  f.frame_number = frame;
  f.blank_from = m.vga.switch_line < kVisibleLines ? m.vga.switch_line : -1;
}

void CaptureFrame(Frame& f) {
  const Machine& m = M();
  int64_t frame = FrameAt(m.now_ns);
  f.blank_from = -1;
  f.frame_number = frame;
  f.graphics = m.vga.mode == 0x13;
  f.width = f.graphics ? 320 : 720;
  f.height = f.graphics ? 200 : 400;
  std::memcpy(f.cells.data(), &m.memory[0xB8000], 4000);
  f.dac = m.vga.dac.rgb;
  f.text_colour_dac = kTextColourDac;
  f.cursor_column = m.vga.crtc.cursor_location % 80;
  f.cursor_row = m.vga.crtc.cursor_location / 80;
  f.cursor_start = m.vga.crtc.cursor_start & 0x1F;
  f.cursor_end = m.vga.crtc.cursor_end & 0x1F;
  f.cursor_shown = !(m.vga.crtc.cursor_start & 0x20) && f.cursor_start <= f.cursor_end;
  f.cursor_on = (frame / 8) % 2 == 0;
  f.blink_on = (frame / 16) % 2 == 0;
  f.inline_tty = m.inline_tty;
  f.char_height = m.vga.char_height;
  std::memcpy(f.font.data(), m.vga.font.data(), 4096);
  if (f.graphics) {
    std::memcpy(f.screen.data(), &m.memory[0xA0000], 64000);
  } else {
    std::memcpy(f.screen.data(), &m.memory[0xB8000 + m.vga.crtc.start_address * 2], 4000);
  }
  // Changes made in this frame from line 400 on (in the retrace) are not in
  // its picture: the next frame starts with them.
  f.changes.clear();
  if (m.vga.log_frame == frame && !m.vga.changes.empty()) {
    f.top_dac = m.vga.frame_start_rgb;
    for (const DacChange& c : m.vga.changes) {
      if (c.line < kVisibleLines) f.changes.push_back(c);
    }
  } else {
    f.top_dac = m.vga.dac.rgb;
  }
  f.pel_mask = m.vga.dac.pel_mask;
}

void RenderFrame(Frame& f) {
  CaptureFrame(f);
  DrawPicture(f);
}

}  // namespace pc
