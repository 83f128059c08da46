#include "pc/host/headless/keyscript.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "pc/host/pc_keys.h"

namespace pc::host {
namespace {

struct Named {
  const char* name;
  PcKey key;
};

const Named kNamed[] = {
    {"Enter", PcKey::kEnter}, {"Esc", PcKey::kEsc},   {"Backspace", PcKey::kBackspace},
    {"Tab", PcKey::kTab},     {"Up", PcKey::kUp},     {"Down", PcKey::kDown},
    {"Left", PcKey::kLeft},   {"Right", PcKey::kRight}, {"Home", PcKey::kHome},
    {"End", PcKey::kEnd},     {"PgUp", PcKey::kPgUp}, {"PgDn", PcKey::kPgDn},
    {"Ins", PcKey::kIns},     {"Del", PcKey::kDel},
};

bool ParseHex(const std::string& s, unsigned& v) {
  if (s.empty() || s.size() > 2) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  v = static_cast<unsigned>(std::strtoul(s.c_str(), nullptr, 16));
  return true;
}

// The longest wait or pace a script may give: a day.
constexpr long long kMaxDelayMs = 24LL * 3600 * 1000;

bool ParseNumber(const std::string& s, long long& v, bool allow_negative = false) {
  if (s.empty()) return false;
  size_t i = 0;
  if (allow_negative && s[0] == '-') i = 1;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  }
  if (s.size() - i > 15) return false;  // far past any wait or position
  v = std::strtoll(s.c_str(), nullptr, 10);
  return true;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<KeyToken>& tokens, std::string& error) {
  tokens.clear();
  int64_t wait_ms = -1;   // waits before the next token, added up
  int64_t pace_ms = 0;
  int number = 0;
  size_t i = 0;
  auto add = [&](KeyToken t) {
    t.delay_ms = wait_ms >= 0 ? wait_ms : (pace_ms > 0 ? pace_ms : -1);
    wait_ms = -1;
    tokens.push_back(std::move(t));
  };
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t start = i;
    ++number;
    auto fail = [&](const std::string& what, const std::string& token) {
      error = "key script: " + what + " \"" + token + "\" (token " + std::to_string(number) +
              ", offset " + std::to_string(start) + ")";
      return false;
    };
    if (text[i] == '"') {
      ++i;
      std::string chars;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (i >= text.size()) break;
          char e = text[i++];
          if (e == '"' || e == '\\') {
            chars += e;
          } else if (e == 'x' && i + 2 <= text.size()) {
            unsigned v;
            if (!ParseHex(text.substr(i, 2), v)) return fail("bad escape in", text.substr(start, i + 2 - start));
            chars += static_cast<char>(v);
            i += 2;
          } else {
            return fail("bad escape in", text.substr(start, i - start));
          }
        } else {
          chars += c;
        }
      }
      if (!closed) return fail("unterminated text", text.substr(start));
      for (unsigned char c : chars) {
        KeyToken t;
        t.code = PcCharCode(c);
        add(t);
      }
      continue;
    }
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string tok = text.substr(start, i - start);
    bool done = false;
    for (const Named& n : kNamed) {
      if (tok == n.name) {
        KeyToken t;
        t.code = PcKeyCode(n.key, {});
        add(t);
        done = true;
        break;
      }
    }
    if (tok == "Space") {
      KeyToken t;
      t.code = PcCharCode(' ');
      add(t);
      done = true;
    }
    if (done) continue;
    long long v;
    if (tok.size() >= 2 && tok[0] == 'F' && ParseNumber(tok.substr(1), v) && v >= 1 && v <= 10) {
      KeyToken t;
      t.code = PcKeyCode(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + v - 1), {});
      add(t);
    } else if (tok.rfind("AltF", 0) == 0 && ParseNumber(tok.substr(4), v) && v >= 1 && v <= 10) {
      KeyToken t;
      t.code = PcKeyCode(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + v - 1), {.alt = true});
      add(t);
    } else if (tok.rfind("key:", 0) == 0) {
      unsigned h;
      if (!ParseHex(tok.substr(4), h)) return fail("bad key code", tok);
      KeyToken t;
      t.code = static_cast<uint16_t>(h);
      add(t);
    } else if (tok.rfind("scan:", 0) == 0) {
      unsigned h;
      if (!ParseHex(tok.substr(5), h)) return fail("bad scan code", tok);
      KeyToken t;
      t.code = static_cast<uint16_t>(h << 8);
      add(t);
    } else if (tok.rfind("wait:", 0) == 0) {
      // Waits in a row add up; to no more than a day, so that a due time
      // in nanoseconds stays far inside the clock's range.
      if (!ParseNumber(tok.substr(5), v) || v > kMaxDelayMs - (wait_ms < 0 ? 0 : wait_ms)) {
        return fail("bad wait", tok);
      }
      wait_ms = (wait_ms < 0 ? 0 : wait_ms) + v;
    } else if (tok.rfind("pace:", 0) == 0) {
      if (!ParseNumber(tok.substr(5), v) || v > kMaxDelayMs) return fail("bad pace", tok);
      pace_ms = v;
    } else if (tok.rfind("mouse:", 0) == 0) {
      std::string xy = tok.substr(6);
      size_t comma = xy.find(',');
      long long x, y;
      if (comma == std::string::npos || !ParseNumber(xy.substr(0, comma), x, true) ||
          !ParseNumber(xy.substr(comma + 1), y, true)) {
        return fail("bad mouse position", tok);
      }
      KeyToken t;
      t.kind = KeyToken::Kind::kMouse;
      t.x = static_cast<int>(x);
      t.y = static_cast<int>(y);
      add(t);
    } else if (tok.rfind("button:", 0) == 0) {
      if (!ParseNumber(tok.substr(7), v) || v > 7) return fail("bad button state", tok);
      KeyToken t;
      t.kind = KeyToken::Kind::kButtons;
      t.buttons = static_cast<uint16_t>(v);
      add(t);
    } else if (tok.rfind("snap:", 0) == 0) {
      std::string name = tok.substr(5);
      bool ok = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
      if (!ok) return fail("bad snap name", tok);
      KeyToken t;
      t.kind = KeyToken::Kind::kSnap;
      t.name = name;
      add(t);
    } else {
      return fail("unknown token", tok);
    }
  }
  return true;
}

}  // namespace pc::host
