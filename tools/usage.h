// The build's tools answer `TOOL --help` (or -h) with their usage and
// `TOOL --version` with the kit's version on standard output; a wrong
// command line gets the usage on standard error and exit code 2.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "version/version.h"

namespace krltool {

// True, after printing the version, when the command line asks for it.
inline bool VersionAsked(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
  std::string name = argv[0];
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::fputs(krl::VersionText(name).c_str(), stdout);
  return true;
}

// True, after printing `usage` (or the version), when the command line
// asks for it.
inline bool HelpAsked(int argc, char** argv, const char* usage) {
  if (VersionAsked(argc, argv)) return true;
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
