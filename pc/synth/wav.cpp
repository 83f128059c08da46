#include "pc/synth/wav.h"

#include <algorithm>
#include <cerrno>

#include "pc/synth/volume.h"

namespace pc::synth {

namespace {

// RIFF header of a PCM WAV file: "RIFF" size "WAVE", a 16-byte "fmt " chunk,
// then the "data" chunk. All numbers little-endian.
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

constexpr size_t kHeaderBytes = 44;

void BuildHeader(uint8_t* h, int rate_hz, uint32_t data_bytes) {
  const uint8_t riff[4] = {'R', 'I', 'F', 'F'};
  const uint8_t wave_fmt[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  const uint8_t data[4] = {'d', 'a', 't', 'a'};
  for (int i = 0; i < 4; ++i) h[i] = riff[i];
  PutU32(h + 4, 36 + data_bytes);
  for (int i = 0; i < 8; ++i) h[8 + i] = wave_fmt[i];
  PutU32(h + 16, 16);                                   // fmt chunk size
  PutU16(h + 20, 1);                                    // PCM
  PutU16(h + 22, 1);                                    // mono
  PutU32(h + 24, static_cast<uint32_t>(rate_hz));
  PutU32(h + 28, static_cast<uint32_t>(rate_hz) * 2);  // bytes per second
  PutU16(h + 32, 2);                                    // bytes per frame
  PutU16(h + 34, 16);                                   // bits per sample
  for (int i = 0; i < 4; ++i) h[36 + i] = data[i];
  PutU32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) Close();
}

void WavWriter::Failed() {
  if (!error_) error_ = errno ? errno : EIO;
  ok_ = false;
}

bool WavWriter::Open(const std::string& path, int rate_hz) {
  if (file_) Close();
  error_ = 0;
  ok_ = false;
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    Failed();
    return false;
  }
  samples_ = 0;
  uint8_t header[kHeaderBytes];
  BuildHeader(header, rate_hz, 0);
  ok_ = true;
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) Failed();
  rate_ = rate_hz;
  return ok_;
}

void WavWriter::Append(const int16_t* s, size_t n) {
  if (!file_) return;
  uint8_t buf[4096];
  while (n > 0) {
    size_t k = n < sizeof(buf) / 2 ? n : sizeof(buf) / 2;
    for (size_t i = 0; i < k; ++i) PutU16(buf + 2 * i, static_cast<uint16_t>(s[i]));
    if (std::fwrite(buf, 2, k, file_) != k) Failed();
    s += k;
    n -= k;
    samples_ += k;
  }
}

bool WavWriter::Close() {
  if (!file_) return false;
  // A RIFF size field holds 32 bits; longer files keep the largest value.
  uint64_t bytes = samples_ * 2;
  uint32_t data_bytes = bytes > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(bytes);
  uint8_t header[kHeaderBytes];
  BuildHeader(header, rate_, data_bytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
    Failed();
  }
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  return ok_;
}

namespace {
constexpr int64_t kFlushNs = 1'000'000'000;
}  // namespace

WavRecorder::WavRecorder(int rate_hz, int volume_percent)
    : renderer_(rate_hz), rate_hz_(rate_hz), volume_percent_(volume_percent) {}

bool WavRecorder::Open(const std::string& path) {
  renderer_.Reset(0);
  flushed_ns_ = 0;
  open_ = wav_.Open(path, rate_hz_);
  return open_;
}

void WavRecorder::Write(int64_t t_ns, uint8_t reg, uint8_t value) {
  if (!open_) return;
  if (t_ns - flushed_ns_ > kFlushNs) Flush(t_ns);
  renderer_.Write(t_ns, reg, value);
}

void WavRecorder::Beep(int64_t t_ns) {
  if (!open_) return;
  if (t_ns - flushed_ns_ > kFlushNs) Flush(t_ns);
  renderer_.Beep(t_ns);
}

void WavRecorder::Flush(int64_t t_ns) {
  while (flushed_ns_ < t_ns) {
    int64_t until = std::min(t_ns, flushed_ns_ + kFlushNs);
    buffer_.clear();
    renderer_.RenderUntil(until, buffer_);
    ApplyVolume(buffer_.data(), buffer_.size(), volume_percent_);
    wav_.Append(buffer_.data(), buffer_.size());
    flushed_ns_ = until;
  }
}

bool WavRecorder::Close(int64_t t_ns) {
  if (!open_) return false;
  Flush(t_ns);
  open_ = false;
  return wav_.Close();
}

}  // namespace pc::synth
