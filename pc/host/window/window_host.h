// The window host's hooks for tests (the host itself is made by
// pc::host::CreateWindow).
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine/host.h"

namespace pc::host {

// Draws the last presented frame into the window again and reads the
// window's picture back: RGB, 8 bits a component, at the renderer's output
// size. False when `host` is not a window host or nothing was presented.
bool ReadWindowPicture(Host& host, std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace pc::host
