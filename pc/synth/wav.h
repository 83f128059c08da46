// A small writer of 16-bit PCM mono WAV files; the header's sizes are fixed
// up on Close. And the card's output recorded into one in machine time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/synth/stream.h"

namespace pc::synth {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates (or truncates) `path`; false if it cannot be written.
  bool Open(const std::string& path, int rate_hz);
  void Append(const int16_t* s, size_t n);
  // Writes the sizes into the header and closes; false if any write failed.
  bool Close();
  // The system's error number of the first failure (open, write, close), 0
  // if none.
  int error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t samples_ = 0;
  int rate_ = 0;
  bool ok_ = false;
  int error_ = 0;
  void Failed();
};

// Register writes stamped with machine time (nanoseconds from 0) in, the
// card's output at `rate_hz` and the volume (KRLPC_VOLUME, percent) into a
// WAV file. The samples before a write go out before it, a second at a
// time, so memory stays the same however long the gaps between writes are.
class WavRecorder {
 public:
  WavRecorder(int rate_hz, int volume_percent);
  // False if the file cannot be created (the reason in error()).
  bool Open(const std::string& path);
  void Write(int64_t t_ns, uint8_t reg, uint8_t value);
  // The PC speaker's beep from t_ns.
  void Beep(int64_t t_ns);
  // Renders up to t_ns and closes; false if any write failed.
  bool Close(int64_t t_ns);
  bool is_open() const { return open_; }
  int error() const { return wav_.error(); }

 private:
  void Flush(int64_t t_ns);

  Renderer renderer_;
  WavWriter wav_;
  int rate_hz_;
  int volume_percent_;
  std::vector<int16_t> buffer_;
  int64_t flushed_ns_ = 0;
  bool open_ = false;
};

}  // namespace pc::synth
