// Captures (KRLPC_RECORD): every frame the beam scans out, with the sound
// card's output, written as a video in machine time.
//
// The VGA shows 70.09 frames a second in both modes: 449 lines of 800 dots
// at 25.175 MHz, a line rate of 31468.75 Hz, so a frame lasts exactly
// 1796 / 125875 s. A capture keeps that rate as it is: frame k of the
// machine is video frame k, shown from k * 1796 / 125875 s. Text mode is
// captured at 720 x 400; mode 13h, 640 dots wide on the monitor, is its
// 320 x 200 doubled (nearest neighbour) in the middle of the same 720 x 400
// picture, black at the sides.
//
// By the file's extension: .mp4 (H.264 and AAC), .mkv (the same in
// Matroska), .webm (VP9 and Opus) when built with FFmpeg's libraries;
// .png or .apng, an animated PNG without sound, always.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/synth/sink.h"
#include "pc/video/render.h"

namespace pc::synth {
class Renderer;
}

namespace pc::record {

inline constexpr int kWidth = 720, kHeight = 400;
// Frames a second as a fraction: 31468.75 Hz / 449 lines.
inline constexpr int kFrameRateNum = 125875, kFrameRateDen = 1796;
inline constexpr int kAudioRateHz = 48000;

// Machine time (ns since start) at which frame k starts.
inline int64_t FrameStartNs(int64_t k) {
  return k * kFrameRateDen * 1'000'000'000LL / kFrameRateNum;
}

// Writes pictures, one a frame, and the sound that goes with them.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual bool WantsAudio() const { return false; }
  // The next frame: 720 x 400 RGB, or the previous picture again.
  virtual bool AddFrame(const uint8_t* rgb, bool repeat) = 0;
  // Mono samples at kAudioRateHz following the previous ones.
  virtual bool AddAudio(const int16_t* samples, size_t count) { return true; }
  // Flushes and closes the file.
  virtual bool Finish() = 0;
};

// False with a message for a file name whose kind this build cannot write.
bool CheckPath(const std::string& path, std::string& error);

// Takes the machine's frames and card writes and hands them to an encoder in
// order: a frame is written once the next one has begun, with the sound up
// to its end.
class Recorder : public opl::Sink {
 public:
  // Null with a message when the file cannot be written. The sound at
  // `volume_percent` (KRLPC_VOLUME).
  static std::unique_ptr<Recorder> Open(const std::string& path, int volume_percent,
                                        std::string& error);
  Recorder(std::unique_ptr<Encoder> encoder, std::string path, int volume_percent = 100);
  ~Recorder() override;

  void Write(int64_t t_ns, uint8_t reg, uint8_t value) override;
  void Beep(int64_t t_ns) override;
  // From frame `frame` on the display looks like `f`.
  void Picture(int64_t frame, const Frame& f);
  // Frames before `frame` are final: writes them.
  void Until(int64_t frame);
  // Writes the frames up to and including `last_frame` and closes the file.
  // False with a message when anything could not be written.
  bool Close(int64_t last_frame, std::string& error);

 private:
  void WriteFrame(bool repeat);

  std::unique_ptr<Encoder> encoder_;
  std::string path_;
  int volume_percent_;
  std::unique_ptr<synth::Renderer> renderer_;
  std::vector<int16_t> samples_;
  std::vector<uint8_t> picture_;  // 720 x 400 RGB of the frames to come
  bool picture_new_ = true;       // not yet written
  int64_t next_frame_ = 0;        // the next frame to write
  bool ok_ = true;
  bool closed_ = false;
};

// The machine's frame as the capture shows it: 720 x 400 RGB.
void CapturePicture(const Frame& f, std::vector<uint8_t>& rgb);

// Encoders.
std::unique_ptr<Encoder> OpenApng(const std::string& path, std::string& error);
std::unique_ptr<Encoder> OpenFfmpeg(const std::string& path, std::string& error);

}  // namespace pc::record
