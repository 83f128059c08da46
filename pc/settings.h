// The KRLPC_ settings, and starting a machine without pc::Run (for tools and
// tests that drive pc directly).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

enum class HostKind { kAuto, kWindow, kTerminal, kHeadless };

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
  std::string colours;               // KRLPC_COLOURS: 24bit / truecolor / 256 / 16; empty: asked of TERM
  std::string graphics;              // KRLPC_GRAPHICS: sixel / kitty / blocks; empty: asked of the terminal
  bool aspect_43 = false;            // KRLPC_ASPECT: square / 4:3
  bool hold = true;                  // KRLPC_HOLD: key / none (the window after the end)
};

// Reads every KRLPC_ variable (the drives are DOS's: dos::ConfigFromEnvironment).
// False with a one-line message for an unknown value, a number out of its
// range, or an output file or folder that cannot be written.
bool SettingsFromEnvironment(Settings& settings, std::string& error);
// Whether `name` is one of the variables above (KRLPC_VOLUME, ...) or a
// drive's (KRLPC_DRIVE_C, ...).
bool KnownSetting(std::string_view name);

// Starts a machine on the headless host's virtual clock with these settings
// and the DOS drives of the host environment (C: = the working folder), as
// pc::Run does before the program; the script in settings.keys feeds the
// keyboard. For tools and tests. False with a message on a bad key script.
bool Boot(const Settings& settings, std::string& error);
// Lets machine time run for this long on the virtual clock (timer ticks and
// their hooks run, sound renders).
void Advance(int64_t ns);
// Ends the machine: card silenced, WAV and OPL log closed.
void Shutdown();

}  // namespace pc
