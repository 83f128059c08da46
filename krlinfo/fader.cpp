#include "fader.h"

#include "pc/pc.h"

namespace krlinfo {

Palette CapturedPalette{};
Palette FadingPalette{};
uint16_t CapturedSum = 0;

namespace {

// The block WriteDacBlock hands to the BIOS.
Palette DacWriteBuffer{};

// INT 10h AH=10h: the DAC block services, all 256 registers from 0.
constexpr uint16_t kReadDacBlock = 0x1017;
constexpr uint16_t kSetDacBlock = 0x1012;
constexpr uint16_t kDacRegisters = 256;

}  // namespace

void ReadDacBlock(Palette& palette) {
  pc::Regs r;
  r.ax = kReadDacBlock;
  r.bx = 0;
  r.cx = kDacRegisters;
  r.es_out = palette.data();
  pc::Intr(0x10, r);
}

void WriteDacBlock(const Palette& palette) {
  DacWriteBuffer = palette;
  pc::Regs r;
  r.ax = kSetDacBlock;
  r.bx = 0;
  r.cx = kDacRegisters;
  r.es_ptr = DacWriteBuffer.data();
  pc::Intr(0x10, r);
}

void FaderCapture() {
  ReadDacBlock(CapturedPalette);
  FadingPalette = CapturedPalette;
  CapturedSum = 0;
  for (uint8_t c : CapturedPalette) CapturedSum = static_cast<uint16_t>(CapturedSum + c);
}

void FadeToBlack(uint16_t step_delay_ms) {
  uint16_t step_sum;
  do {
    step_sum = 0;
    for (uint8_t& c : FadingPalette) {
      if (c > 0) --c;
      step_sum = static_cast<uint16_t>(step_sum + c);
    }
    WriteDacBlock(FadingPalette);
    pc::console::Delay(step_delay_ms);
  } while (step_sum != 0);
}

void FadeToSaved(uint16_t step_delay_ms) {
  for (;;) {
    uint16_t step_sum = 0;
    for (size_t i = 0; i < FadingPalette.size(); ++i) {
      if (FadingPalette[i] < CapturedPalette[i]) ++FadingPalette[i];
      step_sum = static_cast<uint16_t>(step_sum + FadingPalette[i]);
    }
    WriteDacBlock(FadingPalette);
    pc::console::Delay(step_delay_ms);
    // The sum test comes first: a fade that has arrived ends whether or not
    // a key waits. The key is left in the buffer.
    if (step_sum == CapturedSum || pc::keyboard::Waiting()) break;
  }
  // Cut short or not, the screen ends in the captured colours;
  // FadingPalette keeps where the fade had got to.
  WriteDacBlock(CapturedPalette);
}

}  // namespace krlinfo
