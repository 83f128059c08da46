// The BIOS keyboard buffer at 0040h:001Eh: 16 words, one always free, so
// 15 keys wait at most. INT 16h reads it.
#include "pc/keyboard.h"

#include "pc/host/host.h"
#include "pc/machine.h"

namespace pc::keyboard {

void Push(uint16_t code) {
  Machine& m = M();
  Keyboard& k = m.keyboard;
  ++m.input_serial;
  int next = (k.tail + 1) % static_cast<int>(k.ring.size());
  if (next == k.head) {
    // A full buffer: the BIOS drops the key and beeps.
    SpeakerBeep();
    return;
  }
  k.ring[k.tail] = code;
  k.tail = next;
}

bool Waiting() {
  Enter();
  const Keyboard& k = M().keyboard;
  if (k.head != k.tail) return true;
  EmptyKeyTest();
  return k.head != k.tail;
}

int Count() {
  const Keyboard& k = M().keyboard;
  return (k.tail - k.head + static_cast<int>(k.ring.size())) % static_cast<int>(k.ring.size());
}

uint16_t Read() {
  Enter();
  Machine& m = M();
  while (m.keyboard.head == m.keyboard.tail) BlockOnInput();
  Keyboard& k = m.keyboard;
  uint16_t code = k.ring[k.head];
  k.head = (k.head + 1) % static_cast<int>(k.ring.size());
  k.taken_frame = FrameAt(m.now_ns);
  return code;
}

void Flush() {
  Enter();
  Keyboard& k = M().keyboard;
  k.head = k.tail = 0;
  k.pending_scan = -1;
}

}  // namespace pc::keyboard
