// The KRLPC_ settings: one table of rows, each read into a typed field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace pc {

enum class HostKind { kAuto, kWindow, kTerminal, kHeadless };
// The terminal's colours as set; kAsk: from COLORTERM, TERM and the terminal.
enum class Colours { kAsk, kTrue, k256, k16 };
// How the terminal draws mode 13h as set; kAsk: asked of the terminal.
enum class Graphics { kAsk, kSixel, kKitty, kSextants, kBlocks };

struct Settings {
  HostKind host = HostKind::kAuto;   // KRLPC_HOST
  std::string keys;                  // KRLPC_KEYS (the script text itself, @FILE read)
  std::string dump_dir;              // KRLPC_DUMP
  double time_limit_s = 600;         // KRLPC_TIME_LIMIT
  bool sound = true;                 // KRLPC_SOUND: opl2 / none
  std::string wav_path;              // KRLPC_WAV
  std::string opl_log_path;          // KRLPC_OPL_LOG
  std::string record_path;           // KRLPC_RECORD
  int start_time_s = -1;             // KRLPC_START_TIME as seconds since midnight; -1: host's
  size_t heap_bytes = 450000;        // KRLPC_HEAP
  bool mouse = true;                 // KRLPC_MOUSE: present / none
  bool dos_comspec = true;           // KRLPC_COMSPEC: set / none (COMSPEC in the DOS environment)
  int volume_percent = 100;          // KRLPC_VOLUME: sound output 0-200 % of the card's level
  Colours colours = Colours::kAsk;   // KRLPC_COLOURS: 24bit / truecolor / 256 / 16
  Graphics graphics = Graphics::kAsk;  // KRLPC_GRAPHICS: sixel / kitty / sextants / blocks
  bool aspect_43 = false;            // KRLPC_ASPECT: square / 4:3
  bool hold = true;                  // KRLPC_HOLD: key / none (the window after the end)
};

// What a setting's value is, and how it is read.
enum class SettingKind {
  kChoice,     // one of the row's names
  kInteger,    // a whole number in the row's range
  kSeconds,    // a number of seconds in the row's range
  kTimeOfDay,  // HH:MM:SS
  kKeyScript,  // the script's text, or @FILE: a regular file of at most 1 MiB
  kFolder,     // a folder the run writes into (made when missing)
  kFile,       // a file the run writes (made, or written over)
  kCapture,    // a capture file of a kind this build writes (.png, with video .mp4 ...)
};

// The hosts a setting changes anything in.
enum HostMask : unsigned {
  kForWindow = 1,
  kForTerminal = 2,
  kForHeadless = 4,
  kForEveryHost = kForWindow | kForTerminal | kForHeadless,
};

// One of a choice setting's names and the value it stands for (an
// enumerator or a bool as a number).
struct SettingChoice {
  const char* name;
  int value;
};

// The field of Settings a row's value goes into.
using SettingField = std::variant<bool Settings::*, int Settings::*, size_t Settings::*,
                                  double Settings::*, std::string Settings::*,
                                  HostKind Settings::*, Colours Settings::*, Graphics Settings::*>;

// A row of the settings table.
struct SettingRow {
  const char* name;  // KRLPC_...
  SettingKind kind;
  unsigned hosts;    // HostMask
  SettingField field;
  std::span<const SettingChoice> choices = {};  // kChoice
  double min = 0, max = 0;  // kInteger, kSeconds: inclusive
  // The value a run has when the variable is unset or empty, as it would be
  // written (a choice's name, a number); nullptr where unset means none,
  // or is worked out by the host.
  const char* default_value = nullptr;
  // kInteger, kSeconds: what the refusal calls a number in range ("a
  // percentage"); nullptr: it says "unknown value" as for a choice.
  const char* what = nullptr;
};

// Every setting but the drives' (KRLPC_DRIVE_A to _Z, read by DOS).
std::span<const SettingRow> SettingRows();

// Reads a (non-empty) value of the row into its field of `settings`; false
// with a one-line message for an unknown value, a number out of range, or
// a file or folder that cannot be written.
bool ReadSetting(const SettingRow& row, const char* value, Settings& settings,
                 std::string& error);

// Reads every KRLPC_ variable (the drives are DOS's: dos::ConfigFromEnvironment).
// False with a one-line message for an unknown value, a number out of its
// range, or an output file or folder that cannot be written.
bool SettingsFromEnvironment(Settings& settings, std::string& error);
// Whether `name` is one of the variables above (KRLPC_VOLUME, ...) or a
// drive's (KRLPC_DRIVE_C, ...).
bool KnownSetting(std::string_view name);

}  // namespace pc
