// Terminal input decoding. What terminals send for the keys the programs
// use: printable characters as themselves (UTF-8), Enter as CR, Backspace
// as DEL or BS, Ctrl+letter as 01h-1Ah; the cursor and editing keys as
// CSI sequences (ESC [ A, ESC [ 5 ~), the first function keys as SS3
// (ESC O P) or CSI (ESC [ 11 ~, the Linux console's ESC [ [ A); a
// modifier as a second parameter 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta), as
// in ESC [ 1 ; 3 P for Alt+F1 and ESC [ 15 ; 3 ~ for Alt+F5; and Alt (Meta)
// as an ESC before the key.
#include "pc/host/terminal/terminal_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/video/cp437.h"
#include "pc/host/pc_keys.h"

namespace pc::host {
namespace {

void Key(std::vector<TerminalEvent>& events, uint16_t code) {
  if (code == 0) return;
  TerminalEvent e;
  e.code = code;
  events.push_back(e);
}

Modifiers FromParameter(int m, bool alt) {
  Modifiers mods;
  int bits = m > 1 ? m - 1 : 0;
  mods.shift = bits & 1;
  mods.alt = alt || (bits & 2) || (bits & 8);
  mods.ctrl = bits & 4;
  return mods;
}

// A byte typed with Alt held (ESC prefix).
uint16_t AltByte(uint8_t c) {
  Modifiers alt{.alt = true};
  switch (c) {
    case 0x0D: return PcKeyCode(PcKey::kEnter, alt);
    case 0x7F:
    case 0x08: return PcKeyCode(PcKey::kBackspace, alt);
    case 0x09: return PcKeyCode(PcKey::kTab, alt);
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) return PcCharCode(c, alt);
  return 0;
}

// A byte on its own: a control character or a printable ASCII character.
uint16_t PlainByte(uint8_t c) {
  switch (c) {
    case 0x0D: return PcKeyCode(PcKey::kEnter, {});
    case 0x0A: return PcKeyCode(PcKey::kEnter, {.ctrl = true});
    case 0x7F:
    case 0x08: return PcKeyCode(PcKey::kBackspace, {});
    case 0x09: return PcKeyCode(PcKey::kTab, {});
    case 0x00: return 0x0300;  // Ctrl+2 (Ctrl+@)
    case 0x1C: return 0x2B1C;  // Ctrl+backslash
    case 0x1D: return 0x1B1D;  // Ctrl+]
    case 0x1E: return 0x071E;  // Ctrl+6
    case 0x1F: return 0x0C1F;  // Ctrl+-
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) return PcCharCode(static_cast<uint8_t>('a' + c - 1), {.ctrl = true});
  if (c >= 0x20 && c < 0x7F) return PcCharCode(c);
  return 0;
}

// The final byte of an SS3 sequence (or of a CSI without a number).
bool LetterKey(uint8_t f, PcKey& key) {
  switch (f) {
    case 'A': key = PcKey::kUp; return true;
    case 'B': key = PcKey::kDown; return true;
    case 'C': key = PcKey::kRight; return true;
    case 'D': key = PcKey::kLeft; return true;
    case 'H': key = PcKey::kHome; return true;
    case 'F': key = PcKey::kEnd; return true;
    case 'P': key = PcKey::kF1; return true;
    case 'Q': key = PcKey::kF2; return true;
    case 'R': key = PcKey::kF3; return true;
    case 'S': key = PcKey::kF4; return true;
    case 'M': key = PcKey::kEnter; return true;  // keypad Enter in application mode
    default: return false;
  }
}

// The number of an "ESC [ n ~" sequence.
bool TildeKey(int n, PcKey& key) {
  switch (n) {
    case 1: case 7: key = PcKey::kHome; return true;
    case 2: key = PcKey::kIns; return true;
    case 3: key = PcKey::kDel; return true;
    case 4: case 8: key = PcKey::kEnd; return true;
    case 5: key = PcKey::kPgUp; return true;
    case 6: key = PcKey::kPgDn; return true;
    case 11: key = PcKey::kF1; return true;
    case 12: key = PcKey::kF2; return true;
    case 13: key = PcKey::kF3; return true;
    case 14: key = PcKey::kF4; return true;
    case 15: key = PcKey::kF5; return true;
    case 17: key = PcKey::kF6; return true;
    case 18: key = PcKey::kF7; return true;
    case 19: key = PcKey::kF8; return true;
    case 20: key = PcKey::kF9; return true;
    case 21: key = PcKey::kF10; return true;
    case 23: key = PcKey::kF11; return true;
    case 24: key = PcKey::kF12; return true;
    default: return false;
  }
}

// What the CSI sequence from `start` (after ESC [) is, looked at without
// taking it: a key's, something else (a mouse report, an answer), or not
// complete yet.
enum class Csi { kIncomplete, kKey, kOther };
Csi CsiKind(std::string_view s, size_t start) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  if (start >= n) return Csi::kIncomplete;
  if (p[start] == 'M') return Csi::kOther;
  if (p[start] == '[') return start + 1 < n ? Csi::kKey : Csi::kIncomplete;
  if (p[start] < '0' || p[start] > ';') {
    if (p[start] >= 0x40) {
      PcKey key;
      return p[start] == 'Z' || (p[start] != 'M' && LetterKey(p[start], key)) ? Csi::kKey
                                                                               : Csi::kOther;
    }
    return Csi::kOther;  // private parameters: a mouse report or an answer
  }
  size_t i = start;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
  if (i >= n) return Csi::kIncomplete;
  uint8_t f = p[i];
  int first = 0;
  std::sscanf(std::string(s.substr(start, i - start)).c_str(), "%d", &first);
  PcKey key;
  if (f == '~') return TildeKey(first, key) ? Csi::kKey : Csi::kOther;
  if (f != 'M' && f != 'R' && LetterKey(f, key)) return Csi::kKey;
  return Csi::kOther;
}

}  // namespace

void TerminalInput::Feed(const char* bytes, size_t count) {
  if (count == 0) return;
  if (!buffer_.empty()) reads_.push_back(buffer_.size());
  buffer_.append(bytes, count);
}

void TerminalInput::Take(std::vector<TerminalEvent>& events, bool escape_timed_out) {
  // Decode from the front; keep what is unfinished.
  size_t used = 0;
  std::string_view all(buffer_);
  while (used < all.size()) {
    bool apart = std::find(reads_.begin(), reads_.end(), used + 1) != reads_.end();
    size_t n = DecodeOne(all.substr(used), escape_timed_out, apart, events);
    if (n == 0) break;
    used += n;
  }
  buffer_.erase(0, used);
  std::erase_if(reads_, [&](size_t at) { return at <= used; });
  for (size_t& at : reads_) at -= used;
}

size_t TerminalInput::DecodeOne(std::string_view s, bool final, bool apart,
                                std::vector<TerminalEvent>& events) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  uint8_t c = p[0];
  const uint16_t esc = PcKeyCode(PcKey::kEsc, {});
  if (paste_ && (c == 0x0D || c == 0x0A)) {
    // A pasted line end (CR LF, LF or CR) is an Enter, so a pasted form
    // fills field by field.
    bool second_half = c == 0x0A && paste_cr_;
    paste_cr_ = c == 0x0D;
    if (!second_half) Key(events, PcKeyCode(PcKey::kEnter, {}));
    return 1;
  }
  paste_cr_ = false;
  if (c == 0x1B) {
    if (n == 1) {
      if (!final) return 0;
      Key(events, esc);
      return 1;
    }
    uint8_t c1 = p[1];
    // The Esc key is one ESC byte; Alt with a key is an ESC before the
    // key's own bytes, all in one write. What comes in a later read (a key
    // typed after Esc, the answer to a query, a mouse report) leaves the
    // Esc on its own. Only the rest of a sequence (CSI, SS3, a control
    // string) may come later: a slow link splits a terminal's writes
    // anywhere.
    if (apart && c1 != '[' && c1 != 'O' && c1 != 'P' && c1 != '_') {
      Key(events, esc);
      return 1;
    }
    if (c1 == '[') return DecodeCsi(s, 2, false, final, events);
    if (c1 == 'P') {
      // A device control string up to ESC \: the answer to a terminal
      // capability query. Unfinished when the wait is over: Alt+P typed.
      size_t end = s.find("\x1b\\", 2);
      if (end == std::string_view::npos) {
        if (!final) return 0;
        Key(events, AltByte(c1));
        return 2;
      }
      ControlString(s.substr(2, end - 2));
      return end + 2;
    }
    if (c1 == '_') {
      // An application program command string up to ESC \: the kitty
      // graphics answer. Unfinished when the wait is over: Alt+_ typed.
      size_t end = s.find("\x1b\\", 2);
      if (end == std::string_view::npos) {
        if (!final) return 0;
        Key(events, AltByte(c1));
        return 2;
      }
      std::string_view body = s.substr(2, end - 2);
      if (body.size() > 1 && body[0] == 'G' && body.find(";OK") != std::string_view::npos) {
        replies_.kitty = true;
      }
      return end + 2;
    }
    if (c1 == 'O') {
      if (n < 3) {
        if (!final) return 0;
        Key(events, PcKeyCode(PcKey::kEsc, {}));
        return 1;
      }
      PcKey key;
      if (LetterKey(p[2], key)) Key(events, PcKeyCode(key, {}));
      return 3;
    }
    if (c1 == 0x1B) {
      // ESC ESC [ ...: Alt with a key that sends a sequence itself (an
      // older terminal's Alt+F1). An answer or a mouse report is never
      // typed with Alt: the first ESC is the Esc key.
      if (n == 2 && !final) return 0;
      if (n >= 3 && p[2] == '[') {
        switch (CsiKind(s, 3)) {
          case Csi::kIncomplete:
            if (!final) return 0;
            break;
          case Csi::kKey: return DecodeCsi(s, 3, true, final, events);
          case Csi::kOther: break;
        }
      }
      if (n >= 3 && p[2] == 'O') {
        if (n < 4 && !final) return 0;
        PcKey key;
        if (n >= 4 && LetterKey(p[3], key)) {
          Key(events, PcKeyCode(key, {.alt = true}));
          return 4;
        }
      }
      Key(events, esc);
      return 1;
    }
    // Alt with a character or Enter, Backspace, Tab; anything else after
    // an ESC (a character outside ASCII, a control character) is a key of
    // its own after Esc.
    uint16_t alt = AltByte(c1);
    if (alt == 0) {
      Key(events, esc);
      return 1;
    }
    Key(events, alt);
    return 2;
  }
  if (c < 0x80) {
    Key(events, PlainByte(c));
    return 1;
  }
  // A stray byte or a broken sequence is passed over: not a character.
  char32_t u;
  size_t len = DecodeUtf8(s, u);
  if (len == 0) return final ? n : 0;
  uint8_t b;
  if (TypedCp437(u, b)) Key(events, PcCharCode(b));
  return len;
}

size_t TerminalInput::DecodeCsi(std::string_view s, size_t start, bool alt, bool final,
                                std::vector<TerminalEvent>& events) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  auto incomplete = [&]() -> size_t {
    if (!final) return 0;
    Key(events, PcKeyCode(PcKey::kEsc, {}));
    return 1;
  };
  if (start >= n) return incomplete();
  if (p[start] == '[') {
    // The Linux console: ESC [ [ A .. E are F1 .. F5.
    if (start + 1 >= n) return incomplete();
    uint8_t f = p[start + 1];
    if (f >= 'A' && f <= 'E') {
      Key(events, PcKeyCode(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + (f - 'A')),
                            {.alt = alt}));
    }
    return start + 2;
  }
  if (p[start] == 'M') {
    // X10 mouse report: ESC [ M, then button, column and row, each + 32.
    if (start + 4 > n) return incomplete();
    int b = p[start + 1] - 32;
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::kMouse;
    e.column = p[start + 2] - 33;
    e.row = p[start + 3] - 33;
    if (!(b & 64)) {
      int which = b & 3;
      if (which == 3) {
        buttons_ = 0;
      } else if (!(b & 32)) {
        buttons_ |= which == 0 ? 1 : which == 1 ? 4 : 2;
      }
    }
    e.buttons = buttons_;
    events.push_back(e);
    return start + 4;
  }
  // Parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final byte 40h-7Eh.
  size_t i = start;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
  if (i >= n) return incomplete();
  if (p[i] < 0x40 || p[i] > 0x7E) return i;  // not a sequence after all: drop it
  uint8_t f = p[i];
  std::string params(reinterpret_cast<const char*>(p + start), i - start);
  size_t used = i + 1;
  if (!params.empty() && params[0] == '<') {
    // SGR mouse report: ESC [ < button ; column ; row, M pressed or moved,
    // m released (columns and rows 1-based).
    int b = 0, x = 0, y = 0;
    if (std::sscanf(params.c_str() + 1, "%d;%d;%d", &b, &x, &y) != 3) return used;
    if (f != 'M' && f != 'm') return used;
    if (!(b & 64)) {  // wheel reports are not buttons
      int which = b & 3;
      uint16_t bit = which == 0 ? 1 : which == 1 ? 4 : which == 2 ? 2 : 0;
      if (f == 'm') {
        buttons_ &= static_cast<uint16_t>(~bit);
      } else if (!(b & 32)) {
        buttons_ |= bit;
      }
    }
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::kMouse;
    e.column = x - 1;
    e.row = y - 1;
    e.buttons = buttons_;
    events.push_back(e);
    return used;
  }
  if (Reply(static_cast<char>(f), params)) return used;
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return used;  // private: not a key
  int first = 0, modifier = 1;
  if (std::sscanf(params.c_str(), "%d;%d", &first, &modifier) < 1) first = 0;
  Modifiers mods = FromParameter(modifier, alt);
  PcKey key;
  if (f == '~' && (first == 200 || first == 201)) {
    // Bracketed paste: what comes between is pasted text.
    paste_ = first == 200;
  } else if (f == '~') {
    if (TildeKey(first, key)) Key(events, PcKeyCode(key, mods));
  } else if (f == 'Z') {
    Key(events, PcKeyCode(PcKey::kTab, {.shift = true}));
  } else if (f != 'M' && LetterKey(f, key)) {
    Key(events, PcKeyCode(key, mods));
  }
  return used;
}

namespace {
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &v) != 1) break;
    out += static_cast<char>(v);
  }
  return out;
}
}  // namespace

void TerminalInput::ControlString(std::string_view body) {
  // The answer to DECRQSS for the graphic rendition, after a background
  // of RGB 1, 2, 3 was set: a terminal with direct colour gives it back
  // as it was set, one without it gives the palette colour it took.
  if (body.size() >= 4 && body.substr(0, 3) == "1$r" && body.back() == 'm') {
    ++replies_.capability_answers;
    for (std::string_view set : {"48:2::1:2:3", "48:2:1:2:3", "48;2;1;2;3"}) {
      if (body.find(set) != std::string_view::npos) replies_.direct_colour = true;
    }
    return;
  }
  // The answer to XTGETTCAP: "1+r" and the capabilities found, name=value
  // in hexadecimal, or "0+r" for one the terminal does not have.
  if (body.size() < 3 || body.substr(1, 2) != "+r") return;
  ++replies_.capability_answers;
  if (body[0] != '1') return;
  std::string_view rest = body.substr(3);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    size_t eq = item.find('=');
    std::string name = FromHex(item.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : FromHex(item.substr(eq + 1));
    if (name == "RGB" || name == "Tc") replies_.direct_colour = true;
    if (name == "colors") replies_.colours = std::atoi(value.c_str());
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
}

bool TerminalInput::Reply(char f, const std::string& params) {
  if (f == 'c' && !params.empty() && params[0] == '?') {
    replies_.attributes = true;
    // The attributes after the terminal's class.
    size_t at = 1;
    bool first = true;
    while (at <= params.size()) {
      size_t end = params.find(';', at);
      if (end == std::string::npos) end = params.size();
      if (!first && params.compare(at, end - at, "4") == 0) replies_.sixel = true;
      first = false;
      at = end + 1;
    }
    return true;
  }
  if (f == 'n' && (params == "0" || params == "3")) {
    ++replies_.status_reports;
    return true;
  }
  int h = 0, w = 0;
  if (f == 't' && std::sscanf(params.c_str(), "6;%d;%d", &h, &w) == 2) {
    if (h > 0 && w > 0) {
      replies_.cell_height = h;
      replies_.cell_width = w;
    }
    return true;
  }
  return false;
}

}  // namespace pc::host
