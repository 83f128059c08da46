// The score compiler that makes the kit's tunes at build time: any text
// compiles or is refused with a message; a module it makes holds at least
// one whole pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "music/hsc.h"
#include "tools/hsccompose/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view score(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> module;
  std::string error;
  if (hsccompose::CompileScore(score, module, error)) {
    if (module.size() < music::hsc::kMinModuleSize) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
