// The window host (SDL2), made by pc::host::CreateWindow, and its hooks for
// tests.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/host.h"
#include "pc/host/realclock.h"
#include "pc/host/signals.h"
#include "pc/host/audio/audio_out.h"
#include "pc/video/render.h"

namespace pc::host {

class WindowHost : public Host {
 public:
  WindowHost(bool aspect_43, bool sound, int volume_percent, bool hold)
      : aspect_43_(aspect_43), sound_(sound), volume_percent_(volume_percent), hold_(hold) {}

  ~WindowHost() override;

  bool Start(std::string& error);

  int64_t HostNs() override { return clock_.NowNs(); }

  bool WaitUntil(int64_t t_ns) override;

  int64_t NextEventNs() override;
  // The event queue wakes a wait as soon as input comes.
  int64_t NextWakeNs() override { return std::numeric_limits<int64_t>::max(); }

  void Poll(int64_t now_ns) override {
    last_poll_ns_ = now_ns;
    TakeSignal();
    TakeEvents();
  }

  bool InputStarved(bool blocking) override;

  bool WantsFrames() const override { return true; }

  // The host draws each frame itself, straight into the texture.
  bool ShowsPixels(bool) const override { return false; }

  void Present(const Frame& frame) override;

  // The beep reaches the sound output as the card's writes do (its sink).
  void Beep() override {}

  opl::Sink* AudioSink() override { return audio_ ? audio_->Sink() : nullptr; }

  void Finish(const Frame& last, int exit_code) override;

  bool ReadPicture(std::vector<uint8_t>& rgb, int& width, int& height);

 private:
  // The program has ended: its last picture stays, the cursor blinking
  // where it was left, with the title saying so, until a key (not one that
  // was on its way before the end), a click, closing, or a signal.
  void Hold(const Frame& last, int exit_code);

  static bool IsModifier(SDL_Scancode s) {
    return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
           s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK;
  }

  void TakeSignal() { BreakSignals::Act(); }

  // A frame of another mode: the window brought to the mode's own size
  // unless the user has sized it.
  void ModeSize(bool graphics);

  // The size of what is drawn into: the renderer's output or the window's
  // pixels.
  void OutputSize(int& w, int& h);

  // The last frame in the window: `fresh`, the parts of its picture rows
  // marked in dirty_ are new, the rest is as shown before (all of it is drawn again
  // when the layout changed). `present`: to the screen.
  void Show(bool fresh, bool present = true);

  // Calls `run(first, end, first_col, end_col)` for each run of rows marked
  // in dirty_, with the columns that changed in any of them.
  template <typename Run>
  void DirtyRuns(Run run) const;

  // The picture at its own size in a texture the renderer scales: the
  // changed parts of rows converted into a copy of the texture's pixels
  // and only those uploaded.
  void ShowTexture(bool fresh, bool present);

  // Without a renderer: the picture drawn straight into the window's pixels
  // at its whole-number scale, only the parts of rows that changed, and
  // only those handed to the display. A 4:3 shape or a window smaller than the picture
  // goes through a picture of its own, stretched.
  void ShowPixels(bool fresh, bool present);

  // The picture at a whole scale in a picture of its own, then into dest_:
  // in 4:3 first to whole lines (sharp), then the rest smoothly, as a
  // monitor's taller lines look; smaller than its size by dropping dots.
  void Stretched(SDL_Surface* surface, int scale);

  // Where the picture goes in the renderer's output: whole-number scales
  // when it fits, smaller than its own size only when the window is.
  SDL_Rect Layout(int pic_w, int pic_h, int out_w, int out_h, int& whole_scale) const;

  // The texture into the renderer's output at dest_; the black around it
  // only where there is some.
  void Draw(int out_w, int out_h, int whole);

  // On X the window's events come over one socket: a wait can sleep on it
  // to the exact time, where the event queue's own wait counts whole
  // milliseconds and leaves the rest to a second sleep.
  void FindDisplayConnection();

  // What the display has sent, taken into the event queue and handled;
  // true when it queued input for the program. Skipped while the queue is
  // known to hold all of it (see queue_current_).
  bool TakeEvents();

  // The events already queued, without asking the display for more; true
  // when they queued input for the program. `handled`, when given, counts
  // them.
  bool HandleQueued(int* handled = nullptr) {
    bool got = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      got |= Handle(e);
      if (handled) ++*handled;
    }
    return got;
  }

  // One event; true when it queued input for the program.
  bool Handle(const SDL_Event& e);

  // A window position (in window coordinates) in the driver's range: the
  // picture spans the range edge to edge.
  void MouseAt(int wx, int wy);

  // Shift+Insert or Ctrl+Shift+V: the clipboard typed in.
  static bool IsPaste(SDL_Scancode s, uint16_t mod) {
    bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    return (s == SDL_SCANCODE_INSERT && shift && !ctrl && !alt) ||
           (s == SDL_SCANCODE_V && shift && ctrl && !alt);
  }

  // The clipboard's text typed in, each line end
  // (CR LF, LF or CR) an Enter, so a pasted form fills field by field.
  void Paste();

  void ToggleFullScreen() {
    bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void Close();

  bool aspect_43_;
  bool sound_;
  int volume_percent_;
  bool hold_;
  bool started_ = false;
  SDL_Window* window_ = nullptr;
  int display_fd_ = -1;  // the X connection, or -1 (another video driver)
  // The event queue holds everything the display has sent: it was looked
  // at and was empty, and since then the host has not drawn or otherwise
  // talked to the display (which can read events in with its answers) and
  // the connection has had nothing new. Only with display_fd_.
  bool queue_current_ = false;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* aspect_texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  std::vector<uint32_t> texture_pixels_;  // what the texture holds
  std::vector<RowSpan> dirty_;  // the parts of last_'s rows not yet drawn
  std::vector<SDL_Rect> updates_;
  int aspect_w_ = 0, aspect_h_ = 0;
  bool graphics_ = false;
  bool presented_ = false;
  Uint32 texture_format_ = SDL_PIXELFORMAT_RGB888;
  PixelFormat32 pixel_format_;
  Frame last_;  // the frame shown, to draw again for another layout
  // Without a renderer: the window's pixels as last laid out, and the
  // pictures a stretched layout goes through.
  SDL_Surface* cleared_surface_ = nullptr;
  int cleared_w_ = 0, cleared_h_ = 0;
  SDL_Rect cleared_{0, 0, 0, 0};
  SDL_Surface* whole_picture_ = nullptr;
  SDL_Surface* shaped_picture_ = nullptr;
  int zoom_ = 1;
  int requested_w_ = 0, requested_h_ = 0;
  bool user_sized_ = false;
  bool closed_ = false;
  BreakSignals signals_;
  int64_t closed_ns_ = 0;
  SDL_Rect dest_{0, 0, 0, 0};
  RealClock clock_;
  int64_t last_poll_ns_ = 0;
  uint16_t buttons_ = 0;
  std::vector<uint16_t> codes_;
  std::unique_ptr<AudioOut> audio_;
};

// Draws the last presented frame into the window again and reads the
// window's picture back: RGB, 8 bits a component, at the renderer's output
// size. False when `host` is not a window host or nothing was presented.
bool ReadWindowPicture(Host& host, std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace pc::host
