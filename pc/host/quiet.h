// Running a library call with standard error pointed at /dev/null: the
// audio and display libraries print their search for a device there, which
// would land on the program's screen (or the user's terminal).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace pc::host {

template <typename F>
auto Quietly(F f) {
  std::fflush(stderr);
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, 2);
  auto result = f();
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

}  // namespace pc::host
