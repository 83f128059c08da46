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

struct OpenFile {
  int fd = -1;  // -1: the handle is free
  Access access = Access::kRead;
  bool held = false;  // opened deny-all: the host file is locked
  dev_t dev = 0;      // the host file, to find it held twice
  ino_t ino = 0;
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

// Creates or truncates the file a resolved path names; the host descriptor
// comes back in `fd`.
uint16_t CreateResolved(const Resolved& where, int& fd);

}  // namespace pc::dos
