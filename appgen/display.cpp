// appgen's retrace waits, direct DAC write and 32-bit block copy.
#include "display.h"

#include <cstring>

#include "pc/ports.h"

namespace appgen {
namespace {

constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kDisplayDisabled = 0x01;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

}  // namespace

void WaitVerticalRetrace() {
  while (!(pc::In(kInputStatus) & kVerticalRetrace)) {
  }
  while (pc::In(kInputStatus) & kVerticalRetrace) {
  }
}

void WaitHorizontalRetrace() {
  while (pc::In(kInputStatus) & kDisplayDisabled) {
  }
  while (!(pc::In(kInputStatus) & kDisplayDisabled)) {
  }
}

void WaitRetraceStart() {
  // A frame drawn faster than the retrace lasts would otherwise find the
  // same retrace still in progress and run twice in one refresh.
  while (pc::In(kInputStatus) & kVerticalRetrace) {
  }
  while (!(pc::In(kInputStatus) & kVerticalRetrace)) {
  }
}

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::Out(kDacWriteIndex, index);
  pc::Out(kDacData, red);
  pc::Out(kDacData, green);
  pc::Out(kDacData, blue);
}

void CopyBlock32(const void* source, void* destination, uint16_t count) {
  std::memcpy(destination, source, static_cast<size_t>(count / 4) * 4);
}

}  // namespace appgen
