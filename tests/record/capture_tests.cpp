// Captures (KRLPC_RECORD) of the real programs run headless: the frames
// the beam scanned out, at its rate, with the sound of the same run's WAV
// and the picture of its last dump.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "pc/record/recorder.h"

#ifdef KRLPC_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

uint32_t Be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

struct PngChunk {
  std::string type, data;
};

std::vector<PngChunk> Chunks(const std::string& png) {
  std::vector<PngChunk> chunks;
  for (size_t p = 8; p + 12 <= png.size();) {
    uint32_t n = Be32(png, p);
    chunks.push_back({png.substr(p + 4, 4), png.substr(p + 8, n)});
    p += 12 + n;
  }
  return chunks;
}

// Rows of 8-bit RGB as the kit writes them (filter type 0 on every row).
std::vector<uint8_t> Inflate(const std::string& z, int w, int h) {
  std::vector<uint8_t> raw(static_cast<size_t>(h) * (w * 3 + 1));
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(z.data()), z.size()), Z_OK);
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(raw[y * (w * 3 + 1)], 0);
    auto row = raw.begin() + y * (w * 3 + 1) + 1;
    rgb.insert(rgb.end(), row, row + w * 3);
  }
  return rgb;
}

Image ReadPng(const fs::path& path) {
  Image img;
  std::string z;
  for (const PngChunk& c : Chunks(krltest::ReadFile(path))) {
    if (c.type == "IHDR") img.width = Be32(c.data, 0), img.height = Be32(c.data, 4);
    if (c.type == "IDAT") z += c.data;
  }
  img.rgb = Inflate(z, img.width, img.height);
  return img;
}

// An animated PNG played to its end: the picture shown at a time, the
// last picture, and the frames' delays in seconds.
struct Animation {
  Image at, last;
  uint32_t frames_declared = 0;
  int frames = 0;
  double seconds = 0;
};

Animation PlayApng(const fs::path& path, double at_seconds) {
  Animation a;
  uint32_t x = 0, y = 0, w = 0, h = 0;
  for (const PngChunk& c : Chunks(krltest::ReadFile(path))) {
    if (c.type == "IHDR") {
      a.last.width = Be32(c.data, 0);
      a.last.height = Be32(c.data, 4);
      a.last.rgb.assign(a.last.width * a.last.height * 3, 0);
    } else if (c.type == "acTL") {
      a.frames_declared = Be32(c.data, 0);
    } else if (c.type == "fcTL") {
      w = Be32(c.data, 4), h = Be32(c.data, 8), x = Be32(c.data, 12), y = Be32(c.data, 16);
      int num = (uint8_t(c.data[20]) << 8) | uint8_t(c.data[21]);
      int den = (uint8_t(c.data[22]) << 8) | uint8_t(c.data[23]);
      // The picture so far is the one shown until this frame starts.
      if (a.seconds > at_seconds && a.at.rgb.empty()) a.at = a.last;
      a.seconds += double(num) / den;
      EXPECT_EQ(c.data[24], 0);  // dispose none
      EXPECT_EQ(c.data[25], 0);  // blend source
      ++a.frames;
    } else if (c.type == "IDAT" || c.type == "fdAT") {
      std::vector<uint8_t> part = Inflate(c.type == "IDAT" ? c.data : c.data.substr(4), w, h);
      for (uint32_t r = 0; r < h; ++r) {
        std::memcpy(&a.last.rgb[((y + r) * a.last.width + x) * 3], &part[r * w * 3], w * 3);
      }
    }
  }
  if (a.at.rgb.empty()) a.at = a.last;
  return a;
}

// The machine's picture as a capture shows it: text mode as it is, mode
// 13h doubled in the middle of 720 x 400.
Image AsCaptured(const Image& dump) {
  if (dump.width == 720) return dump;
  Image out{720, 400, std::vector<uint8_t>(720 * 400 * 3, 0)};
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::memcpy(&out.rgb[(y * 720 + 40 + x) * 3], &dump.rgb[((y / 2) * 320 + x / 2) * 3], 3);
    }
  }
  return out;
}

double MeanDifference(const Image& a, const Image& b) {
  EXPECT_EQ(a.rgb.size(), b.rgb.size());
  if (a.rgb.size() != b.rgb.size()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / a.rgb.size();
}

struct Wav {
  int rate = 0;
  std::vector<float> samples;
  double seconds() const { return double(samples.size()) / rate; }
};

Wav ReadWav(const fs::path& path) {
  std::string d = krltest::ReadFile(path);
  Wav w;
  if (d.size() < 44) return w;
  w.rate = uint8_t(d[24]) | (uint8_t(d[25]) << 8) | (uint8_t(d[26]) << 16);
  for (size_t i = 44; i + 1 < d.size(); i += 2) {
    w.samples.push_back(int16_t(uint8_t(d[i]) | (uint8_t(d[i + 1]) << 8)) / 32768.0f);
  }
  return w;
}

// A program run headless for `seconds` of machine time (it ends at the time
// limit), with its WAV, its dumps and a capture into `capture`.
struct CapturedRun {
  krltest::TempDir dir;
  krltest::Result result;
  fs::path capture;

  CapturedRun(const std::string& program, const std::string& capture_name, double seconds,
      const std::string& keys = "", const std::string& volume = "100") {
    capture = dir / capture_name;
    fs::create_directory(dir / "dump");
    result = krltest::RunProgram(KRL_BIN_DIR "/" + program, {}, dir.path(),
                                 {{"KRLPC_RECORD", capture.string()},
                                  {"KRLPC_WAV", (dir / "run.wav").string()},
                                  {"KRLPC_DUMP", (dir / "dump").string()},
                                  {"KRLPC_KEYS", keys},
                                  {"KRLPC_START_TIME", "12:00:00"},
                                  {"KRLPC_VOLUME", volume},
                                  {"KRLPC_TIME_LIMIT", std::to_string(seconds)}});
  }
  Wav wav() const { return ReadWav(dir / "run.wav"); }
  Image dump(const std::string& name) const {
    return AsCaptured(ReadPng(dir / "dump" / (name + ".png")));
  }
  // The frames the beam scanned out from the start to the end of the run.
  int64_t expected_frames() const {
    return static_cast<int64_t>(wav().seconds() * pc::record::kFrameRateNum /
                                pc::record::kFrameRateDen) + 1;
  }
};

// The still logo of appgen's intro, in mode 13h, at one second.
constexpr double kStillSeconds = 1.0;
// A dated token well past the time limit keeps the script from running out,
// so the run ends at its limit.
const std::string kSnapStill = "wait:1000 snap:still wait:600000 snap:never";

// Text mode (the information screen fading in) and mode 13h (appgen's
// intro and role menu, a new picture most frames; the text screen at its
// end).
TEST(AnimatedPng, HoldsEveryFrameForItsTimeAndEndsOnTheLastPicture) {
  for (const char* program : {"krlinfo", "appgen"}) {
    SCOPED_TRACE(program);
    CapturedRun run(program, "capture.png", 4, kSnapStill);
    ASSERT_EQ(run.result.exit_code, 124) << run.result.err;
    Animation a = PlayApng(run.capture, kStillSeconds);
    EXPECT_EQ(a.last.width, 720);
    EXPECT_EQ(a.last.height, 400);
    EXPECT_EQ(a.frames_declared, static_cast<uint32_t>(a.frames));
    EXPECT_GT(a.frames, 3);
    // Delays in milliseconds, rounded from the start: the whole is the
    // run's length to the millisecond.
    double frames_seconds = double(run.expected_frames()) * pc::record::kFrameRateDen /
                            pc::record::kFrameRateNum;
    EXPECT_NEAR(a.seconds, frames_seconds, 0.0015);
    EXPECT_EQ(MeanDifference(a.at, run.dump("still")), 0);
    EXPECT_EQ(MeanDifference(a.last, run.dump("exit")), 0);
  }
}

// appgen sets mode 13h in its first frame, a third of the way down, and
// composes its intro picture under a black palette: the VGA showed the
// text screen above that line (blank but for the cursor at the top left)
// and black below. The picture first shows as the palette fades in.
TEST(AnimatedPng, TheFrameOfTheModeSetShowsTheOldModeThenBlack) {
  CapturedRun run("appgen", "capture.png", 0.5);
  ASSERT_EQ(run.result.exit_code, 124) << run.result.err;
  Animation first = PlayApng(run.capture, 0.0);
  ASSERT_EQ(first.at.rgb.size(), 720u * 400 * 3);
  size_t lit = 0, cursor = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      bool on = first.at.rgb[(y * 720 + x) * 3] != 0;
      bool in_cursor = x < 9 && y < 16;
      (in_cursor ? cursor : lit) += on;
    }
  }
  EXPECT_EQ(cursor, 18u);
  EXPECT_EQ(lit, 0u);
  // Later in the fade the picture is there.
  Animation later = PlayApng(run.capture, 0.45);
  size_t shown = 0;
  for (uint8_t v : later.at.rgb) shown += v != 0;
  EXPECT_GT(shown, 10000u);
}

TEST(Capture, RefusesWhatItCannotWriteBeforeTheProgramStarts) {
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"capture.avi", "KRLPC_RECORD"},
      {"capture", "KRLPC_RECORD"},
      {"no/such/folder/capture.png", "cannot create"},
#ifdef KRLPC_HAVE_FFMPEG
      {"no/such/folder/capture.mp4", "cannot create"},
#else
      {"capture.mp4", "animated PNG only"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    krltest::TempDir dir;
    krltest::Result r = krltest::RunProgram(KRL_BIN_DIR "/krlinfo", {}, dir.path(),
                                            {{"KRLPC_RECORD", (dir / c.path).string()}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A disk that is full: refused at the start when the file's head cannot be
// written, else the run goes on and says at its end that the capture is
// not whole.
TEST(Capture, SaysSoWhenTheFileCouldNotBeWritten) {
  struct Case {
    std::string name;
    int exit_code;
    std::string message;
  };
  std::vector<Case> cases = {{"capture.png", 124, "KRLPC_RECORD: could not write the capture"}};
#ifdef KRLPC_HAVE_FFMPEG
  cases.push_back({"capture.mp4", 2, "KRLPC_RECORD: cannot write"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    krltest::TempDir dir;
    fs::create_symlink("/dev/full", dir / c.name);
    krltest::Result r = krltest::RunProgram(
        KRL_BIN_DIR "/appgen", {}, dir.path(),
        {{"KRLPC_RECORD", (dir / c.name).string()}, {"KRLPC_TIME_LIMIT", "3"}});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Capture, ChangesNothingTheProgramDoes) {
  krltest::TempDir dir;
  std::string keys = "wait:2500 Right wait:300 Space wait:1000";
  std::map<std::string, std::string> env = {{"KRLPC_KEYS", keys},
                                            {"KRLPC_START_TIME", "12:00:00"},
                                            {"KRLPC_TIME_LIMIT", "5"}};
  std::string logs[2], cells[2];
  for (int i = 0; i < 2; ++i) {
    fs::path dump = dir / ("dump" + std::to_string(i));
    fs::create_directory(dump);
    env["KRLPC_DUMP"] = dump.string();
    env["KRLPC_OPL_LOG"] = (dir / ("opl" + std::to_string(i))).string();
    if (i == 1) env["KRLPC_RECORD"] = (dir / "capture.png").string();
    krltest::RunProgram(KRL_BIN_DIR "/appgen", {}, dir.path(), env);
    logs[i] = krltest::ReadFile(env["KRLPC_OPL_LOG"]);
    cells[i] = krltest::ReadFile(dump / "exit.cells");
  }
  EXPECT_GT(logs[0].size(), 1000u);
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(cells[0], cells[1]);
}

#ifdef KRLPC_HAVE_FFMPEG

double RmsDb(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return 10 * std::log10(sum / std::max<size_t>(s.size(), 1) + 1e-20);
}

// A video file decoded whole: its picture stream's facts, its last picture
// and its sound.
struct Video {
  int width = 0, height = 0;
  AVRational frame_rate{0, 1};
  int64_t frames = 0;
  Image at, last;  // frame number `at`, the last frame
  int audio_rate = 0;
  std::vector<float> audio;
};

Video Decode(const fs::path& path, int64_t at) {
  Video v;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return v;
  }
  avformat_find_stream_info(format, nullptr);
  int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_GE(vi, 0);
  EXPECT_GE(ai, 0);
  AVCodecContext* codecs[2] = {nullptr, nullptr};
  int index[2] = {vi, ai};
  for (int k = 0; k < 2; ++k) {
    if (index[k] < 0) continue;
    AVStream* s = format->streams[index[k]];
    codecs[k] = avcodec_alloc_context3(avcodec_find_decoder(s->codecpar->codec_id));
    avcodec_parameters_to_context(codecs[k], s->codecpar);
    avcodec_open2(codecs[k], nullptr, nullptr);
  }
  if (vi >= 0) {
    v.width = format->streams[vi]->codecpar->width;
    v.height = format->streams[vi]->codecpar->height;
    v.frame_rate = format->streams[vi]->avg_frame_rate;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](int k) {
    while (avcodec_receive_frame(codecs[k], frame) == 0) {
      if (k == 0) {
        ++v.frames;
        v.last = {frame->width, frame->height, std::vector<uint8_t>(frame->width * frame->height * 3)};
        SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT,
                                         nullptr, nullptr, nullptr);
        uint8_t* dst[1] = {v.last.rgb.data()};
        int stride[1] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        sws_freeContext(sws);
        if (v.frames - 1 == at) v.at = v.last;
      } else {
        v.audio_rate = frame->sample_rate;
        for (int i = 0; i < frame->nb_samples; ++i) {
          switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT: v.audio.push_back(reinterpret_cast<float*>(frame->data[0])[i]); break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
              v.audio.push_back(reinterpret_cast<int16_t*>(frame->data[0])[i] / 32768.0f);
              break;
            default: ADD_FAILURE() << "sample format " << frame->format; return;
          }
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    for (int k = 0; k < 2; ++k) {
      if (codecs[k] && packet->stream_index == index[k]) {
        avcodec_send_packet(codecs[k], packet);
        drain(k);
      }
    }
    av_packet_unref(packet);
  }
  for (int k = 0; k < 2; ++k) {
    if (!codecs[k]) continue;
    avcodec_send_packet(codecs[k], nullptr);
    drain(k);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (AVCodecContext*& c : codecs) avcodec_free_context(&c);
  avformat_close_input(&format);
  return v;
}

// appgen's intro, then its role menu with the music, a little over four
// seconds in each kind of video file.
TEST(Video, EveryFrameAtTheBeamsRateWithTheSoundOfTheWav) {
  for (const char* name : {"capture.mp4", "capture.webm", "capture.mkv"}) {
    SCOPED_TRACE(name);
    CapturedRun run("appgen", name, 4.2, kSnapStill);
    ASSERT_EQ(run.result.exit_code, 124) << run.result.err;
    Video v = Decode(run.capture, static_cast<int64_t>(kStillSeconds * 125875 / 1796));
    EXPECT_EQ(v.width, 720);
    EXPECT_EQ(v.height, 400);
    EXPECT_NEAR(av_q2d(v.frame_rate), 70.0863, 0.001);
    EXPECT_EQ(v.frames, run.expected_frames());
    // The pictures at the snap and at the end (lossy: close, not equal).
    EXPECT_LT(MeanDifference(v.at, run.dump("still")), 4.0);
    EXPECT_LT(MeanDifference(v.last, run.dump("exit")), 4.0);

    Wav wav = run.wav();
    ASSERT_GT(wav.seconds(), 4.0);
    EXPECT_NEAR(double(v.audio.size()) / v.audio_rate, wav.seconds(), 0.05);
    // The music is there at the same level all through: the whole and each
    // second of it.
    EXPECT_GT(RmsDb(wav.samples), -45.0);
    EXPECT_NEAR(RmsDb(v.audio), RmsDb(wav.samples), 0.5);
    for (int s = 0; s < 4; ++s) {
      auto part = [&](const std::vector<float>& x, int rate) {
        return std::vector<float>(x.begin() + s * rate, x.begin() + (s + 1) * rate);
      };
      EXPECT_NEAR(RmsDb(part(v.audio, v.audio_rate)), RmsDb(part(wav.samples, wav.rate)), 1.5)
          << "second " << s;
    }
  }
}

// KRLPC_VOLUME sets the capture's sound as it sets the WAV's and the
// device's: appgen's music 6 dB down at 50, up at 200, gone at 0.
TEST(Video, TheSoundIsAtTheVolumeSetting) {
  auto level = [](const char* volume) {
    CapturedRun run("appgen", "capture.mkv", 3, "", volume);
    EXPECT_EQ(run.result.exit_code, 124) << run.result.err;
    std::vector<float> audio = Decode(run.capture, 0).audio;
    EXPECT_GT(audio.size(), 48000u * 2);
    return RmsDb(audio);
  };
  double full = level("100");
  EXPECT_GT(full, -45.0);
  EXPECT_NEAR(level("50"), full - 6.02, 0.3);
  EXPECT_NEAR(level("200"), full + 6.02, 0.3);
  EXPECT_LT(level("0"), -90.0);
}

#endif

}  // namespace
