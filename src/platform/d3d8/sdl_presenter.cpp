#include "platform/d3d8/sdl_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/session.h"

namespace platform {
namespace {

struct Presenter {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  // The last whole frame shown, so that a still screen is not sent again;
  // stale after the desktop uncovered or resized the window.
  std::vector<unsigned char> shown;
  bool stale = true;
  // The kept copy is ahead of the texture (an update failed).
  bool unsent = false;
  // The number of the device's frame the texture (or the window's surface)
  // holds whole (0: none known), when it came with its changed rows.
  std::uint64_t serial = 0;
  // The renderer draws on the processor into the window's own surface.
  bool software = false;
  // Frames go straight into that surface (the texture is not kept).
  bool direct = false;
  // That surface as the last frame went into it, and the frame's pixels.
  SDL_Surface* surface = nullptr;
  const void* held = nullptr;
  // The surface's pixels while lent to a borrower that draws its frames
  // there (null: not lent).
  void* lent = nullptr;
  std::weak_ptr<FrameBorrower> borrower;
};

std::mutex g_mutex;
std::map<SDL_Window*, Presenter> g_presenters;

// A renderer whose "hardware" is the processor (Mesa's llvmpipe and
// softpipe under Xvfb or without a GPU driver) scales on every core; the
// plain software renderer with the window's own framebuffer costs a fraction.
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return false;
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetStringFn = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string(kGlRenderer);
  if (name == nullptr) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") != nullptr || std::strstr(text, "softpipe") != nullptr ||
         std::strstr(text, "Software Rasterizer") != nullptr;
}

// An X server that offers no direct rendering (neither DRI3 nor DRI2, as
// Xvfb and remote displays) can give only a processor-drawn GL; finding that
// out by making a GL renderer would load the GL driver, its threads and its
// memory for nothing.
bool XServerWithoutDirectRendering(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
    return false;
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  using QueryExtensionFn = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtensionFn>(::dlsym(x11, "XQueryExtension"));
  bool without = false;
  if (query != nullptr) {
    int opcode = 0, event = 0, error = 0;
    without = query(info.info.x11.display, "DRI3", &opcode, &event, &error) == 0 &&
              query(info.info.x11.display, "DRI2", &opcode, &event, &error) == 0;
  }
  ::dlclose(x11);  // only a reference taken by RTLD_NOLOAD; SDL keeps its own
  return without;
#else
  (void)window;
  return false;
#endif
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
  if (XServerWithoutDirectRendering(window)) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) return renderer;
  }
  // In step with the display where the renderer can wait for it, so frames
  // never tear; the frame pacer still sets the rate.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer != nullptr && RendersOnTheProcessor(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

// The presenter's renderer, made on first use (when the window is made, or
// at its first frame); whether it draws on the processor is noted with it,
// whichever of the two made it.
bool EnsureRenderer(Presenter& p, SDL_Window* window) {
  if (p.renderer != nullptr) return true;
  p.renderer = CreateRenderer(window);
  if (p.renderer == nullptr) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_RendererInfo info;
  p.software = SDL_GetRendererInfo(p.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  return true;
}

// Brings the kept copy of the frame up to date and gives the rows that
// differed, [first, last); first == last when none did (a kept copy of
// another size counts as all rows differing).
void KeepChangedRows(std::vector<unsigned char>* shown, const void* pixels, std::size_t row_bytes, int height,
                     int pitch, int* first, int* last) {
  const auto* src = static_cast<const unsigned char*>(pixels);
  const std::size_t bytes = row_bytes * static_cast<std::size_t>(height);
  *first = *last = 0;
  if (shown->size() != bytes) {
    shown->resize(bytes);
    for (int y = 0; y < height; ++y)
      std::memcpy(shown->data() + row_bytes * static_cast<std::size_t>(y), src + static_cast<std::ptrdiff_t>(pitch) * y,
                  row_bytes);
    *last = height;
    return;
  }
  bool any = false;
  for (int y = 0; y < height; ++y) {
    unsigned char* kept = shown->data() + row_bytes * static_cast<std::size_t>(y);
    const unsigned char* row = src + static_cast<std::ptrdiff_t>(pitch) * y;
    if (std::memcmp(kept, row, row_bytes) == 0) continue;
    std::memcpy(kept, row, row_bytes);
    if (!any) *first = y;
    any = true;
    *last = y + 1;
  }
}

// The rows of a whole frame to send: those the device names when the frame
// follows the one held, else those that differ from the kept copy.
void RowsToSend(Presenter& p, const void* pixels, int height, int pitch, std::size_t row_bytes, const PresentRows* rows,
                int* first, int* last) {
  const std::uint64_t held = p.serial;
  p.serial = 0;  // until this frame is held whole
  *first = 0;
  *last = height;
  if (rows != nullptr) {
    // The device says which rows changed: nothing to compare or keep.
    std::vector<unsigned char>().swap(p.shown);
    if (held != 0 && rows->previous == held && !p.unsent) {
      *first = std::clamp(rows->first, 0, height);
      *last = std::clamp(rows->last, *first, height);
    }
    return;
  }
  KeepChangedRows(&p.shown, pixels, row_bytes, height, pitch, first, last);
}

// The window's surface when a frame can go straight into it: the software
// renderer draws there anyway, and a frame of the surface's size and pixel
// layout needs no scaling, so one copy of the changed rows replaces the copy
// into the texture and the texture's copy onto the surface.
SDL_Surface* DirectSurface(Presenter& p, SDL_Window* window, int width, int height) {
  int cw = 0, ch = 0;
  if (SDL_GetRendererOutputSize(p.renderer, &cw, &ch) != 0 || cw != width || ch != height) return nullptr;
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr || s->w != width || s->h != height || s->format == nullptr ||
      s->format->format != SDL_PIXELFORMAT_RGB888)
    return nullptr;
  return s;
}

bool PresentDirect(Presenter& p, SDL_Window* window, SDL_Surface* surface, const void* pixels, int width, int height,
                   int pitch, const PresentRows* rows) {
  if (!p.direct) {
    // What the texture held is not on the surface's side; the texture goes.
    p.direct = true;
    p.serial = 0;
    p.shown.clear();
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    p.texture = nullptr;
    p.width = p.height = 0;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  int first = 0, last = height;
  RowsToSend(p, pixels, height, pitch, row_bytes, rows, &first, &last);
  if (p.stale) {
    // The desktop may have remade the surface: all of it again.
    first = 0;
    last = height;
  } else if (first == last) {
    if (rows != nullptr) p.serial = rows->serial;
    p.surface = surface;
    p.held = pixels;
    return true;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    p.shown.clear();
    return false;
  }
  const auto* from = static_cast<const unsigned char*>(pixels);
  auto* to = static_cast<unsigned char*>(surface->pixels);
  for (int y = first; y < last; ++y)
    std::memcpy(to + static_cast<std::ptrdiff_t>(surface->pitch) * y, from + static_cast<std::ptrdiff_t>(pitch) * y,
                row_bytes);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect changed{0, first, width, last - first};
  if (SDL_UpdateWindowSurfaceRects(window, &changed, 1) != 0) {
    p.shown.clear();
    return false;
  }
  p.stale = false;
  if (rows != nullptr) p.serial = rows->serial;
  p.surface = surface;
  p.held = pixels;
  return true;
}

// The lent surface back from its borrower, before anything may free it or
// draw there; *pixels moves with it when it pointed there.
void TakeBackLoan(Presenter& p, const void** pixels, int* pitch) {
  if (p.lent == nullptr) return;
  if (std::shared_ptr<FrameBorrower> borrower = p.borrower.lock()) borrower->GiveBack(pixels, pitch);
  p.lent = nullptr;
  p.borrower.reset();
}

// The borrower drew the frame in the window's surface itself: the window is
// only told which rows changed. False when the surface is no longer the
// window's (the caller takes it back).
bool PresentLent(Presenter& p, SDL_Window* window, int width, int height, int pitch, const PresentRows& rows) {
  int first = 0, last = height;
  RowsToSend(p, p.lent, height, pitch, static_cast<std::size_t>(width) * 4, &rows, &first, &last);
  if (first < last) {
    const SDL_Rect changed{0, first, width, last - first};
    if (SDL_UpdateWindowSurfaceRects(window, &changed, 1) != 0) return false;
  }
  p.serial = rows.serial;
  return true;
}

// Whether the lent surface still is the window's, of the frame's size: a
// resize only marks the surface out of date, and it is freed when someone
// next asks for the window's surface (which must not happen while it is
// lent). Window events mark the presenter stale first.
bool LoanHolds(const Presenter& p, SDL_Window* window, const void* pixels, int width, int height, int pitch,
               const RECT* dest, const PresentRows* rows) {
  if (pixels != p.lent || rows == nullptr || dest != nullptr || p.stale || !p.direct || p.surface == nullptr)
    return false;
  if (width != p.surface->w || height != p.surface->h || pitch != p.surface->pitch) return false;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  return w == width && h == height;
}

void Destroy(Presenter& p) {
  if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
  if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
  p = Presenter{};
}

}  // namespace

RECT LetterboxRect(int frame_width, int frame_height, int client_width, int client_height) {
  if (frame_width <= 0 || frame_height <= 0 || client_width <= 0 || client_height <= 0) return RECT{0, 0, 0, 0};
  // Compare aspects in integers: frame_w / frame_h against client_w / client_h.
  long long fw = frame_width, fh = frame_height, cw = client_width, ch = client_height;
  long long w = cw, h = ch;
  if (fw * ch > cw * fh) {
    h = cw * fh / fw;  // wider frame: bars above and below
  } else if (fw * ch < cw * fh) {
    w = ch * fw / fh;  // taller frame: bars left and right
  }
  LONG left = static_cast<LONG>((cw - w) / 2), top = static_cast<LONG>((ch - h) / 2);
  return RECT{left, top, left + static_cast<LONG>(w), top + static_cast<LONG>(h)};
}

bool PresentToSdlWindow(SDL_Window* window, const void* pixels, int width, int height, int pitch,
                        const RECT* dest) {
  return PresentToSdlWindow(window, pixels, width, height, pitch, dest, nullptr);
}

bool PresentToSdlWindow(SDL_Window* window, const void* pixels, int width, int height, int pitch,
                        const RECT* dest, const PresentRows* rows) {
  if (dest != nullptr) rows = nullptr;
  if (window == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  if (DisplayServerGone()) return false;  // the server would never answer
  std::lock_guard<std::mutex> lock(g_mutex);
  Presenter& p = g_presenters[window];
  if (p.lent != nullptr && p.borrower.expired()) {
    p.lent = nullptr;
    p.borrower.reset();
  }
  if (p.lent != nullptr) {
    if (LoanHolds(p, window, pixels, width, height, pitch, dest, rows)) {
      if (PresentLent(p, window, width, height, pitch, *rows)) return true;
      p.serial = 0;
      TakeBackLoan(p, &pixels, &pitch);
      return false;
    }
    TakeBackLoan(p, &pixels, &pitch);
  }
  if (!EnsureRenderer(p, window)) return false;
  if (dest == nullptr && p.software) {
    if (SDL_Surface* surface = DirectSurface(p, window, width, height))
      return PresentDirect(p, window, surface, pixels, width, height, pitch, rows);
  }
  if (p.direct) {
    // Back to the texture, which holds nothing of the frames since.
    p.direct = false;
    p.serial = 0;
    p.shown.clear();
    p.surface = nullptr;
    p.held = nullptr;
  }
  // The texture holds the whole back buffer; a partial present updates its part.
  int need_w = width, need_h = height;
  SDL_Rect part{0, 0, width, height};
  if (dest != nullptr) {
    part = SDL_Rect{dest->left, dest->top, width, height};
    if (part.x < 0 || part.y < 0) return false;
    need_w = std::max(p.width, part.x + width);
    need_h = std::max(p.height, part.y + height);
  }
  // A whole frame: only the rows that changed since the last one go to the
  // texture, and an unchanged frame on a screen that kept it is not sent.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  int first = 0, last = height;
  if (dest == nullptr) {
    RowsToSend(p, pixels, height, pitch, row_bytes, rows, &first, &last);
  } else {
    p.serial = 0;
  }
  const bool same_size = p.texture != nullptr && need_w == p.width && need_h == p.height;
  if (rows != nullptr && same_size && !p.stale && first == last) {
    p.serial = rows->serial;
    return true;
  }
  if (dest == nullptr && same_size && !p.stale && first == last) return true;
  if (!same_size) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, need_w, need_h);
    if (p.texture == nullptr) {
      p.width = p.height = 0;
      p.shown.clear();
      return false;
    }
    p.width = need_w;
    p.height = need_h;
    first = 0;
    last = height;
  } else if (dest == nullptr && p.unsent) {
    // An earlier frame's rows that never reached the texture.
    first = 0;
    last = height;
  }
  if (first < last) {
    SDL_Rect changed{part.x, part.y + first, part.w, last - first};
    const auto* from = static_cast<const unsigned char*>(pixels) + static_cast<std::ptrdiff_t>(pitch) * first;
    if (SDL_UpdateTexture(p.texture, &changed, from, pitch) != 0) {
      p.unsent = true;
      return false;
    }
  }
  p.unsent = false;
  int cw = 0, ch = 0;
  if (SDL_GetRendererOutputSize(p.renderer, &cw, &ch) != 0) return false;
  RECT box = LetterboxRect(p.width, p.height, cw, ch);
  SDL_Rect target{box.left, box.top, box.right - box.left, box.bottom - box.top};
  // The bars beside a letterboxed picture need clearing; a picture that
  // covers the whole output does not.
  if (target.x != 0 || target.y != 0 || target.w != cw || target.h != ch) {
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
  }
  SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
  SDL_RenderPresent(p.renderer);
  if (dest == nullptr) {
    p.stale = false;
    if (rows != nullptr) p.serial = rows->serial;
  } else {
    p.stale = true;
    p.shown.clear();  // the next whole frame is sent in full
  }
  return true;
}

bool LendSdlWindowFrame(SDL_Window* window, const void* pixels, int width, int height,
                        const std::shared_ptr<FrameBorrower>& borrower, void** memory, int* pitch) {
  if (window == nullptr || pixels == nullptr || borrower == nullptr || DisplayServerGone()) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_presenters.find(window);
  if (it == g_presenters.end()) return false;
  Presenter& p = it->second;
  if (p.lent != nullptr && p.borrower.expired()) {
    p.lent = nullptr;
    p.borrower.reset();
  }
  // Only a surface that holds exactly this frame, as the window's.
  if (p.lent != nullptr || !p.direct || p.stale || p.unsent || p.serial == 0 || p.held != pixels ||
      p.surface == nullptr)
    return false;
  SDL_Surface* s = p.surface;
  if (s->w != width || s->h != height || s->pixels == nullptr || SDL_MUSTLOCK(s)) return false;
  p.lent = s->pixels;
  p.borrower = borrower;
  *memory = s->pixels;
  *pitch = s->pitch;
  return true;
}

void PrepareSdlPresenter(SDL_Window* window) {
  if (window == nullptr || DisplayServerGone()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureRenderer(g_presenters[window], window);
}

void MarkSdlPresenterStale(SDL_Window* window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_presenters.find(window);
  if (it != g_presenters.end()) it->second.stale = true;
}

void ReleaseSdlPresenter(SDL_Window* window) {
  std::shared_ptr<FrameBorrower> borrower;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_presenters.find(window);
    if (it == g_presenters.end()) return;
    if (it->second.lent != nullptr) borrower = it->second.borrower.lock();
    it->second.lent = nullptr;
    it->second.borrower.reset();
  }
  // Before the surface goes (the borrower takes the device's lock).
  if (borrower != nullptr) {
    const void* none = nullptr;
    int pitch = 0;
    borrower->GiveBack(&none, &pitch);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_presenters.find(window);
  if (it == g_presenters.end()) return;
  Destroy(it->second);
  g_presenters.erase(it);
}

}  // namespace platform
