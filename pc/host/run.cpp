// pc::Run: settings, host, machine, program, exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pc/dos.h"
#include "pc/host/hosts.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/runtime.h"

namespace pc {
namespace {

std::unique_ptr<host::Host> g_host;

bool StartMachine(Settings settings, const dos::Config& config, std::string& error) {
  std::unique_ptr<host::Host> h;
  switch (settings.host) {
    case HostKind::kWindow: h = host::CreateWindow(settings, error); break;
    case HostKind::kTerminal: h = host::CreateTerminal(settings, error); break;
    default: h = host::CreateHeadless(settings, error); break;
  }
  if (!h) return false;
  g_host = std::move(h);
  CreateMachine(settings, g_host.get());
  if (!settings.record_path.empty() && !StartRecording(error)) {
    DestroyMachine();
    g_host.reset();
    return false;
  }
  dos::Reset(config);
  if (!settings.dos_comspec) dos::UnsetEnv("COMSPEC");
  return true;
}

void StopMachine(int exit_code) {
  // The last picture is a whole frame of the display as it was left, not
  // the frame that was being scanned out when the program ended.
  M().vga.log_frame = -1;
  M().vga.switch_frame = -1;
  static Frame last;
  RenderFrame(last);
  std::string error;
  if (M().recorder && !StopRecording(last, error)) std::fprintf(stderr, "%s\n", error.c_str());
  g_host->Finish(last, exit_code);
  DestroyMachine();
  g_host.reset();
}

}  // namespace

namespace host {

HostKind ChooseHost(const Settings& settings, bool prefer_terminal) {
  if (settings.host != HostKind::kAuto) return settings.host;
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
  Settings settings;
  std::string error;
  dos::Config config;
  if (!SettingsFromEnvironment(settings, error) || !dos::ConfigFromEnvironment(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::string name = argc > 0 ? argv[0] : "program";
  size_t slash = name.rfind('/');
  config.program_name = slash == std::string::npos ? name : name.substr(slash + 1);
  for (int i = 1; i < argc; ++i) config.args.emplace_back(argv[i]);
  settings.host = host::ChooseHost(settings, options.prefer_terminal);
  if (!StartMachine(settings, config, error)) {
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
  StopMachine(exit_code);
  return exit_code;
}

bool Boot(const Settings& settings_in, std::string& error) {
  Settings settings = settings_in;
  settings.host = HostKind::kHeadless;
  dos::Config config;
  if (!dos::ConfigFromEnvironment(config, error)) return false;
  config.program_name = "test";
  return StartMachine(settings, config, error);
}

void Advance(int64_t ns) { SleepUntil(M().now_ns + ns); }

void Shutdown() {
  opl::Silence();
  StopMachine(0);
}

}  // namespace pc
