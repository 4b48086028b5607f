#include "platform/d3d8/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct Presenter {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
};

std::mutex g_mutex;
std::map<SDL_Window*, Presenter> g_presenters;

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
  if (window == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  Presenter& p = g_presenters[window];
  if (p.renderer == nullptr) {
    p.renderer = SDL_CreateRenderer(window, -1, 0);
    if (p.renderer == nullptr) p.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (p.renderer == nullptr) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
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
  if (p.texture == nullptr || need_w != p.width || need_h != p.height) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, need_w, need_h);
    if (p.texture == nullptr) {
      p.width = p.height = 0;
      return false;
    }
    p.width = need_w;
    p.height = need_h;
  }
  if (SDL_UpdateTexture(p.texture, &part, pixels, pitch) != 0) return false;
  int cw = 0, ch = 0;
  if (SDL_GetRendererOutputSize(p.renderer, &cw, &ch) != 0) return false;
  RECT box = LetterboxRect(p.width, p.height, cw, ch);
  SDL_Rect target{box.left, box.top, box.right - box.left, box.bottom - box.top};
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
  SDL_RenderPresent(p.renderer);
  return true;
}

void ReleaseSdlPresenter(SDL_Window* window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_presenters.find(window);
  if (it == g_presenters.end()) return;
  Destroy(it->second);
  g_presenters.erase(it);
}

}  // namespace platform
