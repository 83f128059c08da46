// The headless key script: white-space separated tokens.
//
//   "text"            its characters, one key each (\" \\ \xNN escapes)
//   Enter Esc Backspace Tab Space, Up Down Left Right Home End PgUp PgDn
//   Ins Del F1..F10 AltF1..AltF10, key:HH (a character), scan:HH (an
//   extended key)
//   wait:MS           the next token falls due MS ms after the previous one
//                     was delivered (waits in a row add up; it replaces the
//                     pace for that token)
//   pace:MS           from here on each token falls due MS ms after the
//                     previous one; pace:0 ends pacing (a wait, waits in a
//                     row and a pace are at most a day, 86400000)
//   mouse:X,Y button:N   mouse position (driver coordinates) and buttons
//   snap:NAME         write the dump files under NAME
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

struct KeyToken {
  enum class Kind { kKey, kMouse, kButtons, kSnap };
  Kind kind = Kind::kKey;
  uint16_t code = 0;           // key: scan << 8 | character
  int x = 0, y = 0;            // mouse
  uint16_t buttons = 0;
  std::string name;            // snap
  int64_t delay_ms = -1;       // due this long after the previous delivery; -1: when read
};

// Parses a script. False with a message naming the bad token and its
// position (token number and character offset).
bool ParseKeyScript(const std::string& text, std::vector<KeyToken>& tokens, std::string& error);

}  // namespace pc::host
