// The browser's keys as BIOS codes: a keydown event's `key` (the character
// or the key's name) and `code` (the key's place on the keyboard) with its
// modifiers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

// Modifier bits as the page passes them.
constexpr int kWebShift = 1, kWebCtrl = 2, kWebAlt = 4;

// The key's BIOS code, 0 when the BIOS has none for it (a bare modifier, a
// character outside the code page).
uint16_t WebKeyCode(const std::string& key, const std::string& code, int mods);
// Pasted text as keys, each line end (CR LF, LF or CR) an Enter.
void WebPasteCodes(const std::string& text, std::vector<uint16_t>& codes);

}  // namespace pc::host
