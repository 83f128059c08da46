// The HSC loader and player on a headless machine with its card: any bytes
// as a module file, loaded as appgen loads its music, played for a second of
// machine time, faded for another and freed. Any byte of the instruments,
// the order list and the patterns can be anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "music/music.h"
#include "pc/start/boot.h"

namespace {
constexpr int64_t kSecondNs = 1000000000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("KRLPC_DRIVE_C", krlfuzz::ScratchFolder().c_str(), 1);
  pc::Settings settings;
  settings.host = pc::HostKind::kHeadless;
  settings.start_time_s = 12 * 3600;
  settings.time_limit_s = 1e9;  // every input adds two seconds of machine time
  std::string error;
  if (!pc::Boot(settings, error)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  krlfuzz::WriteFile(krlfuzz::ScratchFolder() / "SONG.HSC",
                     std::string_view(reinterpret_cast<const char*>(data), size));
  if (!music::LoadMusic("song.hsc")) return 0;
  music::PlayMusic();
  pc::Advance(kSecondNs);
  music::FadeMusic();
  pc::Advance(kSecondNs);
  music::FreeMusic();
  return 0;
}
