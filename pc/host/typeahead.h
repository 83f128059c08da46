// The real hosts' own type-ahead, in front of the BIOS buffer. A keyboard
// hands keys over faster than a program takes them (a paste arrives in one
// read), and the BIOS buffer holds 15. Keys wait here and go into the BIOS
// buffer one at a time, each once the program has taken the one before, so
// a paste of any length arrives whole and in order, also in a program that
// reads the keys of a frame and keeps the last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc::host {

class TypeAhead {
 public:
  // A paste of a few pages; a key past that beeps and is dropped.
  static constexpr size_t kMaxKeys = 4096;

  // A key from the keyboard (scan << 8 | character). False, after a beep,
  // when the queue is full.
  bool Add(uint16_t code);
  // Moves the next key into the BIOS buffer when the program has taken
  // the one before: at once when it blocks on a read (`blocking`), else
  // not in the frame it took that one in. True when a key went in.
  bool Feed(bool blocking = false);
  // Feed would move a key now.
  bool Ready(bool blocking = false) const;
  size_t size() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
};

}  // namespace pc::host
