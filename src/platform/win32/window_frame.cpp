// The frame of an owned window: no desktop decorates it, so it is drawn here
// as a caption (the title, then the minimise and close boxes at the right),
// and pointer positions on it are told apart as the caption's parts.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/d3d8/sdl_presenter.h"
#include "platform/gdi/font.h"
#include "platform/win32/window_internal.h"

namespace platform::detail {
namespace {

constexpr std::uint32_t kCaptionLeft = 0x0A246A;   // the caption runs from this blue at the left
constexpr std::uint32_t kCaptionRight = 0xA6CAF0;  // to this one at the right
constexpr std::uint32_t kBoxFace = 0xD4D0C8;
constexpr std::uint32_t kBoxShadow = 0x404040;
constexpr std::uint32_t kGlyph = 0x000000;

// The caption band (between the border and the top of the client area,
// without a menu bar) and its boxes, in the window's own coordinates (its
// outer rectangle from 0, 0).
struct Caption {
  int top = 0, bottom = 0;
  RECT close{}, minimize{};
  bool has_minimize = false;
};

Caption CaptionOf(const WindowState& w) {
  const int width = w.rect.right - w.rect.left;
  const RECT frame = FrameOf(w.style, false);
  Caption c;
  c.top = frame.left;
  c.bottom = std::max<int>(c.top, frame.top);
  const int side = std::max(0, c.bottom - c.top - 4), top = c.top + 2;
  c.close = RECT{width - frame.right - 2 - side, top, width - frame.right - 2, top + side};
  c.has_minimize = (w.style & WS_MINIMIZEBOX) != 0;
  if (c.has_minimize) c.minimize = RECT{c.close.left - 2 - side, top, c.close.left - 2, top + side};
  return c;
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Fill(std::vector<std::uint32_t>& pixels, int width, const RECT& r, std::uint32_t colour) {
  const int height = static_cast<int>(pixels.size()) / std::max(width, 1);
  for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = colour;
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int step, int steps) {
  auto channel = [&](int shift) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<std::uint32_t>(ca + (cb - ca) * step / std::max(steps, 1)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

void DrawBox(std::vector<std::uint32_t>& pixels, int width, const RECT& box, bool close) {
  Fill(pixels, width, box, kBoxShadow);
  Fill(pixels, width, RECT{box.left, box.top, box.right - 1, box.bottom - 1}, kBoxFace);
  const int side = box.right - box.left, inset = std::max(2, side / 4);
  if (close) {
    for (int i = inset; i < side - inset; ++i) {
      Fill(pixels, width, RECT{box.left + i, box.top + i, box.left + i + 2, box.top + i + 1}, kGlyph);
      Fill(pixels, width, RECT{box.right - 2 - i, box.top + i, box.right - i, box.top + i + 1}, kGlyph);
    }
  } else {
    Fill(pixels, width, RECT{box.left + inset, box.bottom - inset - 2, box.right - inset, box.bottom - inset}, kGlyph);
  }
}

void DrawTitle(std::vector<std::uint32_t>& pixels, int width, const WindowState& w, const Caption& c, int right) {
  if (w.title.empty() || right <= 0 || c.bottom <= c.top) return;
  const int cell = std::max(8, (c.bottom - c.top) * 3 / 4);
  HFONT handle = CreateFontA(cell, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, "");
  gdi::Font* font = gdi::FontFromHandle(handle);
  if (font == nullptr) return;
  gdi::Canvas canvas;
  canvas.bits = reinterpret_cast<BYTE*>(pixels.data());
  canvas.width = right;  // the title never runs under the boxes
  canvas.height = c.bottom;
  canvas.pitch = width * 4;
  canvas.bits_per_pixel = 32;
  gdi::DrawText(font, canvas, c.top + 4, c.top + (c.bottom - c.top - cell) / 2, w.title.data(),
                static_cast<int>(w.title.size()), RGB(255, 255, 255), false, 0);
  gdi::DeleteFont(handle);
}

}  // namespace

void PaintOwnFrameLocked(WindowState& w) {
  const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (!w.sdl || width <= 0 || height <= 0) return;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBoxFace);
  const Caption c = CaptionOf(w);
  for (int x = 0; x < width; ++x)
    Fill(pixels, width, RECT{x, c.top, x + 1, c.bottom}, Mix(kCaptionLeft, kCaptionRight, x, width));
  DrawBox(pixels, width, c.close, true);
  if (c.has_minimize) DrawBox(pixels, width, c.minimize, false);
  DrawTitle(pixels, width, w, c, (c.has_minimize ? c.minimize.left : c.close.left) - 4);
  // A client area, if the window has one, stays black: nothing draws there.
  const RECT client = ClientScreenRect(w);
  Fill(pixels, width,
       RECT{client.left - w.rect.left, client.top - w.rect.top, client.right - w.rect.left, client.bottom - w.rect.top},
       0);
  PresentToSdlWindow(w.sdl, pixels.data(), width, height, width * 4, nullptr);
}

WPARAM HitTestOwnFrameLocked(const WindowState& w, POINT screen) {
  if (!Inside(w.rect, screen.x, screen.y)) return HTNOWHERE;
  if (Inside(ClientScreenRect(w), screen.x, screen.y)) return HTCLIENT;
  const Caption c = CaptionOf(w);
  const int x = screen.x - w.rect.left, y = screen.y - w.rect.top;
  if (Inside(c.close, x, y)) return HTCLOSE;
  if (c.has_minimize && Inside(c.minimize, x, y)) return HTMINBUTTON;
  return HTCAPTION;
}

}  // namespace platform::detail
