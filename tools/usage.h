// The build's tools answer `TOOL --help` (or -h) with their usage on
// standard output; a wrong command line gets it on standard error and exit
// code 2.
#pragma once
#include <cstdio>
#include <cstring>

namespace krltool {

// True, after printing `usage`, when the command line asks for it.
inline bool HelpAsked(int argc, char** argv, const char* usage) {
  if (argc != 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) {
    return false;
  }
  std::fputs(usage, stdout);
  return true;
}

inline int BadUsage(const char* usage) {
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace krltool
