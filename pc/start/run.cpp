// pc::Run: settings, host, machine, program, exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/devices/capture.h"
#include "pc/dos.h"
#include "pc/host/hosts.h"
#include "pc/machine/machine.h"
#include "pc/opl.h"
#include "pc/run.h"
#include "pc/runtime.h"
#include "pc/start/boot.h"
#include "version/version.h"

namespace pc {
namespace {

// The machine pc::Boot made for this thread's tool or test.
thread_local std::unique_ptr<Machine> t_booted;

// The host of `settings`. A window chosen for the display named in the
// environment that cannot be opened there (a DISPLAY left over from an SSH
// session, a server gone) gives way to the terminal the program was started
// in, when `terminal_instead`, noting why in `fallback_note` (told when the
// terminal is given back: the terminal host draws over anything said
// before it starts).
std::unique_ptr<host::Host> CreateHost(Settings& settings, bool terminal_instead,
                                       const std::string& program, std::string& error,
                                       std::string& fallback_note) {
  switch (settings.host) {
    case HostKind::kWindow: {
      std::unique_ptr<host::Host> h = host::CreateWindow(settings, error);
      if (h || !terminal_instead) return h;
      fallback_note = program + ": " + error + "; ran in the terminal instead\n";
      error.clear();
      settings.host = HostKind::kTerminal;
      return host::CreateTerminal(settings, error);
    }
    case HostKind::kTerminal: return host::CreateTerminal(settings, error);
    default: return host::CreateHeadless(settings, error);
  }
}

// Starts a machine on host `h`, this thread's calls going to it; null when
// the host could not start (`error` says why) or the capture not begin.
std::unique_ptr<Machine> StartMachine(std::unique_ptr<host::Host> h, const Settings& settings,
                                      const dos::Config& config, std::string& error) {
  if (!h) return nullptr;
  std::unique_ptr<Machine> m = CreateMachine(settings, std::move(h));
  if (!settings.record_path.empty() && !StartRecording(error)) {
    DestroyMachine(std::move(m));
    return nullptr;
  }
  dos::Reset(config);
  if (!settings.dos_comspec) dos::UnsetEnv("COMSPEC");
  return m;
}

// Ends the machine; the exit code the process ends with comes back: 2
// instead of a program's 0 when KRLPC_WAV or KRLPC_OPL_LOG could not be
// written to its end, as for a file that could not be made.
int StopMachine(std::unique_ptr<Machine> m, int exit_code) {
  dos::EndProcess();
  // The last picture is a whole frame of the display as it was left, not
  // the frame that was being scanned out when the program ended.
  m->vga.log_frame = -1;
  m->vga.switch_frame = -1;
  std::unique_ptr<Frame> last = std::make_unique<Frame>();
  RenderFrame(*last);
  std::string error;
  if (m->recorder && !StopRecording(*last, error)) std::fprintf(stderr, "%s\n", error.c_str());
  error.clear();
  if (!CloseSoundFiles(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    if (exit_code == 0) exit_code = 2;
  }
  m->host->Finish(*last, exit_code);
  DestroyMachine(std::move(m));
  return exit_code;
}

}  // namespace

namespace host {

HostKind ChooseHost(const Settings& settings, bool prefer_terminal) {
  if (settings.host != HostKind::kAuto) return settings.host;
#ifdef __EMSCRIPTEN__
  // In the browser the page's canvas is the window.
  return HostKind::kWindow;
#endif
  bool tty = isatty(0) && isatty(1);
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool window = ((display && *display) || (wayland && *wayland));
#ifndef KRLPC_HAVE_WINDOW
  window = false;
#endif
  if (prefer_terminal && tty) return HostKind::kTerminal;
  if (window) return HostKind::kWindow;
  if (tty) return HostKind::kTerminal;
  return HostKind::kHeadless;
}

#ifndef KRLPC_HAVE_WINDOW
std::unique_ptr<Host> CreateWindow(const Settings&, std::string& error) {
  error = "the window host is not built in (no SDL2)";
  return nullptr;
}
#endif

}  // namespace host

int Run(int argc, char** argv, ProgramMain program, RunOptions options) {
  std::string name = argc > 0 ? argv[0] : "program";
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // The one switch of the host's own: the programs' command lines are
  // DOS's, and no DOS switch starts with two dashes.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(krl::VersionText(name).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  Settings settings;
  std::string error;
  dos::Config config;
  if (!SettingsFromEnvironment(settings, error) || !dos::ConfigFromEnvironment(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  config.program_name = name;
  for (int i = 1; i < argc; ++i) config.args.emplace_back(argv[i]);
  const bool chosen = settings.host == HostKind::kAuto;
#ifdef __EMSCRIPTEN__
  // A page's standard streams are no terminal to fall back on.
  const bool tty = false;
#else
  const bool tty = isatty(0) && isatty(1);
#endif
  settings.host = host::ChooseHost(settings, options.prefer_terminal);
  std::string fallback_note;
  std::unique_ptr<host::Host> h =
      CreateHost(settings, chosen && tty, config.program_name, error, fallback_note);
  std::unique_ptr<Machine> machine = StartMachine(std::move(h), settings, config, error);
  if (!machine) {
    std::fputs(fallback_note.c_str(), stderr);
    std::fprintf(stderr, "%s: %s\n", config.program_name.c_str(), error.c_str());
    return 2;
  }
  int exit_code = 0;
  try {
    program();
    rt::Halt(0);
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  // A run stopped by the time limit says so: a program that waits for a
  // key without a terminal to read it from (its input a file or /dev/null)
  // would otherwise end without a word.
  const Machine& m = *machine;
  const bool limit = exit_code == 124 && m.time_limit_ns > 0 &&
                     m.now_ns - m.start_ns >= m.time_limit_ns;
  const double limit_s = m.time_limit_ns / 1e9;
  exit_code = StopMachine(std::move(machine), exit_code);
  std::fputs(fallback_note.c_str(), stderr);
  if (limit) {
    std::fprintf(stderr, "%s: stopped at the time limit, %g s of machine time (KRLPC_TIME_LIMIT)%s\n",
                 config.program_name.c_str(), limit_s,
                 chosen && settings.host == HostKind::kHeadless && !isatty(0)
                     ? "; it ran headless, standard input being no terminal"
                     : "");
  }
  return exit_code;
}

bool Boot(const Settings& settings_in, std::string& error) {
  Settings settings = settings_in;
  settings.host = HostKind::kHeadless;
  dos::Config config;
  if (!dos::ConfigFromEnvironment(config, error)) return false;
  config.program_name = "test";
  if (t_booted) DestroyMachine(std::move(t_booted));
  // The process embeds the machine: its signals stay its own.
  t_booted = StartMachine(host::CreateHeadless(settings, error, /*own_signals=*/false), settings,
                          config, error);
  return t_booted != nullptr;
}

void Advance(int64_t ns) { SleepUntil(M().now_ns + ns); }

void Shutdown() {
  if (!t_booted) return;
  opl::Silence();
  StopMachine(std::move(t_booted), 0);
}

}  // namespace pc
