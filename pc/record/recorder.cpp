#include "pc/record/recorder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#ifdef KRLPC_HAVE_FFMPEG
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "pc/synth/stream.h"
#include "pc/synth/volume.h"

namespace pc::record {
namespace {

std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsApng(const std::string& ext) { return ext == "png" || ext == "apng"; }
bool IsVideo(const std::string& ext) { return ext == "mp4" || ext == "mkv" || ext == "webm"; }

#ifdef KRLPC_HAVE_FFMPEG
// The video encoder and FFmpeg's libraries behind it are loaded the first
// time a video capture is asked for, and stay loaded. The module lies in
// ../libexec/krellwright/ of the folder the running program is in (the
// build's bin/ and an install's alike, so an install under any prefix and
// the Debian package find theirs), else where this build put it (for the
// build's test programs): found from the program's own file, never from a
// place the environment names.
using VideoOpen = Encoder* (*)(const std::string& path, std::string& error);

std::string ModuleBesideProgram() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  return dir + "../" KRLPC_VIDEO_MODULE_DIR "/krlpc_video.so";
}

VideoOpen LoadVideo(std::string& error) {
  static std::once_flag once;
  static VideoOpen open = nullptr;
  static std::string why;
  std::call_once(once, [] {
    for (const std::string& file : {ModuleBesideProgram(), std::string(KRLPC_VIDEO_MODULE_BUILT)}) {
      if (file.empty()) continue;
      void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        if (why.empty()) why = dlerror();
        continue;
      }
      open = reinterpret_cast<VideoOpen>(dlsym(module, "krlpc_video_open"));
      if (open) return;
      why = file + ": no krlpc_video_open";
    }
  });
  if (!open) error = "KRLPC_RECORD: the video encoder could not be loaded (" + why + ")";
  return open;
}
#endif

}  // namespace

std::unique_ptr<Encoder> OpenFfmpeg(const std::string& path, std::string& error) {
#ifdef KRLPC_HAVE_FFMPEG
  VideoOpen open = LoadVideo(error);
  if (!open) return nullptr;
  return std::unique_ptr<Encoder>(open(path, error));
#else
  error = "KRLPC_RECORD: this build writes no video files";
  return nullptr;
#endif
}

bool CheckPath(const std::string& path, std::string& error) {
  std::string ext = Extension(path);
  if (IsApng(ext)) return true;
#ifdef KRLPC_HAVE_FFMPEG
  // A video capture loads the encoder now, so that a program that cannot
  // write one says so before it starts.
  if (IsVideo(ext)) return LoadVideo(error) != nullptr;
  error = "KRLPC_RECORD: \"" + path + "\" is not a .mp4, .mkv, .webm or .png file";
#else
  if (IsVideo(ext)) {
    error = "KRLPC_RECORD: this build writes captures as animated PNG only (.png), not \"" +
            path + "\"";
  } else {
    error = "KRLPC_RECORD: \"" + path + "\" is not a .png file";
  }
#endif
  return false;
}

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, int volume_percent,
                                         std::string& error) {
  if (!CheckPath(path, error)) return nullptr;
  std::unique_ptr<Encoder> encoder =
      IsApng(Extension(path)) ? OpenApng(path, error) : OpenFfmpeg(path, error);
  if (!encoder) return nullptr;
  return std::make_unique<Recorder>(std::move(encoder), path, volume_percent);
}

Recorder::Recorder(std::unique_ptr<Encoder> encoder, std::string path, int volume_percent)
    : encoder_(std::move(encoder)), path_(std::move(path)), volume_percent_(volume_percent),
      picture_(kWidth * kHeight * 3, 0) {
  if (encoder_->WantsAudio()) {
    renderer_ = std::make_unique<synth::Renderer>(kAudioRateHz);
    renderer_->Reset(0);
  }
}

Recorder::~Recorder() {
  std::string error;
  if (!closed_) Close(next_frame_, error);
}

void Recorder::Write(int64_t t_ns, uint8_t reg, uint8_t value) {
  if (renderer_) renderer_->Write(t_ns, reg, value);
}

void Recorder::Beep(int64_t t_ns) {
  if (renderer_) renderer_->Beep(t_ns);
}

void Recorder::Picture(int64_t frame, const Frame& f) {
  Until(frame);
  CapturePicture(f, picture_);
  picture_new_ = true;
}

void Recorder::Until(int64_t frame) {
  while (next_frame_ < frame) WriteFrame(!picture_new_);
}

void Recorder::WriteFrame(bool repeat) {
  ++next_frame_;
  picture_new_ = false;
  if (!ok_) return;
  ok_ = encoder_->AddFrame(picture_.data(), repeat);
  if (renderer_ && ok_) {
    // The sound that plays while this frame is shown.
    samples_.clear();
    renderer_->RenderUntil(FrameStartNs(next_frame_), samples_);
    synth::ApplyVolume(samples_.data(), samples_.size(), volume_percent_);
    ok_ = encoder_->AddAudio(samples_.data(), samples_.size());
  }
}

bool Recorder::Close(int64_t last_frame, std::string& error) {
  if (closed_) return ok_;
  closed_ = true;
  Until(last_frame + 1);
  bool finished = encoder_->Finish();
  ok_ = ok_ && finished;
  if (!ok_) error = "KRLPC_RECORD: could not write the capture " + path_;
  return ok_;
}

void CapturePicture(const Frame& f, std::vector<uint8_t>& rgb) {
  rgb.resize(kWidth * kHeight * 3);
  if (f.width == kWidth && f.height == kHeight) {
    std::memcpy(rgb.data(), f.rgb.data(), rgb.size());
    return;
  }
  // Mode 13h: each pixel two dots wide and two lines high, centred.
  std::fill(rgb.begin(), rgb.end(), 0);
  const int scale = std::min(kWidth / f.width, kHeight / f.height);
  const int left = (kWidth - f.width * scale) / 2;
  const int top = (kHeight - f.height * scale) / 2;
  for (int y = 0; y < f.height * scale; ++y) {
    const uint8_t* src = &f.rgb[(y / scale) * f.width * 3];
    uint8_t* out = &rgb[((top + y) * kWidth + left) * 3];
    for (int x = 0; x < f.width * scale; ++x) std::memcpy(out + x * 3, src + (x / scale) * 3, 3);
  }
}

}  // namespace pc::record
