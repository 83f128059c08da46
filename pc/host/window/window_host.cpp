// The window host (SDL2). It shows the renderer's picture: the text screen
// at 720 x 400, mode 13h's 320 x 200 scaled by whole numbers (optionally
// stretched to the 4:3 shape a monitor gave it, KRLPC_ASPECT=4:3), both
// centred on black when the window is larger. Alt+Enter switches full
// screen. Keys become BIOS codes, the pointer over the picture becomes the
// mouse driver's position within its range. Closing the window is a DOS
// break: the exit chain runs, the card is silenced, exit code 130. After a
// program that ended in text mode, the last text screen goes to standard
// output.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/host/hosts.h"
#include "pc/host/realclock.h"
#include "pc/host/window/quiet.h"
#include "pc/host/window/sdl_audio.h"
#include "pc/host/window/window_host.h"
#include "pc/host/window/window_keys.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/mouse.h"

namespace pc::host {
namespace {

// Input is looked at this often even while the program never waits (a
// waiting program gets it at once).
constexpr int64_t kPollIntervalNs = 10'000'000;
// Mode 13h on a 4:3 monitor: its 200 lines filled the height that 320
// pixels' width gives at 4:3, each pixel 1.2 times as high as wide.
constexpr double kAspect43 = 1.2;

// The last text screen as a DOS user would read it at the prompt: rows up
// to the last that shows something, each without its trailing blanks.
std::string TextScreenForStdout(const Frame& f) {
  auto blank = [](uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; };
  std::string out;
  int last_row = -1;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (!blank(f.cells[(row * 80 + col) * 2])) last_row = row;
    }
  }
  for (int row = 0; row <= last_row; ++row) {
    int last_col = -1;
    for (int col = 0; col < 80; ++col) {
      if (!blank(f.cells[(row * 80 + col) * 2])) last_col = col;
    }
    for (int col = 0; col <= last_col; ++col) {
      uint8_t ch = f.cells[(row * 80 + col) * 2];
      out += blank(ch) ? std::string(" ") : Cp437ToUtf8(ch);
    }
    out += '\n';
  }
  return out;
}

// Whether an OpenGL renderer runs on a software rasteriser (no graphics
// hardware, as under a virtual X server).
bool OpenGlInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const char* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

class WindowHost : public Host {
 public:
  WindowHost(bool aspect_43, bool sound, int volume_percent)
      : aspect_43_(aspect_43), sound_(sound), volume_percent_(volume_percent) {}

  ~WindowHost() override {
    audio_.reset();
    if (aspect_texture_) SDL_DestroyTexture(aspect_texture_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Start(std::string& error) {
    if (Quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO); }) != 0) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    started_ = true;
    // Without a display SDL falls back to drawing off screen; a window
    // nobody sees is no window, unless that driver was asked for (tests).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(wanted && std::strstr(wanted, driver))) {
      error = "cannot open a window: no display";
      return false;
    }
    // The largest whole zoom that keeps the window on the desktop.
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    int tallest = aspect_43_ ? 480 : 400;
    zoom_ = std::max(1, std::min(usable.w * 9 / 10 / 720, usable.h * 9 / 10 / tallest));
    const char* title = program_invocation_short_name;
    requested_w_ = 720 * zoom_;
    requested_h_ = 400 * zoom_;
    window_ = SDL_CreateWindow(title && *title ? title : "krlpc", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, requested_w_, requested_h_,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    // No vertical sync: the machine paces its own frames at 70 Hz.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ && !std::getenv("SDL_RENDER_DRIVER") && OpenGlInSoftware(renderer_)) {
      // OpenGL drawn by the processor costs far more than SDL's own
      // software renderer putting the picture straight into the window.
      SDL_DestroyRenderer(renderer_);
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = nullptr;
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    audio_ = AudioOut::Open(clock_, sound_, volume_percent_);
    return true;
  }

  int64_t NowNs() override { return clock_.NowNs(); }

  bool WaitUntil(int64_t t_ns) override {
    for (;;) {
      int64_t now = NowNs();
      if (now >= t_ns) return false;
      int64_t left = t_ns - now;
      if (left >= 1'000'000) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(left / 1'000'000))) {
          bool got = Handle(e);
          if (HandleQueued() || got) return true;
        }
      } else {
        // The event queue's timeout counts whole milliseconds: the rest is
        // slept on the clock.
        clock_.SleepUntil(t_ns);
      }
    }
  }

  int64_t NextEventNs() override { return last_poll_ns_ + kPollIntervalNs; }

  void Poll(int64_t now_ns) override {
    last_poll_ns_ = now_ns;
    SDL_PumpEvents();
    HandleQueued();
  }

  bool InputStarved(bool blocking) override {
    // After the window was closed nobody can type: an exit procedure that
    // waits for a key ends the run at once (one that polls for a key, after
    // a grace of two seconds).
    if (closed_ && (blocking || NowNs() - closed_ns_ > 2'000'000'000)) Abort(130);
    return false;
  }

  bool WantsFrames() const override { return true; }

  void Present(const Frame& frame) override {
    if (!texture_ || frame.width != texture_w_ || frame.height != texture_h_ ||
        frame.graphics != graphics_) {
      NewPicture(frame);
    }
    Upload(frame);
    presented_ = true;
    Draw();
    SDL_RenderPresent(renderer_);
  }

  void Beep() override {
    if (audio_) audio_->Beep();
  }

  opl::Sink* AudioSink() override { return audio_ ? audio_->Sink() : nullptr; }

  void Finish(const Frame& last, int exit_code) override {
    if (window_) SDL_HideWindow(window_);
    if (!last.graphics) {
      std::string text = TextScreenForStdout(last);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  }

  bool ReadPicture(std::vector<uint8_t>& rgb, int& width, int& height) {
    if (!presented_) return false;
    Draw();
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    rgb.resize(static_cast<size_t>(width) * height * 3);
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(),
                                   width * 3) == 0;
    SDL_RenderPresent(renderer_);
    return ok;
  }

 private:
  // A frame of another mode: a texture of its size, and the window brought
  // to the mode's own size unless the user has sized it.
  void NewPicture(const Frame& frame) {
    if (texture_) SDL_DestroyTexture(texture_);
    if (aspect_texture_) SDL_DestroyTexture(aspect_texture_);
    aspect_texture_ = nullptr;
    texture_w_ = frame.width;
    texture_h_ = frame.height;
    graphics_ = frame.graphics;
    // The window's own 32-bit layout, so drawing needs no conversion.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 texture_w_, texture_h_);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    if (!fullscreen && !user_sized_) {
      int w = 720 * zoom_, h = 400 * zoom_;
      if (graphics_) {
        w = 640 * zoom_;
        h = aspect_43_ ? 480 * zoom_ : 400 * zoom_;
      }
      if (w != requested_w_ || h != requested_h_) {
        requested_w_ = w;
        requested_h_ = h;
        SDL_SetWindowSize(window_, w, h);
      }
    }
  }

  // The frame's RGB into the texture's 0RGB words.
  void Upload(const Frame& frame) {
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* src = frame.rgb.data();
    for (int y = 0; y < frame.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < frame.width; ++x, src += 3) {
        row[x] = static_cast<uint32_t>(src[0]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[2];
      }
    }
    SDL_UnlockTexture(texture_);
  }

  // Where the picture goes in the renderer's output: whole-number scales
  // when it fits, smaller than its own size only when the window is.
  SDL_Rect Layout(int out_w, int out_h, int& whole_scale) const {
    double aspect = graphics_ && aspect_43_ ? kAspect43 : 1.0;
    double fit = std::min(static_cast<double>(out_w) / texture_w_,
                          static_cast<double>(out_h) / (texture_h_ * aspect));
    double s = fit >= 1 ? std::floor(fit) : fit;
    whole_scale = fit >= 1 ? static_cast<int>(s) : 0;
    SDL_Rect r;
    r.w = std::max(1, static_cast<int>(std::lround(texture_w_ * s)));
    r.h = std::max(1, static_cast<int>(std::lround(texture_h_ * aspect * s)));
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
  }

  void Draw() {
    int out_w, out_h;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    int whole;
    dest_ = Layout(out_w, out_h, whole);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (graphics_ && aspect_43_ && whole > 0) {
      // 1.2 times the scale down is not a whole number of lines: scale by
      // whole numbers first (sharp), then the rest smoothly.
      int lines = static_cast<int>(std::ceil(whole * kAspect43));
      int w = texture_w_ * whole, h = texture_h_ * lines;
      if (!aspect_texture_ || aspect_w_ != w || aspect_h_ != h) {
        if (aspect_texture_) SDL_DestroyTexture(aspect_texture_);
        aspect_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, w, h);
        if (aspect_texture_) SDL_SetTextureScaleMode(aspect_texture_, SDL_ScaleModeLinear);
        aspect_w_ = w;
        aspect_h_ = h;
      }
      if (aspect_texture_ && SDL_SetRenderTarget(renderer_, aspect_texture_) == 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, aspect_texture_, nullptr, &dest_);
        return;
      }
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest_);
  }

  // The events already queued, without asking the display for more; true
  // when they queued input for the program.
  bool HandleQueued() {
    bool got = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) got |= Handle(e);
    return got;
  }

  // One event; true when it queued input for the program.
  bool Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: Close(); return false;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: Close(); return false;
          case SDL_WINDOWEVENT_RESIZED:
            if (e.window.data1 != requested_w_ || e.window.data2 != requested_h_) {
              user_sized_ = true;
            }
            [[fallthrough]];
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
            if (presented_) {
              Draw();
              SDL_RenderPresent(renderer_);
            }
            return false;
          default: return false;
        }
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        if (IsFullScreenToggle(k.scancode, k.mod)) {
          if (!e.key.repeat) ToggleFullScreen();
          return false;
        }
        uint16_t code = WindowKeyCode(k.scancode, k.sym, k.mod);
        if (code == 0) return false;
        keyboard::Push(code);
        return true;
      }
      case SDL_TEXTINPUT: {
        codes_.clear();
        WindowTextCodes(e.text.text, SDL_GetModState(), codes_);
        for (uint16_t c : codes_) keyboard::Push(c);
        return !codes_.empty();
      }
      case SDL_MOUSEMOTION:
        MouseAt(e.motion.x, e.motion.y);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // The driver's button bits: 0 left, 1 right, 2 middle.
        uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                       : e.button.button == SDL_BUTTON_RIGHT ? 2
                       : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                              : 0;
        if (!bit) return false;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          buttons_ |= bit;
        } else {
          buttons_ &= static_cast<uint16_t>(~bit);
        }
        MouseAt(e.button.x, e.button.y);
        mouse::SetButtons(buttons_);
        return true;
      }
      default: return false;
    }
  }

  // A window position (in window coordinates) in the driver's range: the
  // picture spans the range edge to edge.
  void MouseAt(int wx, int wy) {
    if (!presented_ || dest_.w <= 0 || dest_.h <= 0) return;
    int win_w, win_h, out_w, out_h;
    SDL_GetWindowSize(window_, &win_w, &win_h);
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    double px = win_w > 0 ? static_cast<double>(wx) * out_w / win_w : wx;
    double py = win_h > 0 ? static_cast<double>(wy) * out_h / win_h : wy;
    int min_x, max_x, min_y, max_y;
    mouse::Range(min_x, max_x, min_y, max_y);
    int x = min_x + static_cast<int>(std::floor((px - dest_.x) * (max_x - min_x + 1) / dest_.w));
    int y = min_y + static_cast<int>(std::floor((py - dest_.y) * (max_y - min_y + 1) / dest_.h));
    mouse::MoveTo(x, y);
  }

  void ToggleFullScreen() {
    bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    closed_ns_ = NowNs();
    SDL_HideWindow(window_);
    if (!M().ending) Abort(130);
  }

  bool aspect_43_;
  bool sound_;
  int volume_percent_;
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* aspect_texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  int aspect_w_ = 0, aspect_h_ = 0;
  bool graphics_ = false;
  bool presented_ = false;
  int zoom_ = 1;
  int requested_w_ = 0, requested_h_ = 0;
  bool user_sized_ = false;
  bool closed_ = false;
  int64_t closed_ns_ = 0;
  SDL_Rect dest_{0, 0, 0, 0};
  RealClock clock_;
  int64_t last_poll_ns_ = 0;
  uint16_t buttons_ = 0;
  std::vector<uint16_t> codes_;
  std::unique_ptr<AudioOut> audio_;
};

}  // namespace

std::unique_ptr<Host> CreateWindow(const Settings& settings, std::string& error) {
  bool aspect_43 = false;
  if (const char* v = std::getenv("KRLPC_ASPECT"); v && *v) {
    if (!std::strcmp(v, "4:3")) {
      aspect_43 = true;
    } else if (std::strcmp(v, "square") != 0) {
      error = std::string("unknown value of KRLPC_ASPECT: \"") + v + "\"";
      return nullptr;
    }
  }
  auto host = std::make_unique<WindowHost>(aspect_43, settings.sound, settings.volume_percent);
  if (!host->Start(error)) return nullptr;
  return host;
}

bool ReadWindowPicture(Host& host, std::vector<uint8_t>& rgb, int& width, int& height) {
  auto* window = dynamic_cast<WindowHost*>(&host);
  return window && window->ReadPicture(rgb, width, height);
}

}  // namespace pc::host
