//
// Handles: the process handle table has 20 entries as on DOS; 0-4 are the
// standard devices (CON in, CON out, CON error, AUX, PRN), so 15 files can
// be open at once. Writing to 0, 1 or 2 goes to the console through
// WriteStdout; AUX and PRN take everything and give nothing.
//
// Only regular files open: a FIFO, socket or device is access denied. The
// host open never waits (O_NONBLOCK, so a FIFO without a writer cannot hold
// it up) and the kind is checked on the descriptor opened, not on the name.
//
// A handle opened deny-all holds an exclusive advisory lock (flock) on the
// host file until it closes; a run asking for the same file so waits until
// the holder closes. A file to be emptied is cut only once it is held.
//
// The read-only attribute is the host file's owner write bit (a folder
// without it refuses new and erased entries too); it is tested by hand, so it
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace pc::dos {

namespace {

uint16_t FreeHandle() {
  DosState& state = State();
  for (uint16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (state.file[h].fd < 0) return h;
  }
  return 0;
}

OpenFile* FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  OpenFile& file = State().file[handle];
  return file.fd >= 0 ? &file : nullptr;
}

bool IsDeviceHandle(uint16_t handle) { return handle < kFirstFileHandle; }

}  // namespace

// Opens a host path as a file: only a regular file; anything else is access
// denied at once. `missing` is the code for a name that is not there.
uint16_t OpenRegular(const std::string& host, int flags, uint16_t missing, int& fd,
                     struct stat& st) {
  fd = ::open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENXIO ? kAccessDenied : FromErrno(errno, missing);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return kAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return kOk;
}

namespace {

// Takes the exclusive lock of a deny-all handle, waiting for another holder
// to close. A file system without locks still gets its write, unheld.
void Hold(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

bool HeldHere(const struct stat& st) {
  for (const OpenFile& file : State().file) {
    if (file.fd >= 0 && file.held && file.dev == st.st_dev && file.ino == st.st_ino) return true;
  }
  return false;
}

}  // namespace

// Creates or truncates the file a resolved path names; the host descriptor
// comes back in `fd`.
uint16_t CreateResolved(const Resolved& where, int& fd) {
  if (where.is_folder) return kAccessDenied;
  if (where.exists ? IsReadOnly(where.st) : FolderIsReadOnly(where.folder)) return kAccessDenied;
  struct stat st{};
  const uint16_t code = OpenRegular(where.host, O_RDWR | O_CREAT, kPathNotFound, fd, st);
  if (code != kOk) return code;
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    fd = -1;
    return kAccessDenied;
  }
  return kOk;
}

uint16_t Create(std::string_view path, uint16_t& handle) {
  return ExtendedOpen(path, Access::kReadWrite, Share::kCompatibility,
                      kIfExistsReplace | kIfMissingCreate, handle);
}

uint16_t Open(std::string_view path, Access access, uint16_t& handle) {
  return ExtendedOpen(path, access, Share::kCompatibility, kIfExistsOpen | kIfMissingFail, handle);
}

uint16_t ExtendedOpen(std::string_view path, Access access, Share share, uint8_t action,
                      uint16_t& handle) {
  handle = 0;
  const uint8_t if_exists = action & 0x0F;
  const uint8_t if_missing = action & 0xF0;
  if ((access != Access::kRead && access != Access::kWrite && access != Access::kReadWrite) ||
      (share != Share::kCompatibility && share != Share::kDenyAll) || if_exists > kIfExistsReplace ||
      if_missing > kIfMissingCreate) {
    return kInvalidFunction;
  }
  const uint16_t free_handle = FreeHandle();
  if (free_handle == 0) return kTooManyOpenFiles;
  const bool may_create = if_missing == kIfMissingCreate;
  const bool replace = if_exists == kIfExistsReplace;
  Resolved where;
  const uint16_t code = Resolve(path, where);
  if (code == kBadLastName) return may_create ? kAccessDenied : kFileNotFound;
  if (code == kLastOutside) return kAccessDenied;
  if (code != kOk) return code;
  if (where.exists) {
    if (where.is_folder) return kAccessDenied;
    if (if_exists == kIfExistsFail) return kFileExists;
    if ((access != Access::kRead || replace) && IsReadOnly(where.st)) return kAccessDenied;
  } else {
    if (!may_create) return kFileNotFound;
    if (FolderIsReadOnly(where.folder)) return kAccessDenied;
  }
  // A file replaced is written to whatever the access asked, as by create.
  int flags = access == Access::kWrite ? O_WRONLY
              : access == Access::kRead && !replace ? O_RDONLY
                                                    : O_RDWR;
  if (may_create) flags |= O_CREAT;
  int fd = -1;
  struct stat st{};
  const uint16_t opened =
      OpenRegular(where.host, flags, may_create ? kPathNotFound : kFileNotFound, fd, st);
  if (opened != kOk) return opened;
  const bool held = share == Share::kDenyAll;
  if (held) {
    if (HeldHere(st)) {
      ::close(fd);
      return kSharingViolation;
    }
    Hold(fd);
  }
  if (replace && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return kAccessDenied;
  }
  State().file[free_handle] = OpenFile{fd, access, held, st.st_dev, st.st_ino};
  handle = free_handle;
  return kOk;
}

uint16_t Close(uint16_t handle) {
  if (IsDeviceHandle(handle)) return kOk;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return kInvalidHandle;
  const int result = ::close(file->fd);
  *file = OpenFile{};
  // The data reach the disk when the handle closes; an error here is a
  // failed write.
  return result == 0 ? kOk : kDiskWriteError;
}

uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  // The standard devices give nothing here: console input goes through
  // ReadRawByte and BufferedInput.
  if (IsDeviceHandle(handle)) return kOk;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return kInvalidHandle;
  if (file->access == Access::kWrite) return kAccessDenied;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(file->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, kAccessDenied);
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return kOk;
}

uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  if (handle <= 2) {
    // CON: standard input, output and error all show on the screen.
    WriteStdout(std::string_view(static_cast<const char*>(buffer), count));
    done = count;
    return kOk;
  }
  if (IsDeviceHandle(handle)) {
    done = count;  // AUX and PRN: nothing attached, everything taken
    return kOk;
  }
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return kInvalidHandle;
  if (file->access == Access::kRead) return kAccessDenied;
  if (count == 0) {
    const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd, position) != 0) return kAccessDenied;
    return kOk;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(file->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
    if (n < 0) return kDiskWriteError;
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  // A full disk is no error to DOS: fewer bytes were written than asked.
  return kOk;
}

uint16_t Seek(uint16_t handle, Whence whence, int32_t offset, uint32_t& position) {
  position = 0;
  if (IsDeviceHandle(handle)) return kOk;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return kInvalidHandle;
  const int host_whence = whence == Whence::kStart     ? SEEK_SET
                          : whence == Whence::kCurrent ? SEEK_CUR
                          : whence == Whence::kEnd     ? SEEK_END
                                                       : -1;
  if (host_whence < 0) return kInvalidFunction;
  // A position before the start of the file is refused.
  const off_t result = ::lseek(file->fd, offset, host_whence);
  if (result < 0) return kInvalidFunction;
  position = static_cast<uint32_t>(result);
  return kOk;
}

uint16_t Erase(std::string_view path) {
  Resolved where;
  const uint16_t code = Resolve(path, where);
  if (code == kBadLastName) return kFileNotFound;
  if (code == kLastOutside) return kAccessDenied;
  if (code != kOk) return code;
  if (!where.exists) return kFileNotFound;
  if (where.is_folder || IsReadOnly(where.st) || FolderIsReadOnly(where.folder)) {
    return kAccessDenied;
  }
  if (::unlink(where.host.c_str()) != 0) return FromErrno(errno, kFileNotFound);
  return kOk;
}

bool FileExists(std::string_view path) {
  Resolved where;
  return Resolve(path, where) == kOk && where.exists && !where.is_folder;
}

uint16_t StoredName(std::string_view path, std::string& name) {
  name.clear();
  Resolved where;
  const uint16_t code = Resolve(path, where);
  if (code == kPathNotFound) return code;
  if (code != kOk || !where.exists || where.is_folder) return kFileNotFound;
  name = where.name;
  return kOk;
}

}  // namespace pc::dos
