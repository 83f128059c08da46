#include "pc/synth/stream.h"

#include <algorithm>
#include <cmath>

namespace pc::synth {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int kChunk = 4096;

// Samples at `rate_hz` that play before `elapsed_ns` after the start: the
// ceiling of elapsed * rate / 1e9.
int64_t SamplesBefore(int64_t elapsed_ns, int rate_hz) {
  if (elapsed_ns <= 0) return 0;
  __int128 scaled = static_cast<__int128>(elapsed_ns) * rate_hz;
  return static_cast<int64_t>((scaled + kNsPerSecond - 1) / kNsPerSecond);
}

}  // namespace

Renderer::Renderer(int out_rate_hz)
    : rate_hz_(out_rate_hz), resampler_(kChipRateHz, out_rate_hz), speaker_(out_rate_hz) {
  scratch_.resize(kChunk);
  dc_scratch_.resize(kChunk);
}

void Renderer::Reset(int64_t start_ns) {
  chip_.Reset();
  resampler_.Reset();
  speaker_.Reset();
  start_ns_ = start_ns;
  now_ns_ = start_ns;
  chip_pos_ = 0;
  out_pos_ = 0;
  dc_x_ = dc_y_ = 0;
  trimmed_ = false;
}

int64_t Renderer::ChipSampleAt(int64_t t_ns) const {
  if (!trimmed_) return SamplesBefore(t_ns - start_ns_, kChipRateHz);
  double k = anchor_pos_ + (static_cast<double>(t_ns) - anchor_ns_) / ns_per_chip_;
  return std::max<int64_t>(0, static_cast<int64_t>(std::ceil(k - 1e-9)));
}

int64_t Renderer::ClockNs() const {
  if (!trimmed_) return start_ns_ + resampler_.ElapsedNs();
  return std::llround(ChipTimeNs(resampler_.position()));
}

void Renderer::SetTrim(double factor) {
  // Anchored at the next output's position, so its time stays as it is.
  double p = resampler_.position();
  double at = trimmed_ ? ChipTimeNs(p) : static_cast<double>(start_ns_) + p * 1e9 / kChipRateHz;
  if (!trimmed_ && factor == 1.0) return;
  trimmed_ = true;
  anchor_pos_ = p;
  anchor_ns_ = at;
  ns_per_chip_ = 1e9 / kChipRateHz * factor;
}

// The card's output is AC-coupled: the capacitor after the DAC takes out
// the offset that the half-wave waveforms leave, a first-order high-pass
// of a few hertz.
void Renderer::BlockDc(int16_t* s, int n) {
  constexpr float kPole = 0.9995f;  // about 4 Hz at 49716 Hz
  // The filter's chain of products and sums first, on its own, then the
  // rounding of all its outputs, which does not wait on the chain.
  float x0 = dc_x_, y = dc_y_;
  float* out = dc_scratch_.data();
  for (int i = 0; i < n; ++i) {
    float x = s[i];
    y = x - x0 + kPole * y;
    x0 = x;
    out[i] = y;
  }
  dc_x_ = x0;
  dc_y_ = y;
  for (int i = 0; i < n; ++i) {
    // Rounded half away from zero, without a library call: the fraction
    // left by the truncation is exact in a float. (The filter's output
    // stays within twice the 16-bit range.)
    int r = static_cast<int>(out[i]);
    float rest = out[i] - static_cast<float>(r);
    r += (rest >= 0.5f) - (rest <= -0.5f);
    s[i] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
  }
}

void Renderer::GenerateChip(int64_t count) {
  while (count > 0) {
    int n = static_cast<int>(std::min<int64_t>(count, kChunk));
    chip_.Generate(scratch_.data(), n);
    BlockDc(scratch_.data(), n);
    resampler_.Push(scratch_.data(), n);
    chip_pos_ += n;
    count -= n;
  }
}

void Renderer::Write(int64_t t_ns, uint8_t reg, uint8_t v) {
  int64_t target = ChipSampleAt(t_ns);
  if (target > chip_pos_) GenerateChip(target - chip_pos_);
  chip_.Write(reg, v);
  now_ns_ = std::max(now_ns_, t_ns);
}

void Renderer::RenderSamples(int16_t* out, int count) {
  while (count > 0) {
    int n = std::min(count, kChunk);
    GenerateChip(resampler_.InputNeeded(n));
    resampler_.Pull(out, n);
    speaker_.Mix(out, n, out_pos_);
    out_pos_ += n;
    out += n;
    count -= n;
  }
}

void Renderer::Beep(int64_t t_ns) {
  // The first output sample at or after t_ns.
  int64_t ahead = t_ns - ClockNs();
  int64_t index = out_pos_;
  if (ahead > 0) index += SamplesBefore(ahead, rate_hz_);
  speaker_.Start(index);
  now_ns_ = std::max(now_ns_, t_ns);
}

void Renderer::RenderUntil(int64_t t_ns, std::vector<int16_t>& out) {
  int64_t target = SamplesBefore(t_ns - start_ns_, rate_hz_);
  if (target > out_pos_) {
    size_t old = out.size();
    out.resize(old + static_cast<size_t>(target - out_pos_));
    RenderSamples(out.data() + old, static_cast<int>(target - out_pos_));
  }
  now_ns_ = std::max(now_ns_, t_ns);
}

int64_t Renderer::OutputTimeNs(int64_t index) const {
  __int128 scaled = static_cast<__int128>(index) * kNsPerSecond;
  return start_ns_ + static_cast<int64_t>((scaled + rate_hz_ - 1) / rate_hz_);
}

void Renderer::SetClock(int64_t t_ns) {
  // Shift the origin; chip and output positions keep their relation.
  int64_t shift = t_ns - ClockNs();
  start_ns_ += shift;
  anchor_ns_ += static_cast<double>(shift);
  now_ns_ = t_ns;
}

int64_t Renderer::WritesDueBeforeNs(int count) const {
  // The outputs take chip samples up to (not including) `end`; a write
  // stamped t lands on chip sample ceil((t - start) * rate / 1e9), which is
  // before `end` for every t up to start + (end - 1) / rate.
  int64_t end = chip_pos_ + resampler_.InputNeeded(count);
  if (end <= 0) return start_ns_;
  if (trimmed_) return static_cast<int64_t>(std::floor(ChipTimeNs(static_cast<double>(end - 1)))) + 1;
  __int128 scaled = static_cast<__int128>(end - 1) * kNsPerSecond;
  return start_ns_ + static_cast<int64_t>(scaled / kChipRateHz) + 1;
}

Stream::Stream(int out_rate_hz)
    : renderer_(out_rate_hz), queue_(std::make_unique<Entry[]>(kQueueEntries)) {
  renderer_.Reset(0);
}

void Stream::Push(int64_t t_ns, uint8_t reg, uint8_t v) { Queue(Entry{t_ns, reg, v, false}); }

void Stream::PushBeep(int64_t t_ns) { Queue(Entry{t_ns, 0, 0, true}); }

void Stream::Queue(const Entry& e) {
  uint64_t head = head_.load(std::memory_order_relaxed);
  uint64_t tail = tail_.load(std::memory_order_acquire);
  if (head - tail >= kQueueEntries) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  queue_[head & (kQueueEntries - 1)] = e;
  head_.store(head + 1, std::memory_order_release);
}

void Stream::Pull(int16_t* out, int count) {
  while (count > 0) {
    int n = std::min(count, 1024);
    // The writes that fall on the chip samples of this block.
    int64_t end_ns = renderer_.WritesDueBeforeNs(n);
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    uint64_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
      const Entry& e = queue_[tail & (kQueueEntries - 1)];
      if (e.t_ns >= end_ns) break;
      if (e.beep) {
        renderer_.Beep(e.t_ns);
      } else {
        renderer_.Write(e.t_ns, e.reg, e.value);
      }
      ++tail;
    }
    tail_.store(tail, std::memory_order_release);
    renderer_.RenderSamples(out, n);
    out += n;
    count -= n;
  }
  clock_ns_.store(renderer_.ClockNs(), std::memory_order_release);
}

void Stream::SetClock(int64_t t_ns) {
  renderer_.SetClock(t_ns);
  clock_ns_.store(t_ns, std::memory_order_release);
}

void Stream::Steer(int64_t due_ns) {
  int64_t drift = renderer_.ClockNs() - due_ns;
  int64_t pulled = renderer_.samples_out() - steered_at_;
  steered_at_ = renderer_.samples_out();
  if (!steered_ || drift > kResetGapNs || drift < -kResetGapNs) {
    SetClock(due_ns);
    renderer_.SetTrim(1.0);
    steered_ = true;
    drift_ns_ = 0;
    return;
  }
  // The host measures `due` when the device asks, a millisecond or two late
  // or early each time: the average over half a second is the drift.
  constexpr double kAverageSeconds = 0.5;
  double share = std::min(1.0, static_cast<double>(pulled) / rate_hz() / kAverageSeconds);
  drift_ns_ += share * (static_cast<double>(drift) - drift_ns_);
  // Ahead (positive drift): the stream plays later machine time than it
  // should, so each sample stands for a little less of it.
  double trim = std::clamp(-drift_ns_ / (kSteerSeconds * 1e9), -kMaxTrim, kMaxTrim);
  renderer_.SetTrim(1.0 + trim);
}

}  // namespace pc::synth
