#include "pc/host/typeahead.h"

#include "pc/host/host.h"
#include "pc/keyboard.h"

namespace pc::host {

bool TypeAhead::Add(uint16_t code) {
  if (keys_.size() >= kMaxKeys) {
    SpeakerBeep();
    return false;
  }
  keys_.push_back(code);
  return true;
}

bool TypeAhead::Ready(bool blocking) const {
  return !keys_.empty() && KeyBufferEmpty() &&
         (blocking || !KeyTakenThisFrame());
}

bool TypeAhead::Feed(bool blocking) {
  if (!Ready(blocking)) return false;
  keyboard::Push(keys_.front());
  keys_.pop_front();
  return true;
}

}  // namespace pc::host
