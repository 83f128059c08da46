// The floor the window figures are set against: what any program costs
// that opens the kit's sound format (48 kHz mono 16-bit, 1024-sample
// callback, writing silence) and a 720 x 400 window, shows one black frame
// in it, and then only waits for events; with `row`, it also sends one
// changed row of the window's pixels to the display at 70 Hz, as a still
// picture with one animated line would; with `tile` a changed 320 x 200
// rectangle (a quarter of mode 13h at twice its size: one animated tile),
// with `frame` all of 640 x 400 (a picture that moves everywhere).
//   window_floor [row|tile|frame]      (bench_window_figures starts it)
#include <SDL.h>

#include <cstring>

namespace {

void Silence(void*, Uint8* stream, int bytes) { std::memset(stream, 0, static_cast<size_t>(bytes)); }

}  // namespace

int main(int argc, char** argv) {
  SDL_Rect changed{0, 200, 720, 1};
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "tile") == 0) changed = {0, 0, 320, 200};
  if (std::strcmp(mode, "frame") == 0) changed = {0, 0, 640, 400};
  const bool row = *mode != 0;
  // The window's own pixels, as the kit draws them without graphics
  // hardware (no OpenGL drawn by the processor behind them).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = Silence;
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio) SDL_PauseAudioDevice(audio, 0);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        720, 400, 0);
  if (!window) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  // Its first frame, black, as the kit's first frame shows a picture.
  if (surface) SDL_UpdateWindowSurface(window);
  Uint32 frame = 0;
  Uint64 next = SDL_GetTicks64();
  for (;;) {
    SDL_Event e;
    int wait = row ? static_cast<int>(next > SDL_GetTicks64() ? next - SDL_GetTicks64() : 0) : -1;
    if (SDL_WaitEventTimeout(&e, wait)) {
      if (e.type == SDL_QUIT) break;
      continue;
    }
    if (row && surface) {
      // The rectangle in a new colour each frame, 70 a second.
      SDL_FillRect(surface, &changed, ++frame * 0x010203u);
      SDL_UpdateWindowSurfaceRects(window, &changed, 1);
      next += 1000 / 70;
    }
  }
  if (audio) SDL_CloseAudioDevice(audio);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
