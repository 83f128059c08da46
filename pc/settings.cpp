// The KRLPC_ settings: one table, a variable and the rule that reads it.
// Every variable is checked here before any host starts, whichever host
// the run is for, so a bad value is refused the same way everywhere (exit
// code 2). A new setting is a field in Settings and a line in the table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pc/record/recorder.h"
#include "pc/settings.h"

namespace pc {
namespace {

// A rule reads the variable's (non-empty) value into the settings; false
// with the message in `error`.
using Rule = bool (*)(const char* name, const char* value, Settings& s, std::string& error);

bool Unknown(const char* name, const char* value, std::string& error) {
  error = std::string("unknown value of ") + name + ": \"" + value + "\"";
  return false;
}

// The index of `value` among `choices`, or -1.
int Choice(const char* value, std::initializer_list<const char*> choices) {
  int i = 0;
  for (const char* c : choices) {
    if (!std::strcmp(value, c)) return i;
    ++i;
  }
  return -1;
}

bool ParseTime(const char* s, int& out) {
  int h, mi, se;
  char extra;
  if (std::sscanf(s, "%d:%d:%d%c", &h, &mi, &se, &extra) != 3) return false;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
  out = h * 3600 + mi * 60 + se;
  return true;
}

// A file the run will write: it can be made or written over.
bool Writable(const char* name, const char* path, std::string& error) {
  struct stat st {};
  bool ok;
  if (stat(path, &st) == 0) {
    // Opened for writing without changing it.
    int fd = S_ISDIR(st.st_mode) ? -1 : open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    ok = fd >= 0;
    if (fd >= 0) close(fd);
  } else if (errno != ENOENT) {
    ok = false;
  } else {
    std::string folder = path;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    ok = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0;
  }
  if (!ok) error = std::string(name) + ": cannot write " + path;
  return ok;
}

// The dump folder: there (or made now) and writable.
bool WritableFolder(const char* name, const char* path, std::string& error) {
  struct stat st {};
  if (stat(path, &st) != 0) mkdir(path, 0777);
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0) return true;
  error = std::string(name) + ": cannot write into the folder " + path;
  return false;
}

bool ReadHost(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"window", "terminal", "headless"});
  if (i < 0) return Unknown(name, v, error);
  s.host = i == 0 ? HostKind::kWindow : i == 1 ? HostKind::kTerminal : HostKind::kHeadless;
  return true;
}

// A key script from a file is at most this long: a script of keys is a few
// kilobytes, and a device or a runaway file must not fill the memory.
constexpr size_t kKeyScriptMaxBytes = 1 << 20;

bool ReadKeys(const char* name, const char* v, Settings& s, std::string& error) {
  if (v[0] != '@') {
    s.keys = v;
    return true;
  }
  const char* path = v + 1;
  // Only a regular file: never a FIFO that would hold the start up, nor a
  // device, nor a folder.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = std::string(name) + ": cannot read the key script " + path +
            (fd >= 0 ? ": not a regular file" : std::string(": ") + std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  std::string keys;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string(name) + ": cannot read the key script " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    keys.append(buffer, static_cast<size_t>(n));
    if (keys.size() > kKeyScriptMaxBytes) {
      error = std::string(name) + ": the key script " + path + " is longer than " +
              std::to_string(kKeyScriptMaxBytes) + " bytes";
      close(fd);
      return false;
    }
  }
  close(fd);
  s.keys = std::move(keys);
  return true;
}

bool ReadDump(const char* name, const char* v, Settings& s, std::string& error) {
  s.dump_dir = v;
  return WritableFolder(name, v, error);
}

bool ReadTimeLimit(const char* name, const char* v, Settings& s, std::string& error) {
  // From a millisecond to a day of machine time.
  char* end;
  errno = 0;
  double d = std::strtod(v, &end);
  if (*end || errno == ERANGE || !std::isfinite(d) || d < 0.001 || d > 86400) {
    error = std::string(name) + ": \"" + v + "\" is not a number of seconds from 0.001 to 86400";
    return false;
  }
  s.time_limit_s = d;
  return true;
}

bool ReadSound(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"opl2", "none"});
  if (i < 0) return Unknown(name, v, error);
  s.sound = i == 0;
  return true;
}

bool ReadWav(const char* name, const char* v, Settings& s, std::string& error) {
  s.wav_path = v;
  return Writable(name, v, error);
}

bool ReadOplLog(const char* name, const char* v, Settings& s, std::string& error) {
  s.opl_log_path = v;
  return Writable(name, v, error);
}

bool ReadStartTime(const char* name, const char* v, Settings& s, std::string& error) {
  if (!ParseTime(v, s.start_time_s)) return Unknown(name, v, error);
  return true;
}

bool ReadHeap(const char* name, const char* v, Settings& s, std::string& error) {
  // At most the 640 KiB of conventional memory.
  char* end;
  errno = 0;
  unsigned long long n = std::strtoull(v, &end, 10);
  if (*end || v[0] == '-' || errno == ERANGE || n > 655360) return Unknown(name, v, error);
  s.heap_bytes = static_cast<size_t>(n);
  return true;
}

bool ReadMouse(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"present", "none"});
  if (i < 0) return Unknown(name, v, error);
  s.mouse = i == 0;
  return true;
}

bool ReadComspec(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"set", "none"});
  if (i < 0) return Unknown(name, v, error);
  s.dos_comspec = i == 0;
  return true;
}

bool ReadColours(const char* name, const char* v, Settings& s, std::string& error) {
  if (Choice(v, {"24bit", "truecolor", "256", "16"}) < 0) return Unknown(name, v, error);
  s.colours = v;
  return true;
}

bool ReadGraphics(const char* name, const char* v, Settings& s, std::string& error) {
  if (Choice(v, {"sixel", "kitty", "sextants", "blocks"}) < 0) return Unknown(name, v, error);
  s.graphics = v;
  return true;
}

bool ReadAspect(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"square", "4:3"});
  if (i < 0) return Unknown(name, v, error);
  s.aspect_43 = i == 1;
  return true;
}

bool ReadHold(const char* name, const char* v, Settings& s, std::string& error) {
  int i = Choice(v, {"key", "none"});
  if (i < 0) return Unknown(name, v, error);
  s.hold = i == 0;
  return true;
}

bool ReadRecord(const char* name, const char* v, Settings& s, std::string& error) {
  if (!record::CheckPath(v, error)) return false;
  s.record_path = v;
  return true;
}

bool ReadVolume(const char* name, const char* v, Settings& s, std::string& error) {
  // Percent of the card's own level; above 100 louder, clipping where the
  // music is loud.
  char* end;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (*end || end == v || errno == ERANGE || n < 0 || n > 200) {
    error = std::string(name) + ": \"" + v + "\" is not a percentage from 0 to 200";
    return false;
  }
  s.volume_percent = static_cast<int>(n);
  return true;
}

struct Variable {
  const char* name;
  Rule read;
};

constexpr Variable kVariables[] = {
    {"KRLPC_HOST", ReadHost},
    {"KRLPC_KEYS", ReadKeys},
    {"KRLPC_DUMP", ReadDump},
    {"KRLPC_TIME_LIMIT", ReadTimeLimit},
    {"KRLPC_SOUND", ReadSound},
    {"KRLPC_WAV", ReadWav},
    {"KRLPC_OPL_LOG", ReadOplLog},
    {"KRLPC_START_TIME", ReadStartTime},
    {"KRLPC_HEAP", ReadHeap},
    {"KRLPC_MOUSE", ReadMouse},
    {"KRLPC_COMSPEC", ReadComspec},
    {"KRLPC_COLOURS", ReadColours},
    {"KRLPC_GRAPHICS", ReadGraphics},
    {"KRLPC_ASPECT", ReadAspect},
    {"KRLPC_HOLD", ReadHold},
    {"KRLPC_RECORD", ReadRecord},
    {"KRLPC_VOLUME", ReadVolume},
};

}  // namespace

namespace {

// A KRLPC_ name that no setting has (a misspelling, a setting of another
// version) changes nothing: said once, on standard error, and the run goes on.
void WarnOfUnknownNames() {
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.rfind("KRLPC_", 0) != 0) continue;
    const std::string_view name = entry.substr(0, entry.find('='));
    if (!KnownSetting(name)) {
      std::fprintf(stderr, "%.*s: no such setting (ignored)\n", static_cast<int>(name.size()),
                   name.data());
    }
  }
}

}  // namespace

bool SettingsFromEnvironment(Settings& s, std::string& error) {
  static bool warned = false;
  if (!warned) {
    WarnOfUnknownNames();
    warned = true;
  }
  for (const Variable& v : kVariables) {
    const char* value = std::getenv(v.name);
    if (value && *value && !v.read(v.name, value, s, error)) return false;
  }
  return true;
}

bool KnownSetting(std::string_view name) {
  // The drives' folders (KRLPC_DRIVE_A to _Z) are read by DOS itself.
  if (name.size() == 13 && name.rfind("KRLPC_DRIVE_", 0) == 0 && name[12] >= 'A' &&
      name[12] <= 'Z') {
    return true;
  }
  for (const Variable& v : kVariables) {
    if (name == v.name) return true;
  }
  return false;
}

}  // namespace pc
