// What the terminal description database (terminfo) says of a terminal
// type's colours: the compiled entry for $TERM, read as the curses library
// reads it, from $TERMINFO, ~/.terminfo, or the system's directories.
#pragma once
#include <string_view>

namespace pc::host {

struct TermColours {
  int colours = 0;      // "colors", 0 when not known
  bool direct = false;  // the extended "RGB" or "Tc" flag: 24-bit colour
};

// False when there is no entry for the name (or it is not one a file name
// may be made of).
bool ReadTermColours(const char* term, TermColours& out);
// The same from a compiled entry's bytes.
bool ParseTermColours(std::string_view entry, TermColours& out);

}  // namespace pc::host
