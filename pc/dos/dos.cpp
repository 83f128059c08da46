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
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/video/cp437.h"
#include "pc/dos.h"
#include "pc/dos/dos_internal.h"
#include "pc/machine/machine.h"

namespace pc::dos {

namespace detail {
thread_local void (*stdout_writer)(std::string_view bytes) = nullptr;
}  // namespace detail

namespace {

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

}  // namespace

char AsciiUpper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

DosState& State() { return *M().dos; }

void DosStateDeleter::operator()(DosState* state) const { delete state; }

namespace {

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

}  // namespace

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

// The drive a DOS path starts with ("D:..."), or -1 when it has no prefix.
int DrivePrefix(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = AsciiUpper(dos_path[0]);
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  }
  return -1;
}

namespace {

bool IsBadNameByte(uint8_t byte) {
  return byte < 0x20 || byte == '"' || byte == '*' || byte == '?' || byte == '<' ||
         byte == '>' || byte == '|' || byte == ':';
}

}  // namespace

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

namespace {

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

}  // namespace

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
  EndProcess();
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

int ParamCount() { return static_cast<int>(State().args.size()); }

std::string ParamStr(int index) {
  const DosState& state = State();
  if (index == 0) return state.program_path;
  if (index < 0 || index > ParamCount()) return {};
  return state.args[static_cast<size_t>(index - 1)];
}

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

void WriteStdout(std::string_view bytes) {
  if (detail::stdout_writer != nullptr) detail::stdout_writer(bytes);
}

}  // namespace pc::dos
