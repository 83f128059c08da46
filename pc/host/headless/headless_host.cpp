// The headless host (headless_host.h).
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "pc/devices/capture.h"
#include "pc/video/cp437.h"
#include "pc/host/headless/dumps.h"
#include "pc/host/headless/headless_host.h"
#include "pc/host/headless/keyscript.h"
#include "pc/host/hosts.h"
#include "pc/host/signals.h"
#include "pc/keyboard.h"

namespace pc::host {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// A break signal, acted on at the next wait or poll.
void HandleSignals() { BreakSignals::Act(); }

}  // namespace

HeadlessHost::HeadlessHost(std::vector<KeyToken> tokens, std::string dump_dir, bool own_signals)
    : tokens_(std::move(tokens)), dump_dir_(std::move(dump_dir)) {
  // A signal ignored when the run started stays ignored (nohup, cron).
  if (own_signals) signals_.Catch(/*keep_ignored=*/true);
}

HeadlessHost::~HeadlessHost() { signals_.Release(); }

bool HeadlessHost::WaitUntil(int64_t t_ns) {
  HandleSignals();
  if (t_ns > now_) now_ = t_ns;
  return false;
}

int64_t HeadlessHost::NextEventNs() {
  if (next_ >= tokens_.size() || tokens_[next_].delay_ms < 0) return kNever;
  return last_delivery_ + tokens_[next_].delay_ms * 1'000'000;
}

void HeadlessHost::Poll(int64_t now_ns) {
  HandleSignals();
  if (now_ns > now_) now_ = now_ns;
  for (;;) {
    int64_t due = NextEventNs();
    if (due == kNever || due > now_ns) break;
    Deliver(due, true);
  }
}

bool HeadlessHost::InputStarved(bool blocking) {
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

void HeadlessHost::Finish(const Frame& last, int exit_code) {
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

void HeadlessHost::Deliver(int64_t at, bool dated) {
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
        if (!snap_) snap_ = std::make_unique<Frame>();
        CaptureScannedFrame(*snap_);
        DrawPicture(*snap_);
        WriteDumps(dump_dir_, t.name, *snap_);
      }
      break;
  }
}

std::unique_ptr<Host> CreateHeadless(const Settings& settings, std::string& error,
                                     bool own_signals) {
  std::vector<KeyToken> tokens;
  if (!ParseKeyScript(settings.keys, tokens, error)) return nullptr;
  return std::make_unique<HeadlessHost>(std::move(tokens), settings.dump_dir, own_signals);
}

}  // namespace pc::host
