// The headless host's key script parser: any text either parses or is
// refused with a message naming a token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/host/headless/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<pc::host::KeyToken> tokens;
  std::string error;
  if (!pc::host::ParseKeyScript(text, tokens, error) && error.empty()) std::abort();
  for (const pc::host::KeyToken& token : tokens) {
    if (token.delay_ms < -1) std::abort();
  }
  return 0;
}
