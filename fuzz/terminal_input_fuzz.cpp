// The terminal host's input decoder. Bytes reach it in whatever pieces the
// terminal's reads give, so the events must not depend on where the pieces
// break: the input fed whole and fed in pieces (the first byte picks their
// length) has to decode to the same events. Only an ESC that ends a read is
// left as the Esc key whatever follows (a terminal writes an Alt key's ESC
// and its key together), so no piece here ends with one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/host/terminal/terminal_input.h"

using pc::host::TerminalEvent;
using pc::host::TerminalInput;

namespace {

bool Same(const std::vector<TerminalEvent>& a, const std::vector<TerminalEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].code != b[i].code || a[i].column != b[i].column ||
        a[i].row != b[i].row || a[i].buttons != b[i].buttons) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 7 + 1;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t count = size - 1;

  TerminalInput whole;
  std::vector<TerminalEvent> whole_events;
  whole.Feed(bytes, count);
  whole.Take(whole_events, true);

  TerminalInput pieces;
  std::vector<TerminalEvent> piece_events;
  for (size_t at = 0; at < count;) {
    size_t n = at + piece <= count ? piece : count - at;
    while (at + n < count && bytes[at + n - 1] == '\x1b') ++n;
    pieces.Feed(bytes + at, n);
    pieces.Take(piece_events, false);
    at += n;
  }
  pieces.Take(piece_events, true);

  // After an Esc timeout nothing is left waiting.
  if (whole.Pending() || pieces.Pending()) std::abort();
  if (!Same(whole_events, piece_events)) std::abort();
  return 0;
}
