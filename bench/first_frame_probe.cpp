// Preloaded into a program by bench_window_figures: notes when the program
// first hands a frame to the display. Each of SDL's presenting calls is
// passed on to SDL; after the first, the monotonic clock's reading in
// milliseconds is written to the file named by KRL_FIRST_FRAME_FILE.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Note() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const char* path = std::getenv("KRL_FIRST_FRAME_FILE");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
    std::fclose(f);
  }
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  next(renderer);
  Note();
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
  static auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  int r = next(window);
  Note();
  return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static auto next =
      Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  int r = next(window, rects, count);
  Note();
  return r;
}

}  // extern "C"
