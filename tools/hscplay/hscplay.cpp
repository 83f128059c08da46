// hscplay: plays an HSC module with the kit's player.
//
//   hscplay FILE [/#]                     play in the window or terminal until a key
//                                         (the switches go on the DOS command line)
//   hscplay FILE --wav OUT [--seconds N]  render N seconds (60) to a 16-bit WAV file
//   hscplay FILE --registers [--ticks N]  list the player's register writes: "init"
//                                         and the writes of the start, then "tick T"
//                                         and that tick's writes for T = 0..N-1 (1000)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/hsc.h"
#include "music/music.h"
#include "pc/console.h"
#include "pc/host/audio/audio_out.h"
#include "pc/opl.h"
#include "pc/ports.h"
#include "pc/run.h"
#include "pc/start/boot.h"
#include "pc/synth/sink.h"
#include "pc/synth/wav.h"
#include "pc/timer.h"
#include "tools/usage.h"

namespace {

constexpr const char* kUsage =
    "usage: hscplay FILE [/#]                     play in the window or terminal until a key\n"
    "       hscplay FILE --wav OUT [--seconds N]  render N seconds (60) to a 16-bit WAV file\n"
    "       hscplay FILE --registers [--ticks N]  list the player's register writes for N\n"
    "                                             timer ticks (1000)\n"
    "The KRLPC_ settings apply (KRLPC_VOLUME: the volume in percent, 100).\n";

int BadCommandLine(const std::string& reason) {
  std::fprintf(stderr, "hscplay: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

std::vector<uint8_t> module;
std::string module_name;

// The program run on the machine for plain playing.
void PlayUntilKey() {
  music::StartUpPlayer();
  pc::console::WriteLn("hscplay: " + module_name + " (" + std::to_string(module.size()) +
                       " bytes) - press a key to stop");
  // Without a device (and no KRLPC_WAV taking the sound) the tune would
  // play to no one: say so, and how to hear it anyway.
  const char* wav = std::getenv("KRLPC_WAV");
  if (!pc::host::AudioOut::DeviceFound() && !(wav && *wav)) {
    pc::console::WriteLn("hscplay: no sound device - playing silent (--wav FILE renders it)");
  }
  music::PlayMusic(module.data(), module.size());
  if (pc::console::ReadKey() == 0) pc::console::ReadKey();
  music::StopMusic();
}

// Collects register writes between two points of the listing.
class WriteList : public pc::opl::Sink {
 public:
  void Write(int64_t, uint8_t reg, uint8_t value) override {
    char line[8];
    std::snprintf(line, sizeof line, "%02X %02X\n", reg, value);
    text_ += line;
  }
  void Print(const std::string& heading) {
    std::fputs(heading.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fputs(text_.c_str(), stdout);
    text_.clear();
  }

 private:
  std::string text_;
};

// Starts the machine headless with the KRLPC_ settings (returned in
// `settings`), without a key script or a time limit.
bool BootHeadless(pc::Settings& settings) {
  std::string error;
  if (!pc::SettingsFromEnvironment(settings, error)) {
    std::fprintf(stderr, "hscplay: %s\n", error.c_str());
    return false;
  }
  settings.host = pc::HostKind::kHeadless;
  settings.wav_path.clear();
  settings.keys.clear();
  settings.time_limit_s = 0;
  if (!pc::Boot(settings, error)) {
    std::fprintf(stderr, "hscplay: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The card's output into the WAV file, at the volume of the settings.
class WavSink : public pc::opl::Sink {
 public:
  explicit WavSink(int volume_percent) : recorder(44100, volume_percent) {}
  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override {
    recorder.Write(t_ns, reg, value);
  }
  pc::synth::WavRecorder recorder;
};

int RenderWav(const std::string& out, long seconds) {
  pc::Settings settings;
  if (!BootHeadless(settings)) return 1;
  WavSink wav(settings.volume_percent);
  if (!wav.recorder.Open(out)) {
    std::fprintf(stderr, "hscplay: cannot write %s: %s\n", out.c_str(),
                 std::strerror(wav.recorder.error()));
    pc::Shutdown();
    return 1;
  }
  pc::opl::AddSink(&wav);
  music::PlayMusic(module.data(), module.size());
  const int64_t end_ns = static_cast<int64_t>(seconds) * 1'000'000'000;
  pc::Advance(end_ns);
  music::StopMusic();
  pc::opl::RemoveSink(&wav);
  pc::Shutdown();
  if (!wav.recorder.Close(end_ns)) {
    std::fprintf(stderr, "hscplay: writing %s failed: %s\n", out.c_str(),
                 std::strerror(wav.recorder.error()));
    return 1;
  }
  return 0;
}

int ListRegisters(long ticks) {
  pc::Settings settings;
  if (!BootHeadless(settings)) return 1;
  WriteList list;
  pc::opl::AddSink(&list);
  music::PlayMusic(module.data(), module.size());
  // The machine's own clock stays out of it: each tick is run here.
  pc::Cli();
  list.Print("init");
  for (long t = 0; t < ticks; ++t) {
    pc::timer::RunTick();
    list.Print("tick " + std::to_string(t));
  }
  music::StopMusic();
  pc::opl::RemoveSink(&list);
  pc::Shutdown();
  return std::fflush(stdout) == 0 ? 0 : 1;
}

bool ParseCount(const char* text, long low, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= low;
}

}  // namespace

int main(int argc, char** argv) {
  if (krltool::VersionAsked(argc, argv)) return 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2) return BadCommandLine("no module given");
  if (argv[1][0] == '-') return BadCommandLine("the module comes first, then the options");
  std::string wav_path;
  bool registers = false;
  long seconds = 60;
  long ticks = 1000;
  bool seconds_given = false;
  bool ticks_given = false;
  bool dos_switches = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--wav") {
      if (!has_value || !*argv[i + 1]) return BadCommandLine("--wav needs a file name");
      wav_path = argv[++i];
    } else if (arg == "--seconds") {
      if (!has_value || !ParseCount(argv[i + 1], 1, seconds))
        return BadCommandLine("--seconds needs a whole number of seconds, at least 1");
      seconds_given = true;
      ++i;
    } else if (arg == "--registers") {
      registers = true;
    } else if (arg == "--ticks") {
      if (!has_value || !ParseCount(argv[i + 1], 0, ticks))
        return BadCommandLine("--ticks needs a whole number of ticks");
      ticks_given = true;
      ++i;
    } else if (arg[0] == '/') {
      dos_switches = true;  // for the DOS command line of the player ("/#")
    } else {
      return BadCommandLine("unknown option " + arg);
    }
  }
  if (registers && !wav_path.empty()) return BadCommandLine("--wav and --registers exclude each other");
  if (seconds_given && wav_path.empty()) return BadCommandLine("--seconds goes with --wav");
  if (ticks_given && !registers) return BadCommandLine("--ticks goes with --registers");
  if (dos_switches && (registers || !wav_path.empty()))
    return BadCommandLine("DOS switches are for playing, not with --wav or --registers");

  module_name = argv[1];
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "hscplay: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  int c;
  while ((c = std::fgetc(f)) != EOF && module.size() <= music::hsc::kMaxModuleSize)
    module.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  if (!music::hsc::IsModuleSize(module.size())) {
    std::string size = module.size() > music::hsc::kMaxModuleSize
                           ? "over " + std::to_string(music::hsc::kMaxModuleSize)
                           : std::to_string(module.size());
    std::fprintf(stderr, "hscplay: %s is not an HSC module (%s bytes)\n", argv[1], size.c_str());
    return 1;
  }

  if (registers) return ListRegisters(ticks);
  if (!wav_path.empty()) return RenderWav(wav_path, seconds);
  return pc::Run(argc, argv, PlayUntilKey);
}
