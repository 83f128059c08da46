// Making a machine from its settings, and ending it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/dos/dos_internal.h"
#include "pc/machine/host.h"
#include "pc/machine/machine.h"
#include "pc/memory.h"
#include "pc/opl.h"
#include "pc/record/recorder.h"
#include "pc/runtime.h"
#include "pc/synth/stream.h"
#include "pc/synth/wav.h"

namespace pc {

void InstallMouseVector(bool installed);
namespace dos {
void ConnectStdout();
}

namespace {

// KRLPC_OPL_LOG: one line a register write, "TIME_US RR VV".
class OplLog : public opl::Sink {
 public:
  explicit OplLog(const std::string& path) : path_(path), f_(std::fopen(path.c_str(), "w")) {
    if (!f_) error_ = errno;
  }
  ~OplLog() override { Close(); }
  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override {
    if (f_ && std::fprintf(f_, "%lld %02X %02X\n", static_cast<long long>(t_ns / 1000), reg, value) < 0 &&
        error_ == 0) {
      error_ = errno ? errno : EIO;
    }
  }
  // False, with the reason, when a line did not reach the file.
  bool Close(std::string* error = nullptr) {
    if (f_) {
      if (std::fclose(f_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
      f_ = nullptr;
    }
    if (error_ != 0 && error) *error = "KRLPC_OPL_LOG: cannot write " + path_ + ": " + std::strerror(error_);
    return error_ == 0;
  }

 private:
  std::string path_;
  std::FILE* f_;
  int error_ = 0;
};

// KRLPC_WAV: the card's output and the speaker's beep rendered exactly in
// machine time, in every host (in the window and the terminal machine time
// follows the clock: the file holds what the device played).
class WavOut : public opl::Sink {
 public:
  WavOut(const std::string& path, int volume_percent) : path_(path), recorder_(44100, volume_percent) {
    recorder_.Open(path);
  }
  ~WavOut() override { Close(); }
  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override {
    recorder_.Write(t_ns, reg, value);
  }
  // False, with the reason, when the file could not be written to its end.
  bool Close(std::string* error = nullptr) {
    if (recorder_.is_open()) recorder_.Close(M().now_ns - M().start_ns);
    if (recorder_.error() != 0 && error) {
      *error = "KRLPC_WAV: cannot write " + path_ + ": " + std::strerror(recorder_.error());
    }
    return recorder_.error() == 0;
  }
  void Beep(int64_t t_ns) override { recorder_.Beep(t_ns); }

 private:
  std::string path_;
  synth::WavRecorder recorder_;
};

int LocalSecondsSinceMidnight() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

std::unique_ptr<Machine> CreateMachine(const Settings& settings,
                                       std::unique_ptr<host::Host> host) {
  host::Host& h = *host;
  std::unique_ptr<Machine> m = CreateMachine(settings, h);
  m->own_host = std::move(host);
  return m;
}

std::unique_ptr<Machine> CreateMachine(const Settings& settings, host::Host& lent) {
  std::unique_ptr<Machine> made = std::make_unique<Machine>();
  Machine* m = made.get();
  m->dos.reset(new dos::DosState);
  UseMachine(m);
  m->settings = settings;
  m->host = &lent;
  m->memory.reset(new uint8_t[kMemorySize]());
  m->heap.budget = settings.heap_bytes;
  m->opl.present = settings.sound;
  rt::ExitProc = nullptr;
  rt::ExitCode = 0;
  rt::ErrorAddr = {};

  // The tick count starts at the time of day.
  int secs = settings.start_time_s >= 0 ? settings.start_time_s : LocalSecondsSinceMidnight();
  uint32_t ticks = static_cast<uint32_t>(static_cast<double>(secs) * 1e9 / kTickNs);
  if (ticks >= bios::kTicksPerDay) ticks = bios::kTicksPerDay - 1;
  PokeW(0x40, 0x6C, static_cast<uint16_t>(ticks));
  PokeW(0x40, 0x6E, static_cast<uint16_t>(ticks >> 16));
  m->pit.start_ticks = ticks;
  // Keyboard buffer pointers as the BIOS keeps them (start 1Eh, end 3Eh).
  PokeW(0x40, 0x80, 0x1E);
  PokeW(0x40, 0x82, 0x3E);
  InstallMouseVector(settings.mouse);

  InitClock(*m);
  bool was_inline = m->inline_tty;
  bios::SetVideoMode(3);
  m->vga.switch_frame = -1;  // the machine starts in text mode
  m->inline_tty = was_inline;
  m->spin.calls = 0;
  m->beam.presented_calls = ~0ull;
  dos::ConnectStdout();

  if (!settings.opl_log_path.empty()) {
    m->opl_log = std::make_unique<OplLog>(settings.opl_log_path);
    m->opl.sinks.push_back(m->opl_log.get());
  }
  if (!settings.wav_path.empty()) {
    m->wav_out = std::make_unique<WavOut>(settings.wav_path, settings.volume_percent);
    m->opl.sinks.push_back(m->wav_out.get());
  }
  if (opl::Sink* audio = m->host->AudioSink()) m->opl.sinks.push_back(audio);
  return made;
}

bool CloseSoundFiles(std::string& error) {
  Machine& m = M();
  bool written = true;
  if (m.wav_out) {
    opl::RemoveSink(m.wav_out.get());
    written = static_cast<WavOut*>(m.wav_out.get())->Close(&error) && written;
  }
  if (m.opl_log) {
    opl::RemoveSink(m.opl_log.get());
    std::string log_error;
    if (!static_cast<OplLog*>(m.opl_log.get())->Close(&log_error)) {
      error += (error.empty() ? "" : "\n") + log_error;
      written = false;
    }
  }
  return written;
}

void DestroyMachine(std::unique_ptr<Machine> m) {
  m->opl.sinks.clear();
  m->wav_out.reset();
  m->opl_log.reset();
  m.reset();
  UseMachine(nullptr);
}

bool StartRecording(std::string& error) {
  Machine& m = M();
  m.recorder = record::Recorder::Open(m.settings.record_path, m.settings.volume_percent, error);
  if (!m.recorder) return false;
  m.opl.sinks.push_back(m.recorder.get());
  return true;
}

bool StopRecording(const Frame& last, std::string& error) {
  Machine& m = M();
  std::unique_ptr<record::Recorder> r = std::move(m.recorder);
  opl::RemoveSink(r.get());
  const int64_t frame = FrameAt(m.now_ns);
  r->Picture(frame, last);
  return r->Close(frame, error);
}

}  // namespace pc
