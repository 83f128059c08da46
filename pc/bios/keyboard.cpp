// The BIOS keyboard buffer at 0040h:001Eh: 16 words, one always free, so
// 15 keys wait at most. INT 16h reads it.
//
// In front of it, the keys typed on the host. A host's keyboard hands keys
// over faster than a program takes them (a paste arrives in one read), so
// they queue here and go into the buffer one at a time, by one rule on
// every host: once the program has taken the key before (both halves of an
// extended one), at once to a read that waits for a key or a test that
// spins for one, and to a program that tests once a frame not in the frame
// it took the last one in, so one that takes the keys of a frame and keeps
// the last sees every one.
#include "pc/keyboard.h"

#include "pc/machine/host.h"
#include "pc/machine/machine.h"

namespace pc {

namespace {
// A paste of a few pages.
constexpr size_t kMaxTypedKeys = 4096;
}  // namespace

void TypeKey(uint16_t code) {
  Machine& m = M();
  if (m.keyboard.typed.size() >= kMaxTypedKeys) {
    SpeakerBeep();
    return;
  }
  m.keyboard.typed.push_back(code);
  ++m.input_serial;
}

bool KeysUntaken() {
  const Keyboard& k = M().keyboard;
  return !k.typed.empty() || k.head != k.tail || k.pending_scan >= 0;
}

namespace keyboard {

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

uint8_t ReadByte() {
  Machine& m = M();
  if (m.keyboard.pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(m.keyboard.pending_scan);
    m.keyboard.pending_scan = -1;
    return scan;
  }
  uint16_t code = Read();
  uint8_t ch = static_cast<uint8_t>(code & 0xFF);
  if (ch == 0 || ch == 0xE0) {
    // An extended key: 00h now, its scan code on the next read.
    m.keyboard.pending_scan = code >> 8;
    return 0;
  }
  return ch;
}

bool TakeTypedKey(bool at_once) {
  Machine& m = M();
  Keyboard& k = m.keyboard;
  if (k.typed.empty() || k.head != k.tail || k.pending_scan >= 0) return false;
  if (!at_once && k.taken_frame == FrameAt(m.now_ns)) return false;
  uint16_t code = k.typed.front();
  k.typed.pop_front();
  Push(code);
  return true;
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
  while (m.keyboard.head == m.keyboard.tail) {
    if (!TakeTypedKey(true)) BlockOnInput();
  }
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

}  // namespace keyboard
}  // namespace pc
