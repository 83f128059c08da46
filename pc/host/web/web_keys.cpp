#include "pc/host/web/web_keys.h"

#include <string_view>

#include "pc/video/cp437.h"
#include "pc/host/pc_keys.h"

namespace pc::host {
namespace {

struct Named {
  const char* name;
  PcKey key;
};

constexpr Named kNamed[] = {
    {"Escape", PcKey::kEsc},     {"Enter", PcKey::kEnter},      {"Backspace", PcKey::kBackspace},
    {"Tab", PcKey::kTab},        {"ArrowUp", PcKey::kUp},       {"ArrowDown", PcKey::kDown},
    {"ArrowLeft", PcKey::kLeft}, {"ArrowRight", PcKey::kRight}, {"Home", PcKey::kHome},
    {"End", PcKey::kEnd},        {"PageUp", PcKey::kPgUp},      {"PageDown", PcKey::kPgDn},
    {"Insert", PcKey::kIns},     {"Delete", PcKey::kDel},       {"F1", PcKey::kF1},
    {"F2", PcKey::kF2},          {"F3", PcKey::kF3},            {"F4", PcKey::kF4},
    {"F5", PcKey::kF5},          {"F6", PcKey::kF6},            {"F7", PcKey::kF7},
    {"F8", PcKey::kF8},          {"F9", PcKey::kF9},            {"F10", PcKey::kF10},
    {"F11", PcKey::kF11},        {"F12", PcKey::kF12},
};

}  // namespace

uint16_t WebKeyCode(const std::string& key, const std::string& code, int mods) {
  Modifiers m;
  m.shift = mods & kWebShift;
  m.ctrl = mods & kWebCtrl;
  m.alt = mods & kWebAlt;
  for (const Named& n : kNamed) {
    if (key == n.name) return PcKeyCode(n.key, m);
  }
  // Alt and Ctrl combinations by the key's place: with Alt held a browser
  // may report another character (a layout's third level).
  bool letter = code.size() == 4 && code.compare(0, 3, "Key") == 0;
  bool digit = code.size() == 6 && code.compare(0, 5, "Digit") == 0;
  if (m.alt && !m.ctrl && (letter || digit || code == "Minus" || code == "Equal")) {
    char c = letter ? static_cast<char>(code[3] - 'A' + 'a') : digit ? code[5]
             : code == "Minus" ? '-' : '=';
    return PcCharCode(static_cast<uint8_t>(c), {.alt = true});
  }
  if (m.ctrl && !m.alt && letter) {
    return PcCharCode(static_cast<uint8_t>(code[3] - 'A' + 'a'), {.ctrl = true});
  }
  if (m.ctrl || m.alt) return 0;
  // A typed character: `key` is exactly one of them.
  char32_t c;
  size_t length = DecodeUtf8(key, c);
  if (length == 0 || length != key.size()) return 0;
  uint8_t b;
  return TypedCp437(c, b) ? PcCharCode(b) : 0;
}

void WebPasteCodes(const std::string& text, std::vector<uint16_t>& codes) {
  const uint16_t enter = PcKeyCode(PcKey::kEnter, {});
  std::string_view rest(text);
  while (!rest.empty()) {
    if (rest[0] == '\r' || rest[0] == '\n') {
      codes.push_back(enter);
      rest.remove_prefix(rest.compare(0, 2, "\r\n") == 0 ? 2 : 1);
      continue;
    }
    char32_t c;
    size_t length = DecodeUtf8(rest, c);
    uint8_t b;
    if (TypedCp437(c, b)) codes.push_back(PcCharCode(b));
    rest.remove_prefix(length ? length : rest.size());
  }
}

}  // namespace pc::host
