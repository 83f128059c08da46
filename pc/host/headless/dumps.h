// The dump files of a machine state: NAME.txt (the text screen, 25 lines of
// 80 characters in UTF-8), NAME.cells (the 4000 bytes of the text buffer),
// NAME.png (the display as the window shows it), NAME.dac (768 bytes).
#pragma once
#include <string>

#include "pc/video/render.h"

namespace pc::host {

// The text screen as 25 lines of UTF-8, each ended by a line feed.
std::string TextScreenUtf8(const Frame& frame);
bool WriteDumps(const std::string& folder, const std::string& name, const Frame& frame);

}  // namespace pc::host
