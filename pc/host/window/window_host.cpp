// The window host (SDL2). It shows the renderer's picture: the text screen
// at 720 x 400, mode 13h's 320 x 200 scaled by whole numbers (optionally
// stretched to the 4:3 shape a monitor gave it, KRLPC_ASPECT=4:3), both
// centred on black when the window is larger. Alt+Enter switches full
// screen; Shift+Insert or Ctrl+Shift+V types the clipboard in. Keys become
// BIOS codes, the pointer over the picture becomes the mouse driver's
// position within its range. Closing the window is a DOS break: the exit
// chain runs, the card is silenced, exit code 130; so are SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the other break signals, with the shell's code.
// After the program has ended, its last picture stays in the window, as
// the screen stays above a DOS prompt, until a key, a click or closing
// (KRLPC_HOLD=none closes at once); the last text screen goes to standard
// output. Frames are drawn by pc's renderer straight into the window: an
// SDL texture where a graphics card scales it, else the window's own pixels.
#include <SDL.h>
#include <poll.h>
#include <unistd.h>
#if __has_include(<X11/Xlib.h>)
#define SDL_VIDEO_DRIVER_X11 1
#include <SDL_syswm.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pc/devices/capture.h"
#include "pc/synth/sink.h"
#include "pc/video/cp437.h"
#include "pc/host/hosts.h"
#include "pc/host/pc_keys.h"
#include "pc/host/realclock.h"
#include "pc/host/signals.h"
#include "pc/host/quiet.h"
#include "pc/host/audio/audio_out.h"
#include "pc/host/window/window_host.h"
#include "pc/host/window/window_keys.h"
#include "pc/keyboard.h"

namespace pc::host {
namespace {

// Input is looked at this often even while the program never waits (a
// waiting program gets it at once).
constexpr int64_t kPollIntervalNs = 10'000'000;
// A wait on the display's connection sleeps to this short of its time.
constexpr int64_t kSpinTailNs = 20'000;
// How often the held last picture of a graphics screen looks for a signal.
constexpr int kHoldPollMs = 250;
// Mode 13h on a 4:3 monitor: its 200 lines filled the height that 320
// pixels' width gives at 4:3, each pixel 1.2 times as high as wide.
constexpr double kAspect43 = 1.2;

// The last text screen as a DOS user would read it at the prompt: rows up
// to the last that shows something, each without its trailing blanks.
std::string TextScreenForStdout(const Frame& f) {
  std::string out;
  int last_col[25];
  int last_row = TextExtent(f, last_col);
  for (int row = 0; row <= last_row; ++row) {
    for (int col = 0; col <= last_col[row]; ++col) {
      out += Cp437ToUtf8(f.cells[(row * 80 + col) * 2]);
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

// Whether the machine has graphics hardware a driver could render with.
// Without it, OpenGL would be drawn by the processor: its context alone
// loads a compiler and starts a pool of idle threads.
bool GraphicsDeviceThere() {
  for (const char* dev : {"/dev/dri", "/dev/nvidiactl", "/dev/dxg"}) {
    if (access(dev, F_OK) == 0) return true;
  }
  return false;
}

// A 32-bit texture layout with 8-bit components, as the renderer draws it.
bool Packed32(Uint32 format, PixelFormat32& out) {
  int bpp;
  Uint32 r, g, b, a;
  if (SDL_ISPIXELFORMAT_FOURCC(format) || SDL_BYTESPERPIXEL(format) != 4 ||
      !SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a)) {
    return false;
  }
  auto shift = [](Uint32 mask) {
    int n = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++n;
    }
    return mask == 0xFF ? n : -1;
  };
  out.red_shift = shift(r);
  out.green_shift = shift(g);
  out.blue_shift = shift(b);
  out.opaque = a;
  return out.red_shift >= 0 && out.green_shift >= 0 && out.blue_shift >= 0;
}

}  // namespace

int64_t WindowHost::NextEventNs() { return last_poll_ns_ + kPollIntervalNs; }

WindowHost::~WindowHost() {
  audio_.reset();
  if (whole_picture_) SDL_FreeSurface(whole_picture_);
  if (shaped_picture_) SDL_FreeSurface(shaped_picture_);
  if (aspect_texture_) SDL_DestroyTexture(aspect_texture_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::Start(std::string& error) {
  // The host's own handlers, so each signal ends the run with its code.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  signals_.Catch(/*keep_ignored=*/false);
  // SDL asks the session's message bus to hold off the screen saver. With
  // no session bus (a bare X server, a forwarded display) the bus library
  // would start one of its own for the display, a process outliving the
  // program, and the window would wait for that; there is no session to
  // tell, so it is not looked for.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", /*overwrite=*/0);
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
  FindDisplayConnection();
  // A graphics card gets the picture as a texture and scales it itself
  // (no vertical sync: the machine paces its own frames at 70 Hz). Without
  // one the host draws into the window's own pixels and hands the X
  // server only the parts that changed: OpenGL drawn by the processor costs
  // far more, and without graphics hardware no OpenGL context is made at
  // all (its driver would load a compiler and start idle threads).
  // An SDL renderer asked for by name is used as it is.
  const char* render_driver = std::getenv("SDL_RENDER_DRIVER");
  if (render_driver && !*render_driver) render_driver = nullptr;
  bool want_renderer = render_driver || GraphicsDeviceThere();
  if (want_renderer) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    if (renderer_ && !render_driver && OpenGlInSoftware(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    } else if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
      Uint32 format = info.texture_formats[0];
      if (!Packed32(format, pixel_format_)) {
        format = SDL_PIXELFORMAT_RGB888;
        Packed32(format, pixel_format_);
      }
      texture_format_ = format;
    }
  }
  if (renderer_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  } else {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || !Packed32(surface->format->format, pixel_format_)) {
      error = std::string("cannot draw in the window: ") +
              (surface ? "its pixels are not 32-bit colour" : SDL_GetError());
      return false;
    }
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window_);
  }
  if (sound_) audio_ = AudioOut::Open(clock_, volume_percent_);
  return true;
}

bool WindowHost::WaitUntil(int64_t t_ns) {
  for (;;) {
    TakeSignal();
    int64_t now = HostNs();
    if (now >= t_ns) return false;
    int64_t left = t_ns - now;
    if (display_fd_ >= 0) {
      // The display's connection watched directly: one sleep to the
      // nanosecond, woken by whatever the display sends. What the event
      // queue already holds (or the display library has read ahead) is
      // taken first, so nothing waits behind the sleep.
      if (TakeEvents()) return true;
      // The last microseconds are spun on the clock, as the clock's own
      // sleep does, so a wait ends on its time rather than when the
      // scheduler gets round to it.
      left = t_ns - HostNs() - kSpinTailNs;
      if (left <= 0) {
        clock_.SleepUntil(t_ns);
        return false;
      }
      pollfd display{display_fd_, POLLIN, 0};
      timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      // A sleep that ran out with nothing from the display leaves the
      // queue as it was: the next look at it is skipped.
      if (ppoll(&display, 1, &wait, nullptr) != 0) queue_current_ = false;
      continue;
    }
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

bool WindowHost::InputStarved(bool blocking) {
  // After the window was closed nobody can type: an exit procedure that
  // waits for a key ends the run at once (one that polls for a key, after
  // a grace of two seconds).
  if (closed_ && (blocking || HostNs() - closed_ns_ > 2'000'000'000)) Abort(130);
  return false;
}

bool WindowHost::TakeEvents() {
  if (queue_current_) {
    pollfd display{display_fd_, POLLIN, 0};
    if (poll(&display, 1, 0) == 0) return false;
  }
  SDL_PumpEvents();
  int handled = 0;
  bool got = HandleQueued(&handled);
  // Handling an event may have talked to the display (the clipboard, full
  // screen), which can bring more.
  queue_current_ = display_fd_ >= 0 && handled == 0;
  return got;
}

void WindowHost::Present(const Frame& frame) {
  queue_current_ = false;
  if (frame.graphics != graphics_ || !presented_) ModeSize(frame.graphics);
  // Only the parts of rows whose source changed (pixel values or cells,
  // or the DAC entries they show through) are converted and sent.
  int changed = frame.height;
  if (presented_) {
    changed = ChangedSpans(last_, frame, dirty_);
  } else {
    dirty_.assign(static_cast<size_t>(frame.height), RowSpan{0, frame.width});
  }
  last_ = frame;
  // A frame whose picture is the same (other text memory behind mode 13h,
  // say) needs nothing sent.
  if (presented_ && changed == 0) return;
  presented_ = true;
  Show(true);
}

void WindowHost::Finish(const Frame& last, int exit_code) {
  queue_current_ = false;
  if (!last.graphics) {
    std::string text = TextScreenForStdout(last);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if (hold_ && !closed_ && BreakSignals::Pending() == 0 && window_) Hold(last, exit_code);
  if (window_) SDL_HideWindow(window_);
  signals_.Release();
}

bool WindowHost::ReadPicture(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (!presented_) return false;
  Show(false, false);
  OutputSize(width, height);
  rgb.resize(static_cast<size_t>(width) * height * 3);
  if (renderer_) {
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(),
                                width * 3) == 0;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  return surface && SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                                      surface->pitch, SDL_PIXELFORMAT_RGB24, rgb.data(),
                                      width * 3) == 0;
}

void WindowHost::Hold(const Frame& last, int exit_code) {
  const char* name = program_invocation_short_name;
  std::string title = std::string(name && *name ? name : "program") +
                      " ended, exit code " + std::to_string(exit_code) +
                      " - a key or a click closes";
  SDL_SetWindowTitle(window_, title.c_str());
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  static Frame f;
  f = last;
  Present(f);
  for (;;) {
    if (BreakSignals::Pending() != 0) return;
    // A text screen wakes at the next blink phase (every 8 frames).
    int timeout_ms = kHoldPollMs;
    if (!f.graphics) {
      int64_t left_ns = FrameShownNs((f.frame_number / 8 + 1) * 8) - HostNs();
      timeout_ms = static_cast<int>(std::clamp<int64_t>(left_ns / 1'000'000 + 1, 1, kHoldPollMs));
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms)) {
      switch (e.type) {
        case SDL_QUIT: return;
        case SDL_KEYDOWN:
          if (IsFullScreenToggle(e.key.keysym.scancode, e.key.keysym.mod)) {
            if (!e.key.repeat) ToggleFullScreen();
          } else if (!e.key.repeat && !IsModifier(e.key.keysym.scancode)) {
            return;
          }
          break;
        case SDL_MOUSEBUTTONDOWN: return;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
              e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Show(false);
          }
          break;
        default: break;
      }
    }
    // The cursor and blinking characters go on blinking on the still
    // text screen: machine time follows the clock, nothing else runs.
    FollowClock(HostNs());
    if (!f.graphics && FrameAt(MachineNs()) / 8 != f.frame_number / 8) {
      CaptureFrame(f);
      Present(f);
    }
  }
}

void WindowHost::ModeSize(bool graphics) {
  graphics_ = graphics;
  bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  if (fullscreen || user_sized_) return;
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

void WindowHost::OutputSize(int& w, int& h) {
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    w = surface ? surface->w : 0;
    h = surface ? surface->h : 0;
  }
}

void WindowHost::Show(bool fresh, bool present) {
  queue_current_ = false;
  if (renderer_) {
    ShowTexture(fresh, present);
  } else {
    ShowPixels(fresh, present);
  }
}

template <typename Run>
void WindowHost::DirtyRuns(Run run) const {
  int n = static_cast<int>(dirty_.size());
  for (int y = 0; y < n;) {
    if (!dirty_[static_cast<size_t>(y)].changed()) {
      ++y;
      continue;
    }
    // The run's columns: all that changed in any of its rows.
    int end = y, x0 = last_.width, x1 = 0;
    for (; end < n && dirty_[static_cast<size_t>(end)].changed(); ++end) {
      x0 = std::min(x0, dirty_[static_cast<size_t>(end)].first);
      x1 = std::max(x1, dirty_[static_cast<size_t>(end)].end);
    }
    run(y, end, x0, x1);
    y = end;
  }
}

void WindowHost::ShowTexture(bool fresh, bool present) {
  int out_w, out_h;
  OutputSize(out_w, out_h);
  int whole;
  dest_ = Layout(last_.width, last_.height, out_w, out_h, whole);
  if (!texture_ || texture_w_ != last_.width || texture_h_ != last_.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_w_ = last_.width;
    texture_h_ = last_.height;
    texture_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING,
                                 texture_w_, texture_h_);
    if (!texture_) return;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_pixels_.assign(static_cast<size_t>(texture_w_) * texture_h_, 0);
    dirty_.assign(static_cast<size_t>(texture_h_), RowSpan{0, texture_w_});
    fresh = true;
  }
  if (fresh) {
    const int pitch = texture_w_ * 4;
    DirtyRuns([&](int first, int end, int x0, int x1) {
      DrawFrame(last_, texture_pixels_.data(), pitch, pixel_format_, 1, first, end, x0, x1);
      SDL_Rect rect{x0, first, x1 - x0, end - first};
      SDL_UpdateTexture(texture_, &rect,
                        texture_pixels_.data() + static_cast<size_t>(first) * texture_w_ + x0,
                        pitch);
    });
  }
  Draw(out_w, out_h, whole);
  if (present) SDL_RenderPresent(renderer_);
}

void WindowHost::ShowPixels(bool fresh, bool present) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || !Packed32(surface->format->format, pixel_format_)) return;
  int whole;
  dest_ = Layout(last_.width, last_.height, surface->w, surface->h, whole);
  bool same = surface == cleared_surface_ && surface->w == cleared_w_ &&
              surface->h == cleared_h_ && SDL_RectEquals(&dest_, &cleared_);
  if (!same) {
    SDL_FillRect(surface, nullptr, 0);
    cleared_surface_ = surface;
    cleared_w_ = surface->w;
    cleared_h_ = surface->h;
    cleared_ = dest_;
    dirty_.assign(static_cast<size_t>(last_.height), RowSpan{0, last_.width});
    fresh = true;
  }
  bool direct = whole > 0 && !(graphics_ && aspect_43_);
  updates_.clear();
  if (fresh) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (direct) {
      auto* top = static_cast<uint8_t*>(surface->pixels) + dest_.y * surface->pitch + dest_.x * 4;
      DirtyRuns([&](int first, int end, int x0, int x1) {
        DrawFrame(last_, top, surface->pitch, pixel_format_, whole, first, end, x0, x1);
        updates_.push_back({dest_.x + x0 * whole, dest_.y + first * whole, (x1 - x0) * whole,
                            (end - first) * whole});
      });
    } else {
      Stretched(surface, std::max(1, whole));
      updates_.push_back(dest_);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  if (!present) return;
  if (!same || updates_.empty()) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
  }
}

void WindowHost::Stretched(SDL_Surface* surface, int scale) {
  int w = last_.width * scale, h = last_.height * scale;
  if (!whole_picture_ || whole_picture_->w != w || whole_picture_->h != h) {
    if (whole_picture_) SDL_FreeSurface(whole_picture_);
    whole_picture_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surface->format->format);
    if (!whole_picture_) return;
  }
  DrawFrame(last_, whole_picture_->pixels, whole_picture_->pitch, pixel_format_, scale);
  if (!(graphics_ && aspect_43_)) {
    SDL_BlitScaled(whole_picture_, nullptr, surface, &dest_);
    return;
  }
  int lines = static_cast<int>(std::ceil(scale * kAspect43));
  int sh = last_.height * lines;
  if (!shaped_picture_ || shaped_picture_->w != w || shaped_picture_->h != sh) {
    if (shaped_picture_) SDL_FreeSurface(shaped_picture_);
    shaped_picture_ = SDL_CreateRGBSurfaceWithFormat(0, w, sh, 32, surface->format->format);
    if (!shaped_picture_) return;
  }
  SDL_BlitScaled(whole_picture_, nullptr, shaped_picture_, nullptr);
  SDL_SoftStretchLinear(shaped_picture_, nullptr, surface, &dest_);
}

SDL_Rect WindowHost::Layout(int pic_w, int pic_h, int out_w, int out_h, int& whole_scale) const {
  double aspect = graphics_ && aspect_43_ ? kAspect43 : 1.0;
  double fit = std::min(static_cast<double>(out_w) / pic_w,
                        static_cast<double>(out_h) / (pic_h * aspect));
  double s = fit >= 1 ? std::floor(fit) : fit;
  whole_scale = fit >= 1 ? static_cast<int>(s) : 0;
  SDL_Rect r;
  r.w = std::max(1, static_cast<int>(std::lround(pic_w * s)));
  r.h = std::max(1, static_cast<int>(std::lround(pic_h * aspect * s)));
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

void WindowHost::Draw(int out_w, int out_h, int whole) {
  bool covers = dest_.x <= 0 && dest_.y <= 0 && dest_.x + dest_.w >= out_w &&
                dest_.y + dest_.h >= out_h;
  if (!covers) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (graphics_ && aspect_43_ && whole > 0) {
    // 1.2 times the scale down is not a whole number of lines: scale by
    // whole numbers first (sharp), then the rest smoothly.
    int lines = static_cast<int>(std::ceil(whole * kAspect43));
    int w = last_.width * whole, h = last_.height * lines;
    if (!aspect_texture_ || aspect_w_ != w || aspect_h_ != h) {
      if (aspect_texture_) SDL_DestroyTexture(aspect_texture_);
      aspect_texture_ = SDL_CreateTexture(renderer_, texture_format_,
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

void WindowHost::FindDisplayConnection() {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display) {
    display_fd_ = ConnectionNumber(info.info.x11.display);
  }
#endif
}

bool WindowHost::Handle(const SDL_Event& e) {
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
          if (presented_) Show(false);
          return false;
        default: return false;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (IsFullScreenToggle(k.scancode, k.mod)) {
        if (!e.key.repeat) ToggleFullScreen();
        return false;
      }
      if (IsPaste(k.scancode, k.mod)) {
        if (e.key.repeat) return false;
        Paste();
        return true;
      }
      uint16_t code = WindowKeyCode(k.scancode, k.sym, k.mod);
      if (code == 0) return false;
      TypeKey(code);
      return true;
    }
    case SDL_TEXTINPUT: {
      codes_.clear();
      WindowTextCodes(e.text.text, SDL_GetModState(), codes_);
      for (uint16_t c : codes_) TypeKey(c);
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

void WindowHost::MouseAt(int wx, int wy) {
  if (!presented_ || dest_.w <= 0 || dest_.h <= 0) return;
  int win_w, win_h, out_w, out_h;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  OutputSize(out_w, out_h);
  double px = win_w > 0 ? static_cast<double>(wx) * out_w / win_w : wx;
  double py = win_h > 0 ? static_cast<double>(wy) * out_h / win_h : wy;
  int min_x, max_x, min_y, max_y;
  mouse::Range(min_x, max_x, min_y, max_y);
  int x = min_x + static_cast<int>(std::floor((px - dest_.x) * (max_x - min_x + 1) / dest_.w));
  int y = min_y + static_cast<int>(std::floor((py - dest_.y) * (max_y - min_y + 1) / dest_.h));
  mouse::MoveTo(x, y);
}

void WindowHost::Paste() {
  char* clip = SDL_GetClipboardText();
  if (!clip) return;
  std::string text = clip;
  SDL_free(clip);
  const uint16_t enter = PcKeyCode(PcKey::kEnter, {});
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    codes_.clear();
    WindowTextCodes(line.c_str(), 0, codes_);
    for (uint16_t c : codes_) TypeKey(c);
    if (end == std::string::npos) break;
    TypeKey(enter);
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void WindowHost::Close() {
  if (closed_) return;
  closed_ = true;
  closed_ns_ = HostNs();
  SDL_HideWindow(window_);
  if (!MachineEnding()) Abort(130);
}

std::unique_ptr<Host> CreateWindow(const Settings& settings, std::string& error) {
  auto host = std::make_unique<WindowHost>(settings.aspect_43, settings.sound,
                                           settings.volume_percent, settings.hold);
  if (!host->Start(error)) return nullptr;
  return host;
}

bool ReadWindowPicture(Host& host, std::vector<uint8_t>& rgb, int& width, int& height) {
  auto* window = dynamic_cast<WindowHost*>(&host);
  return window && window->ReadPicture(rgb, width, height);
}

}  // namespace pc::host
