// The headless host: a virtual clock that moves only when the program waits,
// input from the key script, output as dump files. A run is the same every
// time, and a program that waits thirty seconds runs in milliseconds.
//
// Run from cron or a pipe, it ends on a break signal (SIGTERM, SIGINT,
// SIGHUP, ...) as the other hosts do: noted by the handler, acted on at the
// program's next wait or poll, where the exit chain runs once (temporary
// files erased) and the run ends with 128 + the signal. A block being
// written is so finished before; a crash erases the unfinished files.
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "pc/devices/capture.h"
#include "pc/video/cp437.h"
#include "pc/host/headless/dumps.h"
#include "pc/host/headless/keyscript.h"
#include "pc/host/hosts.h"
#include "pc/host/signals.h"
#include "pc/keyboard.h"

namespace pc::host {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// A break signal, acted on at the next wait or poll.
void HandleSignals() { BreakSignals::Act(); }

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<KeyToken> tokens, std::string dump_dir, bool own_signals)
      : tokens_(std::move(tokens)), dump_dir_(std::move(dump_dir)) {
    // A signal ignored when the run started stays ignored (nohup, cron).
    if (own_signals) signals_.Catch(/*keep_ignored=*/true);
  }

  ~HeadlessHost() override { signals_.Release(); }

  int64_t HostNs() override { return now_; }

  bool WaitUntil(int64_t t_ns) override {
    HandleSignals();
    if (t_ns > now_) now_ = t_ns;
    return false;
  }

  int64_t NextEventNs() override {
    if (next_ >= tokens_.size() || tokens_[next_].delay_ms < 0) return kNever;
    return last_delivery_ + tokens_[next_].delay_ms * 1'000'000;
  }

  void Poll(int64_t now_ns) override {
    HandleSignals();
    if (now_ns > now_) now_ = now_ns;
    for (;;) {
      int64_t due = NextEventNs();
      if (due == kNever || due > now_ns) break;
      Deliver(due, true);
    }
  }

  bool InputStarved(bool blocking) override {
    HandleSignals();
    // Tokens without a due time go in when the program waits for input.
    bool delivered = false;
    while (next_ < tokens_.size() && tokens_[next_].delay_ms < 0) {
      bool key = tokens_[next_].kind == KeyToken::Kind::kKey;
      Deliver(MachineNs(), false);
      delivered = true;
      if (key) return true;
    }
    if (delivered) return true;
    if (next_ >= tokens_.size() && blocking) {
      std::fflush(stdout);
      std::fprintf(stderr, "key script exhausted\n");
      Abort(125);
    }
    return false;  // the next token has a due time: pc sleeps until then
  }

  bool InputExhausted() const override { return next_ >= tokens_.size(); }

  void Teletype(std::string_view bytes) override { inline_out_.append(bytes); }

  void Finish(const Frame& last, int exit_code) override {
    if (!dump_dir_.empty()) WriteDumps(dump_dir_, "exit", last);
    // What a command-line program wrote at the prompt goes to standard
    // output, as it would have been read there.
    std::string out;
    for (unsigned char c : inline_out_) {
      if (c == '\r' || c == 0x07) continue;
      if (c == '\n' || c == '\b') {
        out += static_cast<char>(c);
        continue;
      }
      out += Cp437ToUtf8(c);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

 private:
  // A dated key goes into the BIOS buffer at its time, as a key pressed
  // then; an undated one is typed, and reaches the program by the machine's
  // rule for typed keys.
  void Deliver(int64_t at, bool dated) {
    const KeyToken& t = tokens_[next_++];
    last_delivery_ = at;
    switch (t.kind) {
      case KeyToken::Kind::kKey:
        if (dated) {
          keyboard::Push(t.code);
        } else {
          TypeKey(t.code);
        }
        break;
      case KeyToken::Kind::kMouse: mouse::MoveTo(t.x, t.y); break;
      case KeyToken::Kind::kButtons: mouse::SetButtons(t.buttons); break;
      case KeyToken::Kind::kSnap:
        if (!dump_dir_.empty()) {
          // The frame being scanned out, as a capture shows it.
          static Frame f;
          CaptureScannedFrame(f);
          DrawPicture(f);
          WriteDumps(dump_dir_, t.name, f);
        }
        break;
    }
  }

  std::vector<KeyToken> tokens_;
  size_t next_ = 0;
  int64_t now_ = 0;
  int64_t last_delivery_ = 0;
  std::string dump_dir_;
  std::string inline_out_;
  BreakSignals signals_;
};

}  // namespace

std::unique_ptr<Host> CreateHeadless(const Settings& settings, std::string& error,
                                     bool own_signals) {
  std::vector<KeyToken> tokens;
  if (!ParseKeyScript(settings.keys, tokens, error)) return nullptr;
  return std::make_unique<HeadlessHost>(std::move(tokens), settings.dump_dir, own_signals);
}

}  // namespace pc::host
