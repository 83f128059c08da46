// The sound card's output in machine time. Register writes carry the machine
// time (nanoseconds) at which the program made them; the chip renders up to
// that time first and then takes the write, so a write takes effect at the
// chip sample it falls on (sample k of the chip plays at start + k / 49716 s,
// a write at t acts from the first sample at or after t).
//
// Output sample n plays at start + n / rate. At rates other than the chip's
// the resampler adds a constant delay of about 1 ms (Resampler::delay()) to
// everything; at 49716 Hz the chip's samples come out as they are. A live
// stream whose device clock drifts from the machine's trims the ratio of
// machine time to samples a little (Stream::Steer): each chip sample, and so
// each output sample, then stands for slightly more or less than its
// nominal machine time. The samples themselves stay as they are; only where
// the writes land among them moves, smoothly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/synth/beep.h"
#include "pc/synth/opl2.h"
#include "pc/synth/resampler.h"

namespace pc::synth {

// Turns register writes stamped with machine time (nanoseconds) into samples
// at an output rate.
class Renderer {
 public:
  explicit Renderer(int out_rate_hz);
  int rate_hz() const { return rate_hz_; }
  // The clock starts at start_ns, the chip is reset.
  void Reset(int64_t start_ns);
  // Renders up to t_ns (into the internal pending buffer), then applies the
  // write. A write stamped before what is already rendered applies at once.
  void Write(int64_t t_ns, uint8_t reg, uint8_t v);
  // The PC speaker's beep from t_ns (or from the next sample, when that is
  // later), mixed into the output.
  void Beep(int64_t t_ns);
  // Renders up to t_ns and appends all samples produced since the last call
  // (those that play before t_ns) to `out`.
  void RenderUntil(int64_t t_ns, std::vector<int16_t>& out);
  // The latest time rendered to or written at.
  int64_t now_ns() const { return now_ns_; }

  // Renders the next `count` output samples, whatever their time.
  void RenderSamples(int16_t* out, int count);
  // The time of output sample `index` (counted from the last Reset).
  int64_t OutputTimeNs(int64_t index) const;
  // Output samples produced since the last Reset.
  int64_t samples_out() const { return out_pos_; }
  // Moves the clock so that the next output sample plays at t_ns; the chip
  // and the rendered audio stay as they are.
  void SetClock(int64_t t_ns);
  // The machine time of the next output sample.
  int64_t ClockNs() const;
  // Writes stamped before this time must be applied before the next
  // `count` output samples are rendered (they fall on chip samples those
  // outputs are made of).
  int64_t WritesDueBeforeNs(int count) const;
  // From the next output sample on, each sample takes `factor` times its
  // nominal machine time (a few parts in a thousand at most).
  void SetTrim(double factor);

 private:
  void GenerateChip(int64_t count);

  int rate_hz_;
  Opl2 chip_;
  Resampler resampler_;
  Speaker speaker_;
  int64_t start_ns_ = 0;
  int64_t chip_pos_ = 0;  // chip samples rendered since start
  int64_t out_pos_ = 0;   // output samples handed out since start
  int64_t now_ns_ = 0;
  std::vector<int16_t> scratch_;
  void BlockDc(int16_t* samples, int count);
  float dc_x_ = 0, dc_y_ = 0;
  std::vector<float> dc_scratch_;
  // Trimmed (SetTrim): chip sample k plays at anchor_ns_ + (k - anchor_pos_)
  // * ns_per_chip_; untrimmed, at start_ns_ + k / 49716 s exactly.
  bool trimmed_ = false;
  double anchor_pos_ = 0, anchor_ns_ = 0, ns_per_chip_ = 0;
  double ChipTimeNs(double k) const { return anchor_ns_ + (k - anchor_pos_) * ns_per_chip_; }
  // The first chip sample at or after machine time t_ns.
  int64_t ChipSampleAt(int64_t t_ns) const;
};

// For the window/terminal hosts: the program thread pushes stamped writes,
// the audio callback pulls samples. Single producer, single consumer, lock
// free, over a fixed ring; a write that finds the ring full is dropped and
// counted (dropped()), never blocking the program and never growing.
class Stream {
 public:
  static constexpr uint32_t kQueueEntries = 65536;

  explicit Stream(int out_rate_hz);
  int rate_hz() const { return renderer_.rate_hz(); }
  // Program thread.
  void Push(int64_t t_ns, uint8_t reg, uint8_t v);
  // Program thread: the PC speaker's beep from t_ns.
  void PushBeep(int64_t t_ns);
  // Audio thread: fills `count` samples. The stream keeps its own clock in
  // machine time; every pushed write whose stamp falls inside the block
  // applies at its exact sample, earlier ones at once, later ones wait.
  void Pull(int16_t* out, int count);
  // Audio thread, or program thread before the device starts: sets the
  // stream clock (the time of the next sample pulled), e.g. to machine-now
  // minus the latency; writes stamped before it apply at once.
  void SetClock(int64_t t_ns);
  // Audio thread, before each Pull: the machine time the next sample should
  // play at by the host's clock. The first call sets the clock; after that
  // the device's clock and the host's drift apart slowly and the stream
  // follows by trimming its ratio, by at most kMaxTrim, so the music never
  // jumps. Only a gross gap (the device stalled, the machine slept) puts
  // the clock back.
  void Steer(int64_t due_ns);
  // The trim's bound and how fast it closes a gap: a drift of d is taken
  // out at d / kSteerSeconds a second.
  static constexpr double kMaxTrim = 0.002;
  static constexpr double kSteerSeconds = 2.0;
  static constexpr int64_t kResetGapNs = 250'000'000;
  // The time of the next sample Pull will produce.
  int64_t clock_ns() const { return clock_ns_.load(std::memory_order_acquire); }
  // Writes lost because the ring was full.
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    int64_t t_ns;
    uint8_t reg;
    uint8_t value;
    bool beep;  // the speaker's beep, not a register write
  };
  void Queue(const Entry& e);

  Renderer renderer_;
  std::unique_ptr<Entry[]> queue_;
  std::atomic<uint64_t> head_{0};  // next entry the producer fills
  std::atomic<uint64_t> tail_{0};  // next entry the consumer takes
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int64_t> clock_ns_{0};
  // Audio thread only: the drift, averaged over about half a second.
  bool steered_ = false;
  double drift_ns_ = 0;
  int64_t steered_at_ = 0;  // samples_out() at the last Steer
};

}  // namespace pc::synth
