// The signals a real host catches. A break signal ends the run as a DOS
// break does (the exit chain runs once, exit code 128 + the signal); a
// crash signal runs the exit chain from its handler and then kills the
// process with the signal, as it would have.
#pragma once
#include <signal.h>

namespace pc::host {

inline constexpr int kBreakSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                        SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM};
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

}  // namespace pc::host
