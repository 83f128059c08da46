// A full disk for in-process tests: while a DiskRoom lives, no file this
// process (or a program it starts) writes may grow past `bytes`. A write past
// it fails with EFBIG, as one on a full disk fails with ENOSPC, and DOS
// reports it as a short write. (SIGXFSZ, which would end the process, is
// ignored from then on.)
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace krltest {

class DiskRoom {
 public:
  explicit DiskRoom(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~DiskRoom() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  DiskRoom(const DiskRoom&) = delete;
  DiskRoom& operator=(const DiskRoom&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace krltest
