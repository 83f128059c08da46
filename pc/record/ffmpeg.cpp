// Captures as video through FFmpeg's libraries: H.264 and AAC in MP4 or
// Matroska, VP9 and Opus in WebM. The picture goes to 4:2:0 YCbCr (BT.601,
// limited range, as players expect of a picture this size) at a constant
// 125875/1796 frames a second; the sound is mono at 48 kHz.
//
// Built as a module of its own, loaded by a program only for a video
// capture (see recorder.cpp): its one entry point is krlpc_video_open.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "pc/record/recorder.h"

namespace pc::record {
namespace {

// Seconds between key frames, so a player can seek.
constexpr int kKeyFrameSeconds = 5;

const AVCodec* FindEncoder(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (const AVCodec* c = avcodec_find_encoder_by_name(n)) return c;
  }
  return nullptr;
}

class FfmpegEncoder : public Encoder {
 public:
  ~FfmpegEncoder() override {
    if (format_ && header_written_ && !finished_) av_write_trailer(format_);
    if (format_ && format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    sws_freeContext(scale_);
  }

  bool Open(const std::string& path, std::string& error) {
    auto fail = [&](const std::string& what) {
      error = "KRLPC_RECORD: " + what;
      return false;
    };
    if (avformat_alloc_output_context2(&format_, nullptr, nullptr, path.c_str()) < 0 || !format_) {
      return fail("no container for " + path);
    }
    const bool webm = std::strcmp(format_->oformat->name, "webm") == 0;
    const AVCodec* vc = webm ? FindEncoder({"libvpx-vp9", "libvpx"}) : FindEncoder({"libx264"});
    if (!vc && !webm) vc = avcodec_find_encoder(AV_CODEC_ID_H264);
    const AVCodec* ac = webm ? FindEncoder({"libopus", "opus"}) : FindEncoder({"aac"});
    if (!vc || !ac) return fail("this FFmpeg has no encoder for " + path);

    // Picture.
    video_ = avcodec_alloc_context3(vc);
    video_->width = kWidth;
    video_->height = kHeight;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{kFrameRateDen, kFrameRateNum};
    video_->framerate = AVRational{kFrameRateNum, kFrameRateDen};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->gop_size = kKeyFrameSeconds * kFrameRateNum / kFrameRateDen;
    video_->colorspace = AVCOL_SPC_SMPTE170M;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->thread_count = 2;
    if (std::strcmp(vc->name, "libx264") == 0) {
      av_opt_set(video_->priv_data, "preset", "veryfast", 0);
      av_opt_set(video_->priv_data, "crf", "18", 0);
    } else if (webm) {
      // Real-time speed: a capture should not hold the machine back.
      av_opt_set(video_->priv_data, "deadline", "realtime", 0);
      av_opt_set(video_->priv_data, "cpu-used", "8", 0);
      av_opt_set(video_->priv_data, "crf", "20", 0);
      video_->bit_rate = 4'000'000;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video_, vc, nullptr) < 0) return fail(std::string("cannot start ") + vc->name);

    // Sound.
    audio_ = avcodec_alloc_context3(ac);
    audio_->sample_rate = kAudioRateHz;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = ac->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_S16) audio_->sample_fmt = *f;
    }
    if (audio_->sample_fmt != AV_SAMPLE_FMT_S16 && audio_->sample_fmt != AV_SAMPLE_FMT_FLT &&
        audio_->sample_fmt != AV_SAMPLE_FMT_FLTP) {
      return fail(std::string("no sample format for ") + ac->name);
    }
    audio_->bit_rate = 128'000;
    audio_->time_base = AVRational{1, kAudioRateHz};
    audio_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(audio_, ac, nullptr) < 0) return fail(std::string("cannot start ") + ac->name);
    audio_frame_size_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;

    video_stream_ = avformat_new_stream(format_, nullptr);
    audio_stream_ = avformat_new_stream(format_, nullptr);
    if (!video_stream_ || !audio_stream_) return fail("cannot add streams");
    avcodec_parameters_from_context(video_stream_->codecpar, video_);
    avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
    video_stream_->time_base = video_->time_base;
    video_stream_->avg_frame_rate = video_->framerate;
    video_stream_->r_frame_rate = video_->framerate;
    audio_stream_->time_base = audio_->time_base;

    if (avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
      return fail("cannot create " + path);
    }
    AVDictionary* options = nullptr;
    // MP4 with its index in front, so a player or upload can start at once.
    if (!webm) av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (r < 0) return fail("cannot write " + path);
    header_written_ = true;

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = kWidth;
    picture_->height = kHeight;
    sound_ = av_frame_alloc();
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = kAudioRateHz;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    packet_ = av_packet_alloc();
    if (av_frame_get_buffer(picture_, 0) < 0) return fail("out of memory");
    scale_ = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                            SWS_POINT, nullptr, nullptr, nullptr);
    return scale_ != nullptr || fail("no picture conversion");
  }

  bool WantsAudio() const override { return true; }

  bool AddFrame(const uint8_t* rgb, bool repeat) override {
    // The encoder may still hold the last picture; a repeat keeps its
    // content in the copy.
    if (av_frame_make_writable(picture_) < 0) return false;
    if (!repeat) {
      const uint8_t* src[1] = {rgb};
      const int stride[1] = {kWidth * 3};
      sws_scale(scale_, src, stride, 0, kHeight, picture_->data, picture_->linesize);
    }
    picture_->pts = frames_++;
    return Send(video_, video_stream_, picture_);
  }

  bool AddAudio(const int16_t* samples, size_t count) override {
    pending_.insert(pending_.end(), samples, samples + count);
    size_t used = 0;
    while (pending_.size() - used >= static_cast<size_t>(audio_frame_size_)) {
      if (!SendAudio(&pending_[used], audio_frame_size_)) return false;
      used += audio_frame_size_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
  }

  bool Finish() override {
    bool ok = true;
    if (!pending_.empty()) {
      // The last block may be short, except where the encoder wants
      // whole ones: then it ends in silence.
      int n = static_cast<int>(pending_.size());
      if (!(audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
          !(audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
        pending_.resize(audio_frame_size_, 0);
        n = audio_frame_size_;
      }
      ok = SendAudio(pending_.data(), n);
    }
    ok = Send(video_, video_stream_, nullptr) && ok;
    ok = Send(audio_, audio_stream_, nullptr) && ok;
    finished_ = true;
    ok = av_write_trailer(format_) >= 0 && ok;
    ok = avio_closep(&format_->pb) >= 0 && ok;
    return ok;
  }

 private:
  bool SendAudio(const int16_t* s, int n) {
    sound_->nb_samples = n;
    if (av_frame_get_buffer(sound_, 0) < 0) return false;
    if (audio_->sample_fmt == AV_SAMPLE_FMT_S16) {
      std::memcpy(sound_->data[0], s, n * sizeof(int16_t));
    } else {
      // One channel: planar and packed float are laid out alike.
      float* out = reinterpret_cast<float*>(sound_->data[0]);
      for (int i = 0; i < n; ++i) out[i] = s[i] / 32768.0f;
    }
    sound_->pts = samples_;
    samples_ += n;
    bool ok = Send(audio_, audio_stream_, sound_);
    av_frame_unref(sound_);
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = kAudioRateHz;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    return ok;
  }

  // Hands a frame (null: the end) to the encoder and writes what comes out.
  bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(codec, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      if (av_interleaved_write_frame(format_, packet_) < 0) return false;
    }
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  int audio_frame_size_ = 1024;
  std::vector<int16_t> pending_;
  int64_t frames_ = 0;
  int64_t samples_ = 0;
  bool header_written_ = false;
  bool finished_ = false;
};

}  // namespace

}  // namespace pc::record

// A new encoder writing `path`, or null with the reason in `error`.
extern "C" __attribute__((visibility("default"))) pc::record::Encoder* krlpc_video_open(
    const std::string& path, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  auto encoder = std::make_unique<pc::record::FfmpegEncoder>();
  if (!encoder->Open(path, error)) return nullptr;
  return encoder.release();
}
