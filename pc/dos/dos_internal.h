// DOS's own state and the parts its services share: the drive table, the
// process handle table and the resolution of DOS paths onto host folders.
// Only the DOS files of pc include this.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos.h"

namespace pc::dos {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
// A process's handle table (the PSP's job file table) has 20 entries.
constexpr uint16_t kHandleCount = 20;
constexpr uint16_t kFirstFileHandle = 5;

struct Drive {
  std::string root;                 // real host path; empty: not mapped
  std::vector<std::string> folder;  // current directory: host names from the root
};

// A file that replaces another is written beside it, under a name of its
// own in the same folder, and renamed over the old one only when it is
// whole: every fault leaves the old file or the new one, never a mix.
struct Beside {
  std::string target;  // the host path the file will have; empty: a plain file
  std::string temp;    // where it is written meanwhile
  int hold_fd = -1;    // the old file, locked, while a deny-all writer replaces it
  int slot = -1;       // its entry among the files a crash erases
};

struct OpenFile {
  int fd = -1;  // -1: the handle is free
  Access access = Access::kRead;
  bool held = false;  // opened deny-all: the host file is locked
  dev_t dev = 0;      // the host file, to find it held twice
  ino_t ino = 0;
  bool written = false;  // something was written (a folder gone is then an error)
  bool short_write = false;  // a write fell short: a replacement is not whole
  bool shared = false;   // in use with other runs (UseShared): a shared lock
  std::string shared_name;  // then the host path it was opened by
  Beside beside;
};

struct DosState {
  Drive drive[kDriveCount];
  uint8_t current_drive = kDriveC;
  std::string program_path;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> environment;
  OpenFile file[kHandleCount];
};

// Private outcomes of Resolve beside the DOS codes, mapped by each service.
constexpr uint16_t kBadLastName = 0xF001;  // the last part is no DOS name
constexpr uint16_t kLastOutside = 0xF002;  // the last part is a link out of the drive

struct Resolved {
  int drive = -1;
  std::vector<std::string> parts;  // host names from the drive's root, as walked
  std::string folder;  // real host path of the folder holding the last part
  std::string name;    // host name of the last part; empty when a folder is named
  std::string host;    // the host path named
  bool exists = false;
  bool is_folder = false;
  struct stat st{};    // of `host`, links followed, when it exists
};

// The running machine's (pc::Machine::dos).
DosState& State();

char AsciiUpper(char ch);
bool SameIgnoringCase(std::string_view a, std::string_view b);

// A failed host call as a DOS error; `missing` is the code for ENOENT.
uint16_t FromErrno(int error, uint16_t missing);

// The drive a DOS path starts with ("D:..."), or -1 when it has no prefix.
int DrivePrefix(std::string_view dos_path);

// Looks up the last part `wanted` (host form) in the real folder `folder`.
uint16_t ResolveLast(const std::string& root, const std::string& folder,
                     const std::string& wanted, Resolved& out);

// Resolves a DOS path. Returns kOk, kPathNotFound (no such drive or folder,
// a folder part that is no DOS name, a folder outside the drive),
// kBadLastName or kLastOutside. A path that names a folder (ends in a
// separator, is only a drive, or ends in "." or "..") comes back with an
// empty `name` and `is_folder` set.
uint16_t Resolve(std::string_view dos_path, Resolved& out);

// The owner write bit stands for the opposite of DOS's read-only attribute.
bool IsReadOnly(const struct stat& st);
bool FolderIsReadOnly(const std::string& folder);

// Opens a host path as a file: only a regular file; anything else is access
// denied at once. `missing` is the code for a name that is not there.
uint16_t OpenRegular(const std::string& host, int flags, uint16_t missing, int& fd,
                     struct stat& st);

// Starts the file that will replace (or newly be) the one a resolved path
// names, beside it; `hold` locks the old file until the new one is in place.
// The descriptor to write comes back in `fd`.
uint16_t CreateBeside(const Resolved& where, bool hold, int& fd, Beside& beside);
// Puts a whole replacement in place: its data and the folder's entry on the
// disk, then renamed over the old file. On failure the old file stays and
// the replacement is erased.
uint16_t FinishBeside(int fd, Beside& beside);
// Gives up a replacement: erased, the old file kept.
void AbandonBeside(int fd, Beside& beside);

}  // namespace pc::dos
