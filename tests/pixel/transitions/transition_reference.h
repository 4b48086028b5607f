// A slow, plain model of the five transition walks: which source pixel goes
// onto which destination pixel, with pixels addressed by (x, y) and random
// numbers from any source. Writing the pixels is left to the caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

namespace transition_ref {

// Source pixel (sx, sy) written onto destination pixel (dx, dy).
struct Write {
  int sx, sy, dx, dy;
  bool operator==(const Write&) const = default;
};

// Raw 32-bit outputs of a generator.
using Numbers = std::function<std::uint32_t()>;

struct Blit {
  int level = 0;
  int dw = 0, dh = 0, sw = 0, sh = 0;
  int x = 0, y = 0;
  RECT src{0, 0, 0, 0};
  RECT clip{0, 0, 0, 0};
};

// The part of the source rectangle that lands inside both surfaces and the
// clip rectangle: w x h pixels from (left, top), onto (px, py).
struct Region {
  bool any = false;
  int left = 0, top = 0, w = 0, h = 0, px = 0, py = 0;
};

inline Region Clip(const Blit& b) {
  using ll = long long;
  const ll x0 = std::max<ll>({b.x, b.clip.left, 0, ll(b.x) - b.src.left});
  const ll x1 = std::min<ll>({ll(b.x) + (ll(b.src.right) - b.src.left), b.clip.right, b.dw, ll(b.x) - b.src.left + b.sw});
  const ll y0 = std::max<ll>({b.y, b.clip.top, 0, ll(b.y) - b.src.top});
  const ll y1 =
      std::min<ll>({ll(b.y) + (ll(b.src.bottom) - b.src.top), b.clip.bottom, b.dh, ll(b.y) - b.src.top + b.sh});
  if (x0 >= x1 || y0 >= y1) return {};
  return {true, int(b.src.left + (x0 - b.x)), int(b.src.top + (y0 - b.y)), int(x1 - x0), int(y1 - y0), int(x0),
          int(y0)};
}

inline int Level(int level) { return level < 0 ? 0 : (level > 1023 ? 1024 : level); }

// Bit1 and Bit2: cell (row phase, column phase) of each pixel, counted from
// the requested point; the column phase runs on from one row to the next.
inline std::vector<Write> Dither(const int (&matrix)[4][4], const Blit& b) {
  std::vector<Write> out;
  const Region g = Clip(b);
  if (!g.any) return out;
  const int level = Level(b.level);
  const long long col0 = (long long)g.px - b.x, row0 = (long long)g.py - b.y;
  for (int k = 0; k < g.h; ++k)
    for (int j = 0; j < g.w; ++j) {
      const int rp = int((row0 + k) % 4), cp = int((col0 + (long long)k * g.w + j) % 4);
      if (level >= matrix[rp][cp] - 64) out.push_back({g.left + j, g.top + k, g.px + j, g.py + k});
    }
  return out;
}

inline const int kBit1Matrix[4][4] = {
    {256, 640, 128, 768}, {896, 512, 1024, 384}, {128, 768, 256, 640}, {1024, 384, 896, 512}};
inline const int kBit2Matrix[4][4] = {
    {64, 128, 192, 256}, {768, 832, 896, 320}, {704, 1024, 960, 384}, {640, 576, 512, 448}};

inline std::vector<Write> Bit1(const Blit& b) { return Dither(kBit1Matrix, b); }
inline std::vector<Write> Bit2(const Blit& b) { return Dither(kBit2Matrix, b); }

// A block of the Bit3 grid, in pixels from the clipped region's corner.
struct Block {
  int x, y, w, h;
  bool copied;
  bool operator==(const Block&) const = default;
};

// Bit3: 4x4 blocks from the region's corner, one number per block.
inline std::vector<Write> Bit3(const Blit& b, const Numbers& next, std::vector<Block>* blocks = nullptr) {
  std::vector<Write> out;
  const Region g = Clip(b);
  if (!g.any) return out;
  const int level = Level(b.level);
  for (int by = 0; by < g.h; by += 4)
    for (int bx = 0; bx < g.w; bx += 4) {
      const int bw = std::min(4, g.w - bx), bh = std::min(4, g.h - by);
      const bool copied = int(next() & 1023) <= level;
      if (blocks) blocks->push_back({bx, by, bw, bh, copied});
      if (!copied) continue;
      for (int r = 0; r < bh; ++r)
        for (int c = 0; c < bw; ++c)
          out.push_back({g.left + bx + c, g.top + by + r, g.px + bx + c, g.py + by + r});
    }
  return out;
}

inline int NextBelow(const Numbers& next, int n) { return n == 0 ? 0 : int(next() % std::uint32_t(n)); }

// ZyamiZyami1: runs along each row from a random first column; each run takes
// the source column under its middle. Columns are tested against the
// surfaces and the clip rectangle only.
inline std::vector<Write> ZyamiZyami1(const Blit& b, const Numbers& next) {
  std::vector<Write> out;
  const Region g = Clip(b);
  if (!g.any) return out;
  const int amp = 1024 - Level(b.level);
  for (int r = 0; r < g.h; ++r) {
    int x = NextBelow(next, amp) - amp / 2;
    while (x < g.w + amp) {
      int seg = NextBelow(next, amp);
      if (seg / 2 <= 0) seg = 2;
      const int sc = g.left + x + seg / 2;
      if (sc >= 0 && sc < b.sw)
        for (int j = 0; j < seg; ++j) {
          const int dc = g.px + x + j;
          if (dc >= 0 && dc < b.dw && dc >= b.clip.left && dc < b.clip.right)
            out.push_back({sc, g.top + r, dc, g.py + r});
        }
      x += seg;
    }
  }
  return out;
}

// ZyamiZyami2: the same along each column.
inline std::vector<Write> ZyamiZyami2(const Blit& b, const Numbers& next) {
  std::vector<Write> out;
  const Region g = Clip(b);
  if (!g.any) return out;
  const int amp = 1024 - Level(b.level);
  for (int c = 0; c < g.w; ++c) {
    int y = NextBelow(next, amp) - amp / 2;
    while (y < g.h + amp) {
      int seg = NextBelow(next, amp);
      if (seg / 2 <= 0) seg = 2;
      const int sr = g.top + y + seg / 2;
      if (sr >= 0 && sr < b.sh)
        for (int j = 0; j < seg; ++j) {
          const int dr = g.py + y + j;
          if (dr >= 0 && dr < b.dh && dr >= b.clip.top && dr < b.clip.bottom)
            out.push_back({g.left + c, sr, g.px + c, dr});
        }
      y += seg;
    }
  }
  return out;
}

// Numbers from a fixed list, for the worked examples.
inline Numbers Scripted(std::vector<std::uint32_t> values) {
  auto state = std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(values), 0);
  return [state] { return state->second < state->first.size() ? state->first[state->second++] : 0u; };
}

}  // namespace transition_ref
