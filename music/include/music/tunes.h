// The kit's three tunes, HSC modules compiled from the scores in
// music/tunes/ at build time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace music::tunes {

// reqgen's tune: 128 instruments, the order list, 5 patterns, one byte more.
extern const uint8_t kRequestMusic[7348];
// appgen's tune, of the same shape; appgen writes it out as its music file.
extern const uint8_t kAppgenMusic[7348];
// krlinfo's tune.
extern const uint8_t kInfoMusic[];
extern const size_t kInfoMusicSize;

}  // namespace music::tunes
