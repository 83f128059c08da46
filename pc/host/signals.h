// The signals a real host catches. A break signal ends the run as a DOS
// break does (the exit chain runs once, exit code 128 + the signal); a
// crash signal runs the exit chain from its handler and then kills the
// process with the signal, as it would have.
#pragma once
#include <signal.h>

#include "pc/host/host.h"

namespace pc::host {

inline constexpr int kBreakSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM};
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Puts `handler` on the crash signals that nobody else (a sanitizer)
// already watches.
inline void CatchCrashes(void (*handler)(int)) {
  for (int sig : kCrashSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction fatal {};
    fatal.sa_handler = handler;
    sigemptyset(&fatal.sa_mask);
    sigaction(sig, &fatal, nullptr);
  }
}

// In a crash handler, after BeginEnding: the exit chain once (temporary
// files erased), since the process dies anyway.
inline void ExitChainAfterCrash() {
  try {
    RunExitChainAndReport();
  } catch (...) {
  }
}

}  // namespace pc::host
