// The signals the hosts catch. A break signal ends the run as a DOS break
// does (the exit chain runs once, exit code 128 + the signal); a crash
// signal erases the unfinished files from its handler and then kills the
// process with the signal, as it would have.
#pragma once
#include <signal.h>

#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "pc/machine/host.h"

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

// The signals of a host that has nothing to give back from a handler (the
// headless host, the window; the terminal has its screen and settings).
// The first break signal is noted and acted on at the host's next wait or
// poll; repeats wait for the exit chain that it starts. The handlers are
// put on without SA_RESTART, so a wait for a file another run holds is
// broken into and the run can end there. A crash erases the unfinished
// files, then the process dies of the signal.
class BreakSignals {
 public:
  // Catches the break signals and the crash signals. With keep_ignored, a
  // signal ignored when the run started stays ignored, as for any program
  // started under nohup or by a shell that ignores it.
  void Catch(bool keep_ignored) {
    pending_ = 0;
    struct sigaction sa {};
    sa.sa_handler = OnBreak;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
      struct sigaction old {};
      sigaction(kBreakSignals[i], nullptr, &old);
      caught_[i] = !keep_ignored || old.sa_handler != SIG_IGN;
      if (caught_[i]) sigaction(kBreakSignals[i], &sa, nullptr);
    }
    CatchCrashes(OnCrash);
  }

  // The break signals caught back to their default actions.
  void Release() {
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
      if (caught_[i]) signal(kBreakSignals[i], SIG_DFL);
      caught_[i] = false;
    }
  }

  // The first break signal that came, or 0.
  static int Pending() { return pending_; }

  // Ends the run for the break signal that came, unless its exit chain runs
  // already (a program that ends by itself is not cut short).
  static void Act() {
    if (pending_ != 0 && !MachineEnding()) Abort(128 + pending_);
  }

 private:
  static void OnBreak(int sig) {
    if (pending_ == 0) pending_ = sig;
  }
  static void OnCrash(int sig) {
    signal(sig, SIG_DFL);
    CleanUpAfterCrash();
    raise(sig);
  }

  static inline volatile sig_atomic_t pending_ = 0;
  bool caught_[std::size(kBreakSignals)] = {};
};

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
