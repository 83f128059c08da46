// The KRLPC_ settings: one table, a row a variable with its kind, its
// range or names, its default and the hosts it changes anything in. Every
// variable is checked here before any host starts, whichever host the run
// is for, so a bad value is refused the same way everywhere (exit code 2),
// and is read once into its typed field of Settings, which the hosts read.
// A new setting is a field in Settings and a row in the table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "pc/record/recorder.h"
#include "pc/machine/settings.h"

namespace pc {
namespace {

bool Unknown(const char* name, const char* value, std::string& error) {
  error = std::string("unknown value of ") + name + ": \"" + value + "\"";
  return false;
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

// A key script from a file is at most this long: a script of keys is a few
// kilobytes, and a device or a runaway file must not fill the memory.
constexpr size_t kKeyScriptMaxBytes = 1 << 20;

// The script itself, or with @ the text of the regular file named.
bool ReadKeyScript(const char* name, const char* v, std::string& keys, std::string& error) {
  if (v[0] != '@') {
    keys = v;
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
  std::string text;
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
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kKeyScriptMaxBytes) {
      error = std::string(name) + ": the key script " + path + " is longer than " +
              std::to_string(kKeyScriptMaxBytes) + " bytes";
      close(fd);
      return false;
    }
  }
  close(fd);
  keys = std::move(text);
  return true;
}

// A number in the row's range: whole for kInteger, finite for kSeconds.
bool ReadNumber(const SettingRow& row, const char* v, double& out, std::string& error) {
  char* end;
  errno = 0;
  double d;
  if (row.kind == SettingKind::kInteger) {
    d = static_cast<double>(std::strtoll(v, &end, 10));
  } else {
    d = std::strtod(v, &end);
  }
  if (end != v && !*end && errno != ERANGE && std::isfinite(d) && d >= row.min && d <= row.max) {
    out = d;
    return true;
  }
  if (!row.what) return Unknown(row.name, v, error);
  char range[64];
  std::snprintf(range, sizeof range, " from %g to %g", row.min, row.max);
  error = std::string(row.name) + ": \"" + v + "\" is not " + row.what + range;
  return false;
}

// A number, a choice's value or a text into the row's field, whatever its
// type.
void Store(const SettingRow& row, Settings& s, double number, std::string text) {
  std::visit(
      [&](auto field) {
        using T = std::remove_reference_t<decltype(s.*field)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s.*field = std::move(text);
        } else {
          s.*field = static_cast<T>(number);
        }
      },
      row.field);
}

constexpr SettingChoice kHosts[] = {{"window", static_cast<int>(HostKind::kWindow)},
                                    {"terminal", static_cast<int>(HostKind::kTerminal)},
                                    {"headless", static_cast<int>(HostKind::kHeadless)}};
constexpr SettingChoice kSounds[] = {{"opl2", 1}, {"none", 0}};
constexpr SettingChoice kMice[] = {{"present", 1}, {"none", 0}};
constexpr SettingChoice kComspecs[] = {{"set", 1}, {"none", 0}};
constexpr SettingChoice kColourDepths[] = {{"24bit", static_cast<int>(Colours::kTrue)},
                                           {"truecolor", static_cast<int>(Colours::kTrue)},
                                           {"256", static_cast<int>(Colours::k256)},
                                           {"16", static_cast<int>(Colours::k16)}};
constexpr SettingChoice kPictures[] = {{"sixel", static_cast<int>(Graphics::kSixel)},
                                       {"kitty", static_cast<int>(Graphics::kKitty)},
                                       {"sextants", static_cast<int>(Graphics::kSextants)},
                                       {"blocks", static_cast<int>(Graphics::kBlocks)}};
constexpr SettingChoice kAspects[] = {{"square", 0}, {"4:3", 1}};
constexpr SettingChoice kHolds[] = {{"key", 1}, {"none", 0}};

using K = SettingKind;
const SettingRow kRows[] = {
    {.name = "KRLPC_HOST", .kind = K::kChoice, .hosts = kForEveryHost,
     .field = &Settings::host, .choices = kHosts},
    {.name = "KRLPC_KEYS", .kind = K::kKeyScript, .hosts = kForHeadless,
     .field = &Settings::keys},
    {.name = "KRLPC_DUMP", .kind = K::kFolder, .hosts = kForHeadless,
     .field = &Settings::dump_dir},
    // From a millisecond to a day of machine time.
    {.name = "KRLPC_TIME_LIMIT", .kind = K::kSeconds, .hosts = kForHeadless,
     .field = &Settings::time_limit_s, .min = 0.001, .max = 86400, .default_value = "600",
     .what = "a number of seconds"},
    {.name = "KRLPC_SOUND", .kind = K::kChoice, .hosts = kForEveryHost,
     .field = &Settings::sound, .choices = kSounds, .default_value = "opl2"},
    // Rendered in machine time, in every host (in the window and the
    // terminal machine time follows the clock: the file holds what played).
    {.name = "KRLPC_WAV", .kind = K::kFile, .hosts = kForEveryHost,
     .field = &Settings::wav_path},
    {.name = "KRLPC_OPL_LOG", .kind = K::kFile, .hosts = kForEveryHost,
     .field = &Settings::opl_log_path},
    {.name = "KRLPC_START_TIME", .kind = K::kTimeOfDay, .hosts = kForEveryHost,
     .field = &Settings::start_time_s},
    // At most the 640 KiB of conventional memory.
    {.name = "KRLPC_HEAP", .kind = K::kInteger, .hosts = kForEveryHost,
     .field = &Settings::heap_bytes, .min = 0, .max = 655360, .default_value = "450000"},
    {.name = "KRLPC_MOUSE", .kind = K::kChoice, .hosts = kForEveryHost,
     .field = &Settings::mouse, .choices = kMice, .default_value = "present"},
    {.name = "KRLPC_COMSPEC", .kind = K::kChoice, .hosts = kForEveryHost,
     .field = &Settings::dos_comspec, .choices = kComspecs, .default_value = "set"},
    {.name = "KRLPC_COLOURS", .kind = K::kChoice, .hosts = kForTerminal,
     .field = &Settings::colours, .choices = kColourDepths},
    {.name = "KRLPC_GRAPHICS", .kind = K::kChoice, .hosts = kForTerminal,
     .field = &Settings::graphics, .choices = kPictures},
    {.name = "KRLPC_ASPECT", .kind = K::kChoice, .hosts = kForWindow,
     .field = &Settings::aspect_43, .choices = kAspects, .default_value = "square"},
    {.name = "KRLPC_HOLD", .kind = K::kChoice, .hosts = kForWindow,
     .field = &Settings::hold, .choices = kHolds, .default_value = "key"},
    {.name = "KRLPC_RECORD", .kind = K::kCapture, .hosts = kForEveryHost,
     .field = &Settings::record_path},
    // Percent of the card's own level; above 100 louder, clipping where the
    // music is loud.
    {.name = "KRLPC_VOLUME", .kind = K::kInteger, .hosts = kForEveryHost,
     .field = &Settings::volume_percent, .min = 0, .max = 200, .default_value = "100",
     .what = "a percentage"},
};

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

bool ReadSetting(const SettingRow& row, const char* v, Settings& s, std::string& error) {
  const char* name = row.name;
  double number = 0;
  switch (row.kind) {
    case SettingKind::kChoice:
      for (const SettingChoice& c : row.choices) {
        if (!std::strcmp(v, c.name)) {
          Store(row, s, c.value, v);
          return true;
        }
      }
      return Unknown(name, v, error);
    case SettingKind::kInteger:
    case SettingKind::kSeconds:
      if (!ReadNumber(row, v, number, error)) return false;
      Store(row, s, number, v);
      return true;
    case SettingKind::kTimeOfDay: {
      int seconds;
      if (!ParseTime(v, seconds)) return Unknown(name, v, error);
      Store(row, s, seconds, v);
      return true;
    }
    case SettingKind::kKeyScript: {
      std::string keys;
      if (!ReadKeyScript(name, v, keys, error)) return false;
      Store(row, s, 0, std::move(keys));
      return true;
    }
    case SettingKind::kFolder:
      Store(row, s, 0, v);
      return WritableFolder(name, v, error);
    case SettingKind::kFile:
      Store(row, s, 0, v);
      return Writable(name, v, error);
    case SettingKind::kCapture:
      if (!record::CheckPath(v, error)) return false;
      Store(row, s, 0, v);
      return true;
  }
  return false;
}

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
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) WarnOfUnknownNames();
  for (const SettingRow& row : kRows) {
    const char* value = std::getenv(row.name);
    if (value && *value && !ReadSetting(row, value, s, error)) return false;
  }
  return true;
}

bool KnownSetting(std::string_view name) {
  // The drives' folders (KRLPC_DRIVE_A to _Z) are read by DOS itself.
  if (name.size() == 13 && name.rfind("KRLPC_DRIVE_", 0) == 0 && name[12] >= 'A' &&
      name[12] <= 'Z') {
    return true;
  }
  for (const SettingRow& row : kRows) {
    if (name == row.name) return true;
  }
  return false;
}

}  // namespace pc
