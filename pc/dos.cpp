// DOS as the programs see it, over host folders.
//
// Drives: each letter A..Z maps onto a host folder (its real path, symlinks
// resolved once at start). Every drive has its own current directory, kept
// as the host names of its folders from the drive's root, so CurrentDir
// shows a folder spelled as it is on disk.
//
// Names: a DOS path is code page 437 bytes. "X:" picks a drive; "\" and "/"
// both separate folders (INT 21h takes either). A path is first made
// absolute against the drive's current directory and "." and ".." are
// folded ("..", as on DOS, stops at the root); then each part is looked up in
// the host folder: an exact match first, else one that differs only in the
// case of ASCII letters (the lowest such host name when there are several).
// A part that does not exist keeps its spelling, so a new file gets the name
// as given. Bytes 80h..FFh become UTF-8 in host names and turn back when a
// folder name is shown. DOS drops trailing blanks and dots from a name when it
// fills the directory entry ("IPLX." is "IPLX"); so do we. A name holding a
// control byte (< 20h), one of  " * ? < > |  or a colon other than the drive's
// is no DOS name: in a folder part that is "path not found"; as the last part
// it is "file not found" for open and erase, "access denied" for create.
//
// Confinement: every folder walked through is checked by its real path to
// lie inside the drive's folder, and so is the final entry when it is a
// symbolic link; a link that leads out (or nowhere) is refused.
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
// holds even for a process the host would let write anyway.
#include "pc/dos.h"

#include "pc/cp437.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pc::dos {

namespace detail {
void (*stdout_writer)(std::string_view bytes) = nullptr;
}  // namespace detail

namespace {

// ---- code page 437 ----------------------------------------------------------

// A DOS name as a host name: ASCII stays, 80h..FFh become UTF-8.
std::string DosToHost(std::string_view dos_name) {
  std::string host;
  for (char ch : dos_name) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) {
      host += ch;
    } else {
      AppendUtf8(host, Cp437ToUnicode(byte));
    }
  }
  return host;
}

// A host name as DOS shows it: UTF-8 back to code page 437; a character the
// code page lacks, or a byte that is no UTF-8, shows as "_".
std::string HostToDos(std::string_view host_name) {
  std::string dos;
  size_t i = 0;
  while (i < host_name.size()) {
    char32_t c;
    size_t length = DecodeUtf8(host_name.substr(i), c);
    if (c < 0x80) {
      dos += static_cast<char>(c);
      ++i;
      continue;
    }
    // Only the upper half: control pictures stay host characters.
    uint8_t byte = 0;
    bool shown = c != kNotUtf8 && UnicodeToCp437(c, byte) && byte >= 0x80;
    dos += shown ? static_cast<char>(byte) : '_';
    i += c == kNotUtf8 ? 1 : length;
  }
  return dos;
}

char AsciiUpper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// ---- machine state --------------------------------------------------------------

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

DosState& State() {
  static DosState state;
  return state;
}

// ---- host helpers -------------------------------------------------------------

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

std::string JoinHost(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsInside(const std::string& real, const std::string& root) {
  if (root == "/") return !real.empty() && real[0] == '/';
  return real == root ||
         (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
          real[root.size()] == '/');
}

bool IsFolder(const std::string& host_path) {
  struct stat st{};
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `folder` that `wanted` names: the exact spelling if there is
// one, else the lowest name equal to it but for ASCII letter case. Empty if none.
std::string MatchEntry(const std::string& folder, const std::string& wanted) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (name == wanted) {
      best = wanted;
      break;
    }
    if (SameIgnoringCase(name, wanted) && (best.empty() || name < best)) best = name;
  }
  ::closedir(dir);
  return best;
}

// A failed host call as a DOS error; `missing` is the code for ENOENT.
uint16_t FromErrno(int error, uint16_t missing) {
  switch (error) {
    case ENOENT:
      return missing;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EIO:
      return kDiskWriteError;
    default:
      return kAccessDenied;
  }
}

// ---- DOS path resolution --------------------------------------------------------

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

// The drive a DOS path starts with ("D:..."), or -1 when it has no prefix.
int DrivePrefix(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = AsciiUpper(dos_path[0]);
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  }
  return -1;
}

bool IsBadNameByte(uint8_t byte) {
  return byte < 0x20 || byte == '"' || byte == '*' || byte == '?' || byte == '<' ||
         byte == '>' || byte == '|' || byte == ':';
}

// Looks up the last part `wanted` (host form) in the real folder `folder`.
uint16_t ResolveLast(const std::string& root, const std::string& folder,
                     const std::string& wanted, Resolved& out) {
  out.folder = folder;
  std::string name = MatchEntry(folder, wanted);
  out.exists = !name.empty();
  out.name = out.exists ? name : wanted;
  out.host = JoinHost(folder, out.name);
  out.is_folder = false;
  if (!out.exists) return kOk;
  struct stat link{};
  if (::lstat(out.host.c_str(), &link) != 0) {
    out.exists = false;
    return kOk;
  }
  if (S_ISLNK(link.st_mode)) {
    const std::string real = RealPath(out.host);
    if (real.empty() || !IsInside(real, root)) return kLastOutside;
  }
  if (::stat(out.host.c_str(), &out.st) != 0) return kLastOutside;
  out.is_folder = S_ISDIR(out.st.st_mode);
  return kOk;
}

// Resolves a DOS path. Returns kOk, kPathNotFound (no such drive or folder,
// a folder part that is no DOS name, a folder outside the drive),
// kBadLastName or kLastOutside. A path that names a folder (ends in a
// separator, is only a drive, or ends in "." or "..") comes back with an
// empty `name` and `is_folder` set.
uint16_t Resolve(std::string_view dos_path, Resolved& out) {
  DosState& state = State();
  out = Resolved{};
  int drive = DrivePrefix(dos_path);
  std::string_view rest = dos_path;
  if (drive >= 0) {
    rest.remove_prefix(2);
  } else {
    drive = state.current_drive;
  }
  if (state.drive[drive].root.empty()) return kPathNotFound;
  const std::string& root = state.drive[drive].root;
  out.drive = drive;

  // Split into parts; a leading separator starts from the root.
  std::vector<std::string> parts;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) parts = state.drive[drive].folder;
  bool names_folder = true;
  bool bad_last = false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && rest[end] != '\\' && rest[end] != '/') ++end;
    std::string_view part = rest.substr(start, end - start);
    const bool is_last = end >= rest.size();
    start = end + 1;
    if (part.empty()) {
      // A doubled separator adds nothing; a trailing one names a folder.
      if (is_last) names_folder = true;
      continue;
    }
    if (part == "." || part == "..") {
      if (part == ".." && !parts.empty()) parts.pop_back();
      names_folder = true;
      continue;
    }
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
    bool bad = part.empty();
    for (char ch : part) bad = bad || IsBadNameByte(static_cast<uint8_t>(ch));
    if (bad) {
      if (!is_last) return kPathNotFound;
      bad_last = true;
    }
    parts.push_back(DosToHost(part));
    names_folder = false;
  }

  // Walk the folders from the root, each one checked to stay inside the drive.
  const size_t folder_count = names_folder ? parts.size() : parts.size() - 1;
  std::string current = root;
  for (size_t i = 0; i < folder_count; ++i) {
    const std::string name = MatchEntry(current, parts[i]);
    if (name.empty()) return kPathNotFound;
    const std::string real = RealPath(JoinHost(current, name));
    if (real.empty() || !IsInside(real, root) || !IsFolder(real)) return kPathNotFound;
    out.parts.push_back(name);
    current = real;
  }
  if (names_folder) {
    out.folder = current;
    out.host = current;
    out.exists = true;
    out.is_folder = true;
    ::stat(current.c_str(), &out.st);
    return kOk;
  }
  if (bad_last) return kBadLastName;
  const uint16_t code = ResolveLast(root, current, parts.back(), out);
  out.parts.push_back(out.name);
  return code;
}

// The owner write bit stands for the opposite of DOS's read-only attribute.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool FolderIsReadOnly(const std::string& folder) {
  struct stat st{};
  return ::stat(folder.c_str(), &st) == 0 && IsReadOnly(st);
}

// ---- handles ------------------------------------------------------------------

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

std::string DosFolderName(const Drive& drive, int letter) {
  std::string path;
  path += static_cast<char>('A' + letter);
  path += ":\\";
  for (size_t i = 0; i < drive.folder.size(); ++i) {
    if (i > 0) path += '\\';
    path += HostToDos(drive.folder[i]);
  }
  return path;
}

// ---- the command interpreter ------------------------------------------------------

void Say(std::string_view line) {
  std::string text(line);
  text += "\r\n";
  WriteStdout(text);
}

void SayCopied(int count) {
  // COPY's closing count, the number right-aligned in nine columns.
  std::string text = std::to_string(count);
  Say(std::string(9 - text.size(), ' ') + text + " file(s) copied");
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// COMMAND.COM splits a command line at blanks, tabs, commas, semicolons and
// equals signs.
bool IsDelimiter(char ch) { return IsBlank(ch) || ch == ',' || ch == ';' || ch == '='; }

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsDelimiter(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsDelimiter(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Copies the bytes of one open host file to another; false on a failed read
// or write (a full disk).
bool CopyBytes(int from, int to) {
  char buffer[32768];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    ssize_t put = 0;
    while (put < got) {
      const ssize_t n = ::write(to, buffer + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
  }
}

// COPY SOURCE [DEST]: one file, in binary, keeping its date and time. DEST
// may be a folder (the file keeps its name there), a file name (created or
// replaced) or omitted (the current directory).
void CopyCommand(const std::vector<std::string>& words) {
  std::vector<std::string> names;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] != SwitchChar()) {
      names.push_back(word);
      continue;
    }
    // /A /B (ASCII or binary), /V (verify), /Y /-Y (overwrite prompt): a
    // single-file binary copy with no prompt is the same under all of them.
    const std::string option = word.substr(1);
    if (!SameIgnoringCase(option, "A") && !SameIgnoringCase(option, "B") &&
        !SameIgnoringCase(option, "V") && !SameIgnoringCase(option, "Y") &&
        !SameIgnoringCase(option, "-Y")) {
      Say("Invalid switch - " + word);
      return;
    }
  }
  if (names.empty()) {
    Say("Required parameter missing");
    return;
  }
  if (names.size() > 2) {
    Say("Too many parameters");
    return;
  }
  const std::string& source_name = names[0];
  const std::string dest_name = names.size() == 2 ? names[1] : std::string();
  for (const std::string& name : names) {
    const int drive = DrivePrefix(name);
    if (drive >= 0 && State().drive[drive].root.empty()) {
      Say("Invalid drive specified");
      SayCopied(0);
      return;
    }
  }

  Resolved source;
  if (Resolve(source_name, source) != kOk || !source.exists || source.is_folder) {
    Say("File not found - " + source_name);
    SayCopied(0);
    return;
  }
  Resolved dest;
  uint16_t code = Resolve(dest_name, dest);
  if (code == kOk && dest.exists && dest.is_folder) {
    const std::string folder = dest.host;
    code = ResolveLast(State().drive[dest.drive].root, folder, source.name, dest);
  }
  if (code == kPathNotFound) {
    Say("Invalid path");
    SayCopied(0);
    return;
  }
  if (code == kOk && dest.exists && dest.st.st_dev == source.st.st_dev &&
      dest.st.st_ino == source.st.st_ino) {
    Say("File cannot be copied onto itself");
    SayCopied(0);
    return;
  }
  int from = -1;
  struct stat from_st{};
  const uint16_t opened = OpenRegular(source.host, O_RDONLY, kFileNotFound, from, from_st);
  if (opened != kOk) {
    Say(opened == kAccessDenied ? "Access denied - " + source_name : "File not found - " + source_name);
    SayCopied(0);
    return;
  }
  int to = -1;
  if (code != kOk || CreateResolved(dest, to) != kOk) {
    ::close(from);
    Say("File creation error");
    SayCopied(0);
    return;
  }
  const bool copied = CopyBytes(from, to);
  if (copied) {
    const timespec times[2] = {source.st.st_atim, source.st.st_mtim};
    ::futimens(to, times);
  }
  ::close(from);
  struct stat written{};
  const bool is_file = ::fstat(to, &written) == 0 && S_ISREG(written.st_mode);
  const bool closed = ::close(to) == 0;
  if (!copied || !closed) {
    // DOS takes back a copy that did not fit (a device stays, of course).
    if (is_file) ::unlink(dest.host.c_str());
    Say("Insufficient disk space");
    SayCopied(0);
    return;
  }
  SayCopied(1);
}

// COMMAND.COM run with a command tail: "/C command" runs one command and
// returns. Only COPY is built in here.
void CommandInterpreter(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\r' || tail.back() == '\n')) tail.remove_suffix(1);
  size_t i = 0;
  while (i < tail.size() && IsBlank(tail[i])) ++i;
  if (i + 1 >= tail.size() || tail[i] != SwitchChar() || AsciiUpper(tail[i + 1]) != 'C') {
    Say("Bad command or file name");
    return;
  }
  const std::vector<std::string> words = SplitWords(tail.substr(i + 2));
  if (words.empty() || !SameIgnoringCase(words[0], "COPY")) {
    Say("Bad command or file name");
    return;
  }
  CopyCommand(words);
}

}  // namespace

// ---- start-up ---------------------------------------------------------------

bool ConfigFromEnvironment(Config& config, std::string& error) {
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string variable = std::string("KRLPC_DRIVE_") + static_cast<char>('A' + d);
    const char* value = std::getenv(variable.c_str());
    config.drive_folder[d] = value != nullptr ? value : "";
    if (!config.drive_folder[d].empty() && !IsFolder(config.drive_folder[d])) {
      error = variable + ": no such folder: " + config.drive_folder[d];
      return false;
    }
  }
  char cwd[PATH_MAX];
  config.host_cwd = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  return true;
}

void Reset(const Config& config) {
  DosState& state = State();
  for (OpenFile& file : state.file) {
    if (file.fd >= 0) ::close(file.fd);
    file = OpenFile{};
  }
  std::string cwd = config.host_cwd;
  if (cwd.empty()) {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) != nullptr) cwd = buffer;
  }
  cwd = RealPath(cwd);
  for (int d = 0; d < kDriveCount; ++d) {
    Drive& drive = state.drive[d];
    drive = Drive{};
    if (!config.drive_folder[d].empty()) {
      drive.root = RealPath(config.drive_folder[d]);
      if (!drive.root.empty() && !IsFolder(drive.root)) drive.root.clear();
    }
  }
  // Without a setting, C: is the folder the program was started in.
  if (state.drive[kDriveC].root.empty()) state.drive[kDriveC].root = cwd;

  // Start in the DOS folder that is the host's working folder: on C: when it
  // lies there, else on the first drive that holds it; else at C:'s root.
  state.current_drive = kDriveC;
  for (int pass = 0; pass <= kDriveCount && !cwd.empty(); ++pass) {
    const int d = pass == 0 ? kDriveC : pass - 1;
    Drive& drive = state.drive[d];
    if (drive.root.empty() || !IsInside(cwd, drive.root)) continue;
    state.current_drive = static_cast<uint8_t>(d);
    size_t start = drive.root == "/" ? 1 : drive.root.size() + 1;
    while (start < cwd.size()) {
      size_t end = cwd.find('/', start);
      if (end == std::string::npos) end = cwd.size();
      drive.folder.push_back(cwd.substr(start, end - start));
      start = end + 1;
    }
    break;
  }

  // The program's own path, as DOS puts it after the environment.
  std::string base = config.program_name;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  for (char& ch : base) ch = AsciiUpper(ch);
  state.program_path = CurrentDir();
  if (state.program_path.back() != '\\') state.program_path += '\\';
  state.program_path += base + ".EXE";
  state.args = config.args;

  state.environment.clear();
  state.environment.emplace_back("COMSPEC", "C:\\COMMAND.COM");
}

// ---- command line -----------------------------------------------------------

int ParamCount() { return static_cast<int>(State().args.size()); }

std::string ParamStr(int index) {
  const DosState& state = State();
  if (index == 0) return state.program_path;
  if (index < 0 || index > ParamCount()) return {};
  return state.args[static_cast<size_t>(index - 1)];
}

// ---- files --------------------------------------------------------------------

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

// ---- drives and directories -------------------------------------------------------

void SelectDrive(uint8_t drive) {
  if (drive < kDriveCount && !State().drive[drive].root.empty()) State().current_drive = drive;
}

uint8_t CurrentDrive() { return State().current_drive; }

uint16_t ChangeDir(std::string_view path) {
  if (path.empty()) return kPathNotFound;
  Resolved where;
  if (Resolve(path, where) != kOk || !where.exists || !where.is_folder) return kPathNotFound;
  State().drive[where.drive].folder = where.parts;
  return kOk;
}

std::string CurrentDir() {
  const DosState& state = State();
  return DosFolderName(state.drive[state.current_drive], state.current_drive);
}

uint16_t HostPath(std::string_view dos_path, std::string& host_path) {
  host_path.clear();
  Resolved where;
  const uint16_t code = Resolve(dos_path, where);
  if (code == kBadLastName) return kFileNotFound;
  if (code == kLastOutside) return kAccessDenied;
  if (code != kOk) return code;
  host_path = where.host;
  return kOk;
}

// ---- environment and programs -------------------------------------------------------

char SwitchChar() { return '/'; }

bool GetEnv(std::string_view name, std::string& value) {
  for (const auto& [key, text] : State().environment) {
    if (SameIgnoringCase(key, name)) {
      value = text;
      return true;
    }
  }
  value.clear();
  return false;
}

void SetEnv(std::string_view name, std::string_view value) {
  // As with SET, the name is kept in capitals and an empty value removes it.
  if (value.empty()) {
    UnsetEnv(name);
    return;
  }
  std::string key(name);
  for (char& ch : key) ch = AsciiUpper(ch);
  for (auto& [existing, text] : State().environment) {
    if (existing == key) {
      text = value;
      return;
    }
  }
  State().environment.emplace_back(key, value);
}

void UnsetEnv(std::string_view name) {
  auto& environment = State().environment;
  for (auto it = environment.begin(); it != environment.end(); ++it) {
    if (SameIgnoringCase(it->first, name)) {
      environment.erase(it);
      return;
    }
  }
}

uint16_t Exec(std::string_view program, std::string_view tail) {
  const size_t cut = program.find_last_of("\\/:");
  const std::string_view file_name = cut == std::string_view::npos ? program : program.substr(cut + 1);
  if (!SameIgnoringCase(file_name, "COMMAND.COM")) return kFileNotFound;
  CommandInterpreter(tail);
  return kOk;
}

void WriteStdout(std::string_view bytes) {
  if (detail::stdout_writer != nullptr) detail::stdout_writer(bytes);
}

}  // namespace pc::dos
