#include "pc/synth/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <numbers>
#include <numeric>

namespace pc::synth {

struct Resampler::Table {
  int in_rate, out_rate, phases, taps;
  // phases rows of taps, oldest input first, in the order successive
  // outputs use them, so that a run of outputs reads the table straight
  // through.
  // (Each row starts on a cache line: `coef` points into `storage` at the
  // first 64-byte boundary.)
  std::vector<float> storage;
  const float* coef = nullptr;
  std::vector<uint32_t> row;  // where the row of each phase starts in coef
};

namespace {

// The finest grid of phases kept; a table of 4096 rows of 96 taps is 1.5 MB.
constexpr int kMaxPhases = 4096;
constexpr double kStopBandDb = 90.0;

// Eight floats: two vector registers of four, or one where the processor
// has them (GCC and Clang vector extension).
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
// The same at any float's address.
typedef float Float8Unaligned __attribute__((vector_size(32), aligned(4)));

#define LOAD8(p) (*reinterpret_cast<const Float8Unaligned*>(p))

// On x86-64 the filter loop is built twice, for the baseline processor and
// for one with 256-bit vectors, and the program takes the one its processor
// runs. Both add the same products in the same order (no fused
// multiply-add, which rounds differently), so they give the same samples.
#if defined(__x86_64__) && defined(__ELF__)
#define KRL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KRL_VECTOR_CLONES
#endif

typedef float Float16 __attribute__((vector_size(64)));
typedef float Float16Unaligned __attribute__((vector_size(64), aligned(4)));

// One output's dot product, sixteen taps a step. In eight-lane vectors:
// four sums of four lanes that do not wait for each other, the low and high
// halves of two eight-lane sums. kWide: in one sixteen-lane vector, where
// lane j is lane j of those two side by side, added in the same order, so
// both give the same samples (the wide one only built into a function for a
// processor with 512-bit vectors).
template <bool kWide>
__attribute__((always_inline)) inline float Dot(const float* x, const float* c, int taps) {
  Float4 half[4];
  if constexpr (kWide) {
    Float16 ac = {};
    for (int k = 0; k < taps; k += 16) {
      ac += *reinterpret_cast<const Float16Unaligned*>(x + k) *
            *reinterpret_cast<const Float16Unaligned*>(c + k);
    }
    std::memcpy(half, &ac, sizeof(half));
  } else {
    Float8 ac[2] = {};
    for (int k = 0; k < taps; k += 16) {
      ac[0] += LOAD8(x + k) * LOAD8(c + k);
      ac[1] += LOAD8(x + k + 8) * LOAD8(c + k + 8);
    }
    std::memcpy(half, ac, sizeof(half));
  }
  Float4 acc = (half[0] + half[1]) + (half[2] + half[3]);
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// `count` outputs into out: output i is the dot product of the rows at
// phases q, q + step ... with the input ending at `newest` (in[newest] is
// the newest sample a row weighs). pos, pos_frac, q and newest move on as
// the outputs do.
// The filter loop for a length known when it is built (kTaps > 0, the
// loop over the taps unrolled) or not (kTaps = 0, `taps` it is).
template <int kTaps, bool kWide = false>
__attribute__((always_inline)) inline void FilterLoop(
    int16_t* out, int count, const float* in, int taps, const float* coef, const uint32_t* row,
    int phases, uint64_t step, int64_t& pos, uint32_t& pos_frac, int& q, int64_t& newest) {
  if constexpr (kTaps > 0) taps = kTaps;
  const uint32_t step_frac = static_cast<uint32_t>(step);
  const int64_t step_whole = static_cast<int64_t>(step >> 32);
  // (The position in registers for the loop.)
  int64_t p = pos, n = newest;
  uint32_t p_frac = pos_frac;
  int qq = q;
  for (int i = 0; i < count; ++i) {
    float y = Dot<kWide>(in + (n - (taps - 1)), coef + row[qq], taps);
    // Clamped and rounded half away from zero, without branches on the
    // sign, which the music makes as good as random.
    y = std::min(std::max(y, -32768.0f), 32767.0f);
    out[i] = static_cast<int16_t>(y + std::copysign(0.5f, y));
    uint32_t before = p_frac;
    p_frac += step_frac;
    int64_t advance = step_whole + (p_frac < before);
    p += advance;
    qq += static_cast<int>(advance);
    while (qq >= phases) {
      qq -= phases;
      ++n;
    }
  }
  pos = p;
  newest = n;
  pos_frac = p_frac;
  q = qq;
}

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define KRL_VECTOR_FILTER16 1
// The 96-tap loop with 512-bit vectors, where the processor has them.
__attribute__((target("avx512f"))) void FilterLoop16(
    int16_t* out, int count, const float* in, const float* coef, const uint32_t* row,
    int phases, uint64_t step, int64_t& pos, uint32_t& pos_frac, int& q, int64_t& newest) {
  FilterLoop<96, true>(out, count, in, 96, coef, row, phases, step, pos, pos_frac, q, newest);
}

bool Filter16Runs() {
  // (Asked while the program's statics are set up, which may be before the
  // runtime's own look at the processor.)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

bool filter16 = Filter16Runs();
#endif

KRL_VECTOR_CLONES
void Filter(int16_t* out, int count, const float* in, int taps, const float* coef,
            const uint32_t* row, int phases, uint64_t step, int64_t& pos, uint32_t& pos_frac,
            int& q, int64_t& newest) {
  // 96 taps: from the chip's rate to 48 and 44.1 kHz.
#ifdef KRL_VECTOR_FILTER16
  if (filter16 && taps == 96) {
    FilterLoop16(out, count, in, coef, row, phases, step, pos, pos_frac, q, newest);
    return;
  }
#endif
  if (taps == 96) {
    FilterLoop<96>(out, count, in, taps, coef, row, phases, step, pos, pos_frac, q, newest);
  } else {
    FilterLoop<0>(out, count, in, taps, coef, row, phases, step, pos, pos_frac, q, newest);
  }
}

#undef LOAD8

// Zeroth-order modified Bessel function of the first kind, for the window:
// the polynomial approximations of Abramowitz and Stegun (9.8.1, 9.8.2),
// good to 2e-7, far finer than the table's floats need.
double BesselI0(double x) {
  double ax = std::abs(x);
  if (ax < 3.75) {
    double y = (x / 3.75) * (x / 3.75);
    return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 +
                 y * (0.0360768 + y * 0.0045813)))));
  }
  double y = 3.75 / ax;
  return std::exp(ax) / std::sqrt(ax) *
         (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 +
          y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

// The filter passes up to this share of the lower rate and stops at half.
constexpr double kPassShare = 0.43;

// Kaiser's estimate of the length for the stop band, rounded up to whole
// vector steps.
int Taps(int in_rate, int out_rate) {
  double low_rate = std::min(in_rate, out_rate);
  double transition = 2.0 * std::numbers::pi * (0.5 - kPassShare) * low_rate / in_rate;
  int length = static_cast<int>(std::ceil((kStopBandDb - 8.0) / (2.285 * transition)));
  return (length + 15) / 16 * 16;
}

std::shared_ptr<const Resampler::Table> MakeTable(int in_rate, int out_rate, int phases,
                                                  int64_t step) {
  auto t = std::make_shared<Resampler::Table>();
  t->in_rate = in_rate;
  t->out_rate = out_rate;
  t->phases = phases;
  const double pi = std::numbers::pi;
  double low_rate = std::min(in_rate, out_rate);
  double pass_hz = kPassShare * low_rate;
  double stop_hz = 0.5 * low_rate;
  const int taps = Taps(in_rate, out_rate);
  t->taps = taps;
  // Kaiser's window shape for the stop band.
  double beta = 0.1102 * (kStopBandDb - 8.7);
  double cutoff = (pass_hz + stop_hz) / 2.0 / in_rate;  // cycles per input sample
  double half = taps / 2.0;
  double i0_beta = BesselI0(beta);
  t->storage.resize(static_cast<size_t>(phases) * taps + 15);
  float* coef = t->storage.data();
  coef += (64 - reinterpret_cast<uintptr_t>(coef) % 64) % 64 / sizeof(float);
  t->coef = coef;
  // Output n + 1 uses the phase `stride` after output n's (mod phases).
  int stride = static_cast<int>(step % phases);
  if (std::gcd(stride, phases) != 1) stride = 1;
  t->row.resize(static_cast<size_t>(phases));
  for (int j = 0, q = 0; j < phases; ++j, q = (q + stride) % phases) {
    t->row[static_cast<size_t>(q)] = static_cast<uint32_t>(j * taps);
  }
  std::vector<double> row(static_cast<size_t>(taps));
  // From one tap to the next the sinc's sine turns by 2 pi cutoff.
  const double turn_c = std::cos(2.0 * pi * cutoff), turn_s = std::sin(2.0 * pi * cutoff);
  for (int q = 0; q < phases; ++q) {
    // Row q: the output sits q / phases of a sample after the newest input;
    // tap k weighs input (newest - (taps - 1 - k)).
    double frac = static_cast<double>(q) / phases;
    double t0 = frac + (taps - 1) - half;  // tap 0's time from the filter centre
    double s = std::sin(2.0 * pi * cutoff * t0), c = std::cos(2.0 * pi * cutoff * t0);
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
      double tk = t0 - k;
      double x = 2.0 * cutoff * tk;
      double sinc = std::abs(x) < 1e-12 ? 1.0 : s / (pi * x);
      double r = tk / half;
      double window = std::abs(r) >= 1.0 ? 0.0 : BesselI0(beta * std::sqrt(1.0 - r * r)) / i0_beta;
      row[static_cast<size_t>(k)] = sinc * window;
      sum += row[static_cast<size_t>(k)];
      // sin(a - d) and cos(a - d) for the next tap.
      double ns = s * turn_c - c * turn_s;
      c = c * turn_c + s * turn_s;
      s = ns;
    }
    // Unity gain at DC for every phase.
    float* dst = coef + t->row[static_cast<size_t>(q)];
    for (int k = 0; k < taps; ++k) dst[k] = static_cast<float>(row[static_cast<size_t>(k)] / sum);
  }
  return t;
}

// Every stream and recorder of a run converts the same rates: one table each.
std::shared_ptr<const Resampler::Table> SharedTable(int in_rate, int out_rate, int phases,
                                                    int64_t step) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Resampler::Table>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& t : tables) {
    if (t->in_rate == in_rate && t->out_rate == out_rate && t->phases == phases) return t;
  }
  tables.push_back(MakeTable(in_rate, out_rate, phases, step));
  return tables.back();
}

}  // namespace

Resampler::Resampler(int in_rate_hz, int out_rate_hz)
    : in_rate_(in_rate_hz), out_rate_(out_rate_hz), identity_(in_rate_hz == out_rate_hz) {
  if (identity_) {
    step_ = uint64_t{1} << 32;
  } else {
    int g = std::gcd(in_rate_, out_rate_);
    phases_ = out_rate_ / g;
    if (phases_ > kMaxPhases) phases_ = kMaxPhases;
    // Input per output in 1/phases_ of a sample, 32 fractional bits: exact
    // when phases_ is the ratio's denominator.
    unsigned __int128 num = static_cast<unsigned __int128>(in_rate_) * phases_ << 32;
    step_ = static_cast<uint64_t>((num + out_rate_ / 2) / out_rate_);
    // The table itself is worked out at the first Pull (some milliseconds;
    // for a device, on its own thread rather than while the program starts).
    taps_ = Taps(in_rate_, out_rate_);
  }
  Reset();
}

Resampler::~Resampler() = default;

void Resampler::UseVectorUnits(bool use) {
#ifdef KRL_VECTOR_FILTER16
  filter16 = use && Filter16Runs();
#else
  (void)use;
#endif
}

void Resampler::Reset() {
  buf_.clear();
  pushed_ = 0;
  pos_ = 0;
  pos_frac_ = 0;
  if (identity_) {
    base_ = 0;
  } else {
    // Silence before the first input.
    buf_.assign(static_cast<size_t>(taps_ - 1), 0.0f);
    base_ = -(taps_ - 1);
  }
}

double Resampler::position() const {
  return (static_cast<double>(pos_) + pos_frac_ / 4294967296.0) / phases_;
}

int64_t Resampler::ElapsedNs() const {
  // (pos_ + pos_frac_ / 2^32) / (phases_ * in_rate_) seconds, rounded up.
  unsigned __int128 num = ((static_cast<unsigned __int128>(pos_) << 32) + pos_frac_) * 1000000000u;
  unsigned __int128 den = (static_cast<unsigned __int128>(phases_) * static_cast<unsigned>(in_rate_)) << 32;
  return static_cast<int64_t>((num + den - 1) / den);
}

int64_t Resampler::InputNeeded(int count) const {
  if (count <= 0) return 0;
  unsigned __int128 ahead = static_cast<unsigned __int128>(count - 1) * step_ + pos_frac_;
  int64_t last = (pos_ + static_cast<int64_t>(ahead >> 32)) / phases_;
  return std::max<int64_t>(0, last + 1 - pushed_);
}

void Resampler::Push(const int16_t* in, int count) {
  // (Converted as they are copied, without clearing the room first.)
  buf_.insert(buf_.end(), in, in + count);
  pushed_ += count;
}

void Resampler::Pull(int16_t* out, int count) {
  if (identity_) {
    const float* src = buf_.data() + (pos_ - base_);
    for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(src[i]);
    pos_ += count;
  } else {
    if (!table_) {
      table_ = SharedTable(in_rate_, out_rate_, phases_, static_cast<int64_t>(step_ >> 32));
    }
    int64_t newest = pos_ / phases_;
    int q = static_cast<int>(pos_ - newest * phases_);
    int64_t newest_in_buf = newest - base_;
    Filter(out, count, buf_.data(), taps_, table_->coef, table_->row.data(), phases_,
           step_, pos_, pos_frac_, q, newest_in_buf);
  }
  // Drop input no future output needs, in large steps.
  int64_t next = pos_ / phases_;
  int64_t keep_from = identity_ ? next : next - (taps_ - 1);
  int64_t drop = keep_from - base_;
  if (drop > 8192) {
    buf_.erase(buf_.begin(), buf_.begin() + drop);
    base_ += drop;
  }
}

}  // namespace pc::synth
