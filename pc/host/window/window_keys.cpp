#include "pc/host/window/window_keys.h"

#include <SDL.h>

#include <string_view>

#include "pc/video/cp437.h"
#include "pc/host/pc_keys.h"

namespace pc::host {
namespace {

bool SpecialKey(int scancode, uint16_t mod, PcKey& key) {
  const bool numlock = mod & KMOD_NUM;
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: key = PcKey::kEsc; return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: key = PcKey::kEnter; return true;
    case SDL_SCANCODE_BACKSPACE: key = PcKey::kBackspace; return true;
    case SDL_SCANCODE_TAB: key = PcKey::kTab; return true;
    case SDL_SCANCODE_UP: key = PcKey::kUp; return true;
    case SDL_SCANCODE_DOWN: key = PcKey::kDown; return true;
    case SDL_SCANCODE_LEFT: key = PcKey::kLeft; return true;
    case SDL_SCANCODE_RIGHT: key = PcKey::kRight; return true;
    case SDL_SCANCODE_HOME: key = PcKey::kHome; return true;
    case SDL_SCANCODE_END: key = PcKey::kEnd; return true;
    case SDL_SCANCODE_PAGEUP: key = PcKey::kPgUp; return true;
    case SDL_SCANCODE_PAGEDOWN: key = PcKey::kPgDn; return true;
    case SDL_SCANCODE_INSERT: key = PcKey::kIns; return true;
    case SDL_SCANCODE_DELETE: key = PcKey::kDel; return true;
    default: break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    key = static_cast<PcKey>(static_cast<int>(PcKey::kF1) + (scancode - SDL_SCANCODE_F1));
    return true;
  }
  // The keypad without Num Lock is the cursor block.
  if (!numlock) {
    switch (scancode) {
      case SDL_SCANCODE_KP_8: key = PcKey::kUp; return true;
      case SDL_SCANCODE_KP_2: key = PcKey::kDown; return true;
      case SDL_SCANCODE_KP_4: key = PcKey::kLeft; return true;
      case SDL_SCANCODE_KP_6: key = PcKey::kRight; return true;
      case SDL_SCANCODE_KP_7: key = PcKey::kHome; return true;
      case SDL_SCANCODE_KP_1: key = PcKey::kEnd; return true;
      case SDL_SCANCODE_KP_9: key = PcKey::kPgUp; return true;
      case SDL_SCANCODE_KP_3: key = PcKey::kPgDn; return true;
      case SDL_SCANCODE_KP_0: key = PcKey::kIns; return true;
      case SDL_SCANCODE_KP_PERIOD: key = PcKey::kDel; return true;
      default: break;
    }
  }
  return false;
}

}  // namespace

uint16_t WindowKeyCode(int scancode, int keycode, uint16_t mod) {
  Modifiers mods;
  mods.shift = mod & KMOD_SHIFT;
  mods.ctrl = mod & KMOD_CTRL;
  mods.alt = mod & KMOD_ALT;
  PcKey key;
  if (SpecialKey(scancode, mod, key)) return PcKeyCode(key, mods);
  // Ctrl with a letter, left Alt with a letter or the top row: the text
  // input has no character for these.
  bool letter = keycode >= 'a' && keycode <= 'z';
  bool top_row = (keycode >= '0' && keycode <= '9') || keycode == '-' || keycode == '=';
  if (mods.ctrl && !mods.alt && letter) return PcCharCode(static_cast<uint8_t>(keycode), {.ctrl = true});
  if ((mod & KMOD_LALT) && (letter || top_row)) {
    return PcCharCode(static_cast<uint8_t>(keycode), {.alt = true});
  }
  return 0;
}

void WindowTextCodes(const char* utf8, uint16_t mod, std::vector<uint16_t>& codes) {
  if ((mod & KMOD_CTRL) || (mod & KMOD_LALT)) return;
  std::string_view text(utf8);
  while (!text.empty()) {
    char32_t c;
    size_t length = DecodeUtf8(text, c);
    uint8_t b;
    if (TypedCp437(c, b)) codes.push_back(PcCharCode(b));
    text.remove_prefix(length ? length : text.size());
  }
}

bool IsFullScreenToggle(int scancode, uint16_t mod) {
  return (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) &&
         (mod & KMOD_ALT);
}

}  // namespace pc::host
