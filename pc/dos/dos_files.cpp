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
// the holder closes, and looks again when the name has meanwhile been given
// to a new file.
//
// A file created or replaced (create, extended open with "replace") is
// written beside the old one, under a hidden name of its own in the same
// folder, and renamed over it at the close, once its data and then the
// folder's entry are on the disk (fsync). A write that fell short (a full
// disk) leaves the replacement unfinished: the close erases it and fails,
// and the old file stays as it was. So does an end of the run with the file
// still open, and a crash. Where no file can be made beside the old one (a
// folder the host lets nobody write), the old file is emptied in place.
// A file in use by several runs (UseShared) holds a shared lock for each:
// they write the same bytes in the same places, so a reader never sees
// other bytes than those, and the run that ends while no other holds it
// (the shared lock turned exclusive without waiting) erases it.
//
// A written file whose name has gone from its folder meanwhile (the folder
// removed) fails its close: its data reached nowhere.
//
// The read-only attribute is the host file's owner write bit (a folder
// without it refuses new and erased entries too); it is tested by hand, so it
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/dos/dos_internal.h"
#include "pc/machine/host.h"
#include "pc/machine/machine.h"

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

// A signal broke into a wait for a lock: the host acts on a break now (the
// run ends from here, the descriptor given back), else the wait goes on.
void SignalWhileWaiting(int fd) {
  if (!MachineRunning()) return;
  try {
    M().host->Poll(M().now_ns);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Takes the exclusive lock of a deny-all handle, waiting for another holder
// to close. A file system without locks still gets its write, unheld.
void Hold(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) SignalWhileWaiting(fd);
}

bool HeldHere(const struct stat& st) {
  for (const OpenFile& file : State().file) {
    if (file.fd >= 0 && file.held && file.ino != 0 && file.dev == st.st_dev &&
        file.ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

// Whether the name still leads to the file a descriptor has open: a writer
// that waited for its turn may find that the holder put a new file there.
bool NameStillLeadsTo(const std::string& host, int fd) {
  struct stat named{};
  struct stat held{};
  return ::stat(host.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// ---- the files a crash erases --------------------------------------------
// Replacements being written, by host path, in storage a signal handler may
// read: a crash erases them with unlink alone.
constexpr int kCrashSlots = kHandleCount + 1;  // every handle and a copy
char crash_erase[kCrashSlots][PATH_MAX];
// A slot is free (0), being filled (1) or holds a name (2); two machines
// running side by side take slots of their own.
std::atomic<int> crash_erase_used[kCrashSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a crash handler reads the slots");

int RememberForCrash(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kCrashSlots; ++i) {
    int free_slot = 0;
    if (!crash_erase_used[i].compare_exchange_strong(free_slot, 1)) continue;
    std::memcpy(crash_erase[i], path.c_str(), path.size() + 1);
    crash_erase_used[i].store(2);
    return i;
  }
  return -1;
}

void ForgetForCrash(int slot) {
  if (slot >= 0) crash_erase_used[slot].store(0);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void Release(Beside& beside) {
  if (beside.hold_fd >= 0) ::close(beside.hold_fd);
  ForgetForCrash(beside.slot);
  beside = Beside{};
}

// The folder's entries on the disk: a rename is kept only once they are.
bool SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
  ::close(dir);
  return synced;
}

}  // namespace

uint16_t CreateBeside(const Resolved& where, bool hold, int& fd, Beside& beside) {
  fd = -1;
  beside = Beside{};
  if (where.is_folder) return kAccessDenied;
  if (where.exists ? IsReadOnly(where.st) : FolderIsReadOnly(where.folder)) return kAccessDenied;
  // A link inside the drive is replaced where it leads.
  std::string target = where.host;
  bool exists = where.exists;
  if (exists) {
    char* real = ::realpath(where.host.c_str(), nullptr);
    if (real != nullptr) {
      target = real;
      std::free(real);
    }
  }
  struct stat old_st = where.st;
  if (exists) {
    // Only a regular file is replaced: a FIFO, socket or device is refused.
    int old_fd = -1;
    for (;;) {
      const uint16_t code = OpenRegular(target, O_RDONLY, kFileNotFound, old_fd, old_st);
      if (code == kFileNotFound) {
        exists = false;  // gone meanwhile: this becomes a new file
        break;
      }
      if (code != kOk) return code;
      if (!hold) break;
      Hold(old_fd);
      if (NameStillLeadsTo(target, old_fd)) break;
      ::close(old_fd);
    }
    if (exists && hold) {
      beside.hold_fd = old_fd;
    } else if (old_fd >= 0) {
      ::close(old_fd);
    }
  }
  const std::string folder = FolderOf(target);
  std::string base = target.substr(target.rfind('/') + 1);
  if (base.size() > 200) base.resize(200);
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beside.temp = folder + "/." + base + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(++serial) + "~";
    fd = ::open(beside.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    if (beside.hold_fd >= 0) ::close(beside.hold_fd);
    beside = Beside{};
    if (error == EACCES && exists) {
      // No new entry can go into this folder: the old file is emptied in place.
      struct stat st{};
      const uint16_t code = OpenRegular(target, O_RDWR, kFileNotFound, fd, st);
      if (code != kOk) return code;
      if (hold) Hold(fd);
      if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
        return kAccessDenied;
      }
      return kOk;
    }
    return FromErrno(error, kPathNotFound);
  }
  // The new file keeps the old one's permissions.
  if (exists) ::fchmod(fd, old_st.st_mode & 07777);
  beside.target = target;
  beside.slot = RememberForCrash(beside.temp);
  return kOk;
}

uint16_t FinishBeside(int fd, Beside& beside) {
  bool done = ::fsync(fd) == 0 || errno == EINVAL;
  done = ::close(fd) == 0 && done;
  done = done && ::rename(beside.temp.c_str(), beside.target.c_str()) == 0;
  if (!done) ::unlink(beside.temp.c_str());
  done = done && SyncFolder(FolderOf(beside.target));
  Release(beside);
  return done ? kOk : kDiskWriteError;
}

void AbandonBeside(int fd, Beside& beside) {
  ::close(fd);
  ::unlink(beside.temp.c_str());
  Release(beside);
}

namespace {

// Closes a handle at the end of the run: a replacement the program did not
// close is given up.
void Discard(OpenFile& file) {
  if (file.fd < 0) return;
  if (!file.beside.target.empty()) {
    AbandonBeside(file.fd, file.beside);
  } else {
    ::close(file.fd);
  }
  file = OpenFile{};
}

}  // namespace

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
  const bool held = share == Share::kDenyAll;
  if (held && where.exists && HeldHere(where.st)) return kSharingViolation;
  if (replace) {
    // Written beside the old file whatever the access asked, as by create.
    int fd = -1;
    Beside beside;
    const uint16_t created = CreateBeside(where, held, fd, beside);
    if (created != kOk) return created;
    OpenFile& file = State().file[free_handle];
    file = OpenFile{};
    file.fd = fd;
    file.access = access;
    file.held = held;
    if (where.exists) {
      file.dev = where.st.st_dev;
      file.ino = where.st.st_ino;
    }
    file.beside = std::move(beside);
    handle = free_handle;
    return kOk;
  }
  int flags = access == Access::kWrite  ? O_WRONLY
              : access == Access::kRead ? O_RDONLY
                                        : O_RDWR;
  if (may_create) flags |= O_CREAT;
  int fd = -1;
  struct stat st{};
  const uint16_t opened =
      OpenRegular(where.host, flags, may_create ? kPathNotFound : kFileNotFound, fd, st);
  if (opened != kOk) return opened;
  if (held) {
    if (HeldHere(st)) {
      ::close(fd);
      return kSharingViolation;
    }
    Hold(fd);
    // The holder before may have put a new file under the name: that one
    // is the file now.
    if (!NameStillLeadsTo(where.host, fd)) {
      ::close(fd);
      return ExtendedOpen(path, access, share, action, handle);
    }
  }
  OpenFile& file = State().file[free_handle];
  file = OpenFile{};
  file.fd = fd;
  file.access = access;
  file.held = held;
  file.dev = st.st_dev;
  file.ino = st.st_ino;
  handle = free_handle;
  return kOk;
}

uint16_t Close(uint16_t handle) {
  if (IsDeviceHandle(handle)) return kOk;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return kInvalidHandle;
  if (!file->beside.target.empty()) {
    // A replacement goes in place only whole.
    uint16_t code = kDiskWriteError;
    if (file->short_write) {
      AbandonBeside(file->fd, file->beside);
    } else {
      code = FinishBeside(file->fd, file->beside);
    }
    *file = OpenFile{};
    return code;
  }
  struct stat st{};
  const bool gone = file->written && ::fstat(file->fd, &st) == 0 && st.st_nlink == 0;
  const int result = ::close(file->fd);
  *file = OpenFile{};
  // The data reach the disk when the handle closes; an error here is a
  // failed write.
  return result == 0 && !gone ? kOk : kDiskWriteError;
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
  file->written = true;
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
    if (n < 0) {
      file->short_write = true;
      return kDiskWriteError;
    }
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  // A full disk is no error to DOS: fewer bytes were written than asked.
  if (done < count) file->short_write = true;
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

namespace {

// Takes a shared hold on a file many runs use; waits only while a run that
// is erasing it holds it alone.
void HoldShared(int fd) {
  while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) SignalWhileWaiting(fd);
}

// Puts the bytes into the file unless they are there already: the same
// bytes at the same places as any other run writes, so another run reading
// it meanwhile still reads them.
bool PutBytes(int fd, const uint8_t* bytes, uint32_t size) {
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(size)) {
    std::string there(size, '\0');
    if (::pread(fd, there.data(), size, 0) == static_cast<ssize_t>(size) &&
        std::memcmp(there.data(), bytes, size) == 0) {
      return true;
    }
  }
  uint32_t put = 0;
  while (put < size) {
    const ssize_t n = ::pwrite(fd, bytes + put, size - put, put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<uint32_t>(n);
  }
  return ::ftruncate(fd, size) == 0 && (::fsync(fd) == 0 || errno == EINVAL);
}

}  // namespace

uint16_t UseShared(std::string_view path, const void* bytes, uint32_t size, uint16_t& handle) {
  handle = 0;
  const uint16_t free_handle = FreeHandle();
  if (free_handle == 0) return kTooManyOpenFiles;
  for (;;) {
    Resolved where;
    const uint16_t code = Resolve(path, where);
    if (code == kBadLastName || code == kLastOutside) return kAccessDenied;
    if (code != kOk) return code;
    if (where.is_folder) return kAccessDenied;
    if (where.exists ? IsReadOnly(where.st) : FolderIsReadOnly(where.folder)) return kAccessDenied;
    int fd = -1;
    struct stat st{};
    const uint16_t opened = OpenRegular(where.host, O_RDWR | O_CREAT, kPathNotFound, fd, st);
    if (opened != kOk) return opened;
    HoldShared(fd);
    // A run that ended meanwhile may have erased it: then use a new one.
    if (!NameStillLeadsTo(where.host, fd)) {
      ::close(fd);
      continue;
    }
    if (!PutBytes(fd, static_cast<const uint8_t*>(bytes), size)) {
      ::close(fd);
      return kDiskWriteError;
    }
    OpenFile& file = State().file[free_handle];
    file = OpenFile{};
    file.fd = fd;
    file.shared = true;
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    handle = free_handle;
    file.shared_name = where.host;
    return kOk;
  }
}

uint16_t EndShared(uint16_t handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr || !file->shared) return kInvalidHandle;
  uint16_t code = kOk;
  // Alone with it: no other run holds it (the conversion gives up this
  // run's shared hold when it fails, so of runs ending together the last
  // one always gets it).
  if (::flock(file->fd, LOCK_EX | LOCK_NB) == 0 &&
      NameStillLeadsTo(file->shared_name, file->fd) &&
      ::unlink(file->shared_name.c_str()) != 0) {
    code = FromErrno(errno, kFileNotFound);
  }
  ::close(file->fd);
  *file = OpenFile{};
  return code;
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

void EndProcess() {
  for (OpenFile& file : State().file) Discard(file);
}

}  // namespace pc::dos

namespace pc {

void EraseUnfinishedFiles() {
  for (int i = 0; i < dos::kCrashSlots; ++i) {
    if (dos::crash_erase_used[i].load() == 2) ::unlink(dos::crash_erase[i]);
  }
}

}  // namespace pc
