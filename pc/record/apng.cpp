// Captures as animated PNG: 8-bit RGB, no sound. A picture that stays for
// several frames is one PNG frame with a longer delay, and a frame after
// the first holds only the rectangle that changed, drawn over the one
// before (dispose none, blend source).
//
//   IHDR  acTL (frames, plays 0 = forever)  fcTL IDAT  fcTL fdAT ...  IEND
//   fcTL  sequence, width, height, x, y, delay num/den (u16), dispose, blend
//
// Delays are counted in milliseconds from the start, each rounded on the
// whole so that the error never adds up over a long capture.
#include <cstdio>
#include <cstring>

#include "pc/record/png.h"
#include "pc/record/recorder.h"

namespace pc::record {
namespace {

using png::Put32;

void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

// Start of frame k in milliseconds, rounded.
int64_t FrameMs(int64_t k) {
  return (k * kFrameRateDen * 1000 + kFrameRateNum / 2) / kFrameRateNum;
}

class ApngEncoder : public Encoder {
 public:
  explicit ApngEncoder(std::FILE* f) : file_(f), shown_(kWidth * kHeight * 3, 0) {}
  ~ApngEncoder() override {
    if (file_) std::fclose(file_);
  }

  bool Start() {
    Write(png::Start(kWidth, kHeight));
    actl_at_ = std::ftell(file_);
    Chunk("acTL", ActlData());
    return ok_;
  }

  bool AddFrame(const uint8_t* rgb, bool repeat) override {
    if (!repeat && frames_ > 0 && std::memcmp(rgb, pending_.data(), pending_.size()) == 0) {
      repeat = true;
    }
    if (repeat && frames_ > 0) {
      ++frames_;
      return ok_;
    }
    if (frames_ > 0) Flush();
    pending_.assign(rgb, rgb + kWidth * kHeight * 3);
    pending_start_ = frames_;
    ++frames_;
    return ok_;
  }

  bool Finish() override {
    if (frames_ > 0) Flush();
    Chunk("IEND", {});
    // The frame count is known only now.
    if (std::fseek(file_, actl_at_, SEEK_SET) != 0) ok_ = false;
    Chunk("acTL", ActlData());
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    return ok_;
  }

 private:
  std::vector<uint8_t> ActlData() const {
    std::vector<uint8_t> d;
    Put32(d, static_cast<uint32_t>(png_frames_ ? png_frames_ : 1));
    Put32(d, 0);
    return d;
  }

  void Write(const std::vector<uint8_t>& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
  }
  void Chunk(const char* type, const std::vector<uint8_t>& data) { Write(png::Chunk(type, data)); }

  // Writes the pending picture, shown from frame pending_start_ until
  // frame frames_.
  void Flush() {
    // The rectangle that differs from what is shown (all of the first).
    int x0 = 0, y0 = 0, x1 = kWidth - 1, y1 = kHeight - 1;
    if (png_frames_ > 0) {
      x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
      for (int y = 0; y < kHeight; ++y) {
        const uint8_t* a = &pending_[y * kWidth * 3];
        const uint8_t* b = &shown_[y * kWidth * 3];
        if (std::memcmp(a, b, kWidth * 3) == 0) continue;
        y0 = std::min(y0, y);
        y1 = y;
        for (int x = 0; x < kWidth; ++x) {
          if (std::memcmp(a + x * 3, b + x * 3, 3) != 0) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
          }
        }
      }
      if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // the same picture: one dot again
    }
    int64_t start_ms = FrameMs(pending_start_);
    const int64_t end_ms = FrameMs(frames_);
    bool first_part = true;
    // A delay longer than 65.535 s goes on in one-dot frames.
    do {
      int64_t delay = std::min<int64_t>(end_ms - start_ms, 65535);
      if (!first_part) x0 = y0 = x1 = y1 = 0;
      WriteFrame(x0, y0, x1 - x0 + 1, y1 - y0 + 1, static_cast<uint16_t>(delay));
      start_ms += delay;
      first_part = false;
    } while (start_ms < end_ms);
    shown_.swap(pending_);
  }

  void WriteFrame(int x, int y, int w, int h, uint16_t delay_ms) {
    std::vector<uint8_t> fctl;
    Put32(fctl, sequence_++);
    Put32(fctl, static_cast<uint32_t>(w));
    Put32(fctl, static_cast<uint32_t>(h));
    Put32(fctl, static_cast<uint32_t>(x));
    Put32(fctl, static_cast<uint32_t>(y));
    Put16(fctl, delay_ms);
    Put16(fctl, 1000);
    fctl.push_back(0);  // dispose: none
    fctl.push_back(0);  // blend: source
    Chunk("fcTL", fctl);
    std::vector<uint8_t> data;
    if (png_frames_ > 0) Put32(data, sequence_++);
    png::AppendImage(data, &pending_[(y * kWidth + x) * 3], kWidth * 3, w, h, 5);
    Chunk(png_frames_ > 0 ? "fdAT" : "IDAT", data);
    ++png_frames_;
  }

  std::FILE* file_;
  bool ok_ = true;
  long actl_at_ = 0;
  int64_t frames_ = 0;         // machine frames taken
  int64_t pending_start_ = 0;  // the machine frame the pending picture starts at
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> shown_;  // the picture after the frames written
  uint32_t sequence_ = 0;
  uint32_t png_frames_ = 0;
};

}  // namespace

std::unique_ptr<Encoder> OpenApng(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "KRLPC_RECORD: cannot create " + path;
    return nullptr;
  }
  auto encoder = std::make_unique<ApngEncoder>(f);
  if (!encoder->Start()) {
    error = "KRLPC_RECORD: cannot write " + path;
    return nullptr;
  }
  return encoder;
}

}  // namespace pc::record
