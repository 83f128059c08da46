// SDL2, and the fifty-odd libraries it brings (the display's, the sound
// servers', the codecs a sound server links), are loaded the first time the
// window or the sound device is wanted, not when a program starts: a run
// in the terminal without sound, or headless, never loads them, and starts
// in a fraction of the time. The SDL calls the hosts make are defined here,
// each looking the library's own function up once. The library is opened
// into the global scope, and the look-up goes to the next definition after
// the program's own, so a library preloaded to watch SDL's calls still
// sees them. Without the library every call fails as SDL's would, and
// SDL_GetError says why.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <string>

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

std::string& LoadError() {
  static std::string error;
  return error;
}

bool Loaded() {
  static const bool loaded = [] {
    if (dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL)) return true;
    const char* why = dlerror();
    LoadError() = why ? why : std::string(kLibrary) + " could not be loaded";
    return false;
  }();
  return loaded;
}

template <typename Fn>
Fn Find(const char* name) {
  return Loaded() ? reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name)) : nullptr;
}

}  // namespace

#define KRL_SDL_CALL(ret, name, params, args, failed) \
  extern "C" ret name params {                         \
    static const auto fn = Find<ret(*) params>(#name); \
    return fn ? fn args : failed;                      \
  }
#define KRL_SDL_VOID(name, params, args)                \
  extern "C" void name params {                         \
    static const auto fn = Find<void(*) params>(#name); \
    if (fn) fn args;                                    \
  }

extern "C" const char* SDL_GetError(void) {
  static const auto fn = Find<const char* (*)(void)>("SDL_GetError");
  return fn ? fn() : LoadError().c_str();
}

KRL_SDL_VOID(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
KRL_SDL_CALL(int, SDL_ConvertPixels, (int width, int height, Uint32 src_format, const void * src, int src_pitch, Uint32 dst_format, void * dst, int dst_pitch), (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch), -1)
KRL_SDL_CALL(SDL_Surface *, SDL_CreateRGBSurfaceWithFormat, (Uint32 flags, int width, int height, int depth, Uint32 format), (flags, width, height, depth, format), nullptr)
KRL_SDL_CALL(SDL_Renderer *, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags), nullptr)
KRL_SDL_CALL(SDL_Texture *, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h), nullptr)
KRL_SDL_CALL(SDL_Window *, SDL_CreateWindow, (const char *title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags), nullptr)
KRL_SDL_VOID(SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
KRL_SDL_VOID(SDL_DestroyTexture, (SDL_Texture * texture), (texture))
KRL_SDL_VOID(SDL_DestroyWindow, (SDL_Window * window), (window))
KRL_SDL_CALL(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect * rect, Uint32 color), (dst, rect, color), -1)
KRL_SDL_VOID(SDL_FlushEvents, (Uint32 minType, Uint32 maxType), (minType, maxType))
KRL_SDL_VOID(SDL_FreeSurface, (SDL_Surface * surface), (surface))
KRL_SDL_CALL(void *, SDL_GL_GetProcAddress, (const char *proc), (proc), nullptr)
KRL_SDL_CALL(char *, SDL_GetClipboardText, (void), (), nullptr)
KRL_SDL_CALL(const char *, SDL_GetCurrentAudioDriver, (void), (), nullptr)
KRL_SDL_CALL(const char *, SDL_GetCurrentVideoDriver, (void), (), nullptr)
KRL_SDL_CALL(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect * rect), (displayIndex, rect), -1)
KRL_SDL_CALL(SDL_Keymod, SDL_GetModState, (void), (), KMOD_NONE)
KRL_SDL_CALL(int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo * info), (renderer, info), -1)
KRL_SDL_CALL(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int *w, int *h), (renderer, w, h), -1)
KRL_SDL_CALL(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
KRL_SDL_VOID(SDL_GetWindowSize, (SDL_Window * window, int *w, int *h), (window, w, h))
KRL_SDL_CALL(SDL_Surface *, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)
KRL_SDL_CALL(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info), SDL_FALSE)
KRL_SDL_VOID(SDL_HideWindow, (SDL_Window * window), (window))
KRL_SDL_CALL(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
KRL_SDL_CALL(int, SDL_LockSurface, (SDL_Surface * surface), (surface), -1)
KRL_SDL_CALL(SDL_AudioDeviceID, SDL_OpenAudioDevice, (const char *device, int iscapture, const SDL_AudioSpec *desired, SDL_AudioSpec *obtained, int allowed_changes), (device, iscapture, desired, obtained, allowed_changes), 0)
KRL_SDL_VOID(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
KRL_SDL_CALL(int, SDL_PeepEvents, (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType), (events, numevents, action, minType, maxType), -1)
KRL_SDL_CALL(SDL_bool, SDL_PixelFormatEnumToMasks, (Uint32 format, int *bpp, Uint32 * Rmask, Uint32 * Gmask, Uint32 * Bmask, Uint32 * Amask), (format, bpp, Rmask, Gmask, Bmask, Amask), SDL_FALSE)
KRL_SDL_VOID(SDL_PumpEvents, (void), ())
KRL_SDL_VOID(SDL_QuitSubSystem, (Uint32 flags), (flags))
KRL_SDL_CALL(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
KRL_SDL_CALL(int, SDL_RenderCopy, (SDL_Renderer * renderer, SDL_Texture * texture, const SDL_Rect * srcrect, const SDL_Rect * dstrect), (renderer, texture, srcrect, dstrect), -1)
KRL_SDL_VOID(SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
KRL_SDL_CALL(int, SDL_RenderReadPixels, (SDL_Renderer * renderer, const SDL_Rect * rect, Uint32 format, void *pixels, int pitch), (renderer, rect, format, pixels, pitch), -1)
KRL_SDL_CALL(SDL_bool, SDL_SetHint, (const char *name, const char *value), (name, value), SDL_FALSE)
KRL_SDL_CALL(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a), -1)
KRL_SDL_CALL(int, SDL_SetRenderTarget, (SDL_Renderer *renderer, SDL_Texture *texture), (renderer, texture), -1)
KRL_SDL_CALL(int, SDL_SetTextureBlendMode, (SDL_Texture * texture, SDL_BlendMode blendMode), (texture, blendMode), -1)
KRL_SDL_CALL(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode), -1)
KRL_SDL_CALL(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)
KRL_SDL_VOID(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
KRL_SDL_VOID(SDL_SetWindowTitle, (SDL_Window * window, const char *title), (window, title))
KRL_SDL_CALL(int, SDL_SoftStretchLinear, (SDL_Surface * src, const SDL_Rect * srcrect, SDL_Surface * dst, const SDL_Rect * dstrect), (src, srcrect, dst, dstrect), -1)
KRL_SDL_VOID(SDL_UnlockSurface, (SDL_Surface * surface), (surface))
KRL_SDL_CALL(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect * rect, const void *pixels, int pitch), (texture, rect, pixels, pitch), -1)
KRL_SDL_CALL(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1)
KRL_SDL_CALL(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect * rects, int numrects), (window, rects, numrects), -1)
KRL_SDL_CALL(int, SDL_UpperBlitScaled, (SDL_Surface * src, const SDL_Rect * srcrect, SDL_Surface * dst, SDL_Rect * dstrect), (src, srcrect, dst, dstrect), -1)
KRL_SDL_CALL(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
KRL_SDL_VOID(SDL_free, (void *mem), (mem))
