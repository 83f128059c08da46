// Capture cost: milliseconds of wall and processor time (every thread,
// the encoders' own included) per captured frame, and how many times
// faster than the beam's 70.09 frames a second that is, for each kind of
// file and three pictures: a still text screen (every frame repeats), a text
// screen with a line changing every frame, and mode 13h with a new picture
// every frame (a moving pattern, as in a fade or a spinning tile).
//
//   bench_record [SECONDS]      default 10 seconds of frames per figure
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "pc/record/recorder.h"

namespace {

double Seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

enum class Picture { kStillText, kTypingText, kMovingGraphics };

void Draw(pc::Frame& f, Picture p, int k) {
  if (p == Picture::kMovingGraphics) {
    f.width = 320, f.height = 200;
    f.rgb.resize(320 * 200 * 3);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint8_t* o = &f.rgb[(y * 320 + x) * 3];
        o[0] = static_cast<uint8_t>((x + k) ^ y);
        o[1] = static_cast<uint8_t>(y * 2 + k);
        o[2] = static_cast<uint8_t>(x - k);
      }
    }
    return;
  }
  f.width = 720, f.height = 400;
  if (k == 0) {
    f.rgb.assign(720 * 400 * 3, 0);
    // Cells of text: a glyph-like pattern in grey on blue.
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 720; ++x) {
        bool dot = ((x / 9 + y / 16) % 3) && ((x % 9) * (y % 16)) % 5 == 1;
        uint8_t* o = &f.rgb[(y * 720 + x) * 3];
        o[0] = o[1] = dot ? 170 : 0;
        o[2] = dot ? 170 : 170;
      }
    }
  }
  if (p == Picture::kTypingText) {
    // One more character on the bottom line.
    int col = k % 80;
    for (int y = 384; y < 400; ++y) {
      for (int x = col * 9; x < col * 9 + 8; ++x) f.rgb[(y * 720 + x) * 3] = (k / 80) % 2 ? 255 : 0;
    }
  }
}

void Figure(const std::string& ext, Picture p, const char* name, int frames) {
  std::string path = "/tmp/krl-bench-record-" + std::to_string(getpid()) + "." + ext;
  std::string error;
  std::unique_ptr<pc::record::Recorder> r = pc::record::Recorder::Open(path, 100, error);
  if (!r) {
    std::printf("%-5s %-22s %s\n", ext.c_str(), name, error.c_str());
    return;
  }
  pc::Frame f;
  double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int k = 0; k < frames; ++k) {
    if (k == 0 || p != Picture::kStillText) {
      Draw(f, p, k);
      r->Picture(k, f);
    }
    r->Until(k);
  }
  r->Close(frames - 1, error);
  wall = Seconds(CLOCK_MONOTONIC) - wall;
  cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  long bytes = 0;
  if (file) {
    std::fseek(file, 0, SEEK_END);
    bytes = std::ftell(file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  double video_s = frames * double(pc::record::kFrameRateDen) / pc::record::kFrameRateNum;
  std::printf("%-5s %-22s %7.2f ms wall %7.2f ms cpu a frame  %6.1fx real time  %7.0f kB/s\n",
              ext.c_str(), name, wall * 1e3 / frames, cpu * 1e3 / frames, video_s / wall,
              bytes / 1e3 / video_s);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  int frames = static_cast<int>(seconds * pc::record::kFrameRateNum / pc::record::kFrameRateDen);
  std::printf("%d frames a figure (%.1f s of machine time)\n", frames, seconds);
  for (const char* ext : {"mp4", "webm", "png"}) {
    Figure(ext, Picture::kStillText, "still text", frames);
    Figure(ext, Picture::kTypingText, "text, a line typing", frames);
    Figure(ext, Picture::kMovingGraphics, "mode 13h, all moving", frames);
  }
  return 0;
}
