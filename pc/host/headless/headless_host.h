// The headless host: a virtual clock that moves only when the program waits,
// input from the key script, output as dump files. A run is the same every
// time, and a program that waits thirty seconds runs in milliseconds.
//
// Run from cron or a pipe, it ends on a break signal (SIGTERM, SIGINT,
// SIGHUP, ...) as the other hosts do: noted by the handler, acted on at the
// program's next wait or poll, where the exit chain runs once (temporary
// files erased) and the run ends with 128 + the signal. A block being
// written is so finished before; a crash erases the unfinished files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/headless/keyscript.h"
#include "pc/host/signals.h"
#include "pc/machine/host.h"

namespace pc::host {

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<KeyToken> tokens, std::string dump_dir, bool own_signals);
  ~HeadlessHost() override;

  int64_t HostNs() override { return now_; }
  bool WaitUntil(int64_t t_ns) override;
  int64_t NextEventNs() override;
  void Poll(int64_t now_ns) override;
  bool InputStarved(bool blocking) override;
  bool InputExhausted() const override { return next_ >= tokens_.size(); }

  void Teletype(std::string_view bytes) override { inline_out_.append(bytes); }
  void Finish(const Frame& last, int exit_code) override;

 private:
  // A dated key goes into the BIOS buffer at its time, as a key pressed
  // then; an undated one is typed, and reaches the program by the machine's
  // rule for typed keys.
  void Deliver(int64_t at, bool dated);

  std::vector<KeyToken> tokens_;
  size_t next_ = 0;
  int64_t now_ = 0;
  int64_t last_delivery_ = 0;
  std::string dump_dir_;
  std::string inline_out_;
  // The frame a snapshot token dumps.
  std::unique_ptr<Frame> snap_;
  BreakSignals signals_;
};

}  // namespace pc::host
