// The signals the hosts catch. A break signal ends the run as a DOS break
// does (the exit chain runs once, exit code 128 + the signal); a crash
// signal erases the unfinished files from its handler and then kills the
// process with the signal, as it would have.
#pragma once
#include <signal.h>
#include <termios.h>
#include <unistd.h>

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

// What a crash handler does besides giving its device back: only what is
// safe inside a handler. The files being written to replace others are
// erased (unlink), so the old ones stay. The exit chain does not run: the
// crash may have struck inside the allocator or a file service that the
// chain would call again, and wait there for ever. The process then dies
// of the signal.
inline void CleanUpAfterCrash() { EraseUnfinishedFiles(); }

// A stopped program that is continued with a break signal waiting (a
// shell's "kill %1" sends SIGTERM, then SIGCONT) ends, and does not take
// the terminal back from the background first; nor does one continued in
// the background ("bg"). Async-signal-safe.
inline bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Runs `restore` (tcsetattr and the like) with SIGTTOU blocked, so a
// process in the background that gives the terminal back is not stopped
// for it. Async-signal-safe.
template <typename F>
void WithoutTtouStop(F restore) {
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  restore();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace pc::host
