/*
 * Keeps a picture of a run's first draws and copies parts of it into the target on demand. Start
 * sizes the picture like the target and marks each tile undrawn. CopyInto clips the given spans to
 * the area, flags the touched tiles that are still undrawn, has DrawWanted replay the first draws
 * there, then copies the spans row by row. A drawn tile is not drawn again until the next Start,
 * so the caller must start over when the first draws change.
 */
#include "platform/d3d8/reuse/d3d8_under_layer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/d3d8/d3d8_fast_path_hooks.h"
#include "platform/d3d8/d3d8_pixel_format.h"

namespace platform {
namespace {

std::atomic<bool> g_under{true};
alignas(64) std::atomic<std::uint64_t> g_copied{0};

// Rectangles that don't meet give right below left or bottom below top, so test the result with
// Empty before using it.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void SetD3DUnderLayer(bool on) { g_under = on; }
bool D3DUnderLayer() { return g_under.load(std::memory_order_relaxed); }
std::uint64_t D3DUnderLayerPixelsCopiedCount() { return g_copied.load(); }

bool UnderLayer::Worth(const std::vector<RecordedDraw>& run, std::size_t count) {
  for (std::size_t i = 0; i < count && i < run.size(); ++i)
    if (!run[i].fill) return true;
  return false;
}

bool UnderLayer::Start(std::size_t count, const RasterSurface& target, const RECT& area) {
  // Cleared first and set again only at the end, so after a failed start CopyInto sees 0 and
  // copies nothing.
  count_ = 0;
  const int bpp = D3DFormatBytes(target.format);
  if (bpp == 0 || target.width <= 0 || target.height <= 0) return false;
  // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 2 bytes take 10, padded to 12.
  const int pitch = (target.width * bpp + 3) & ~3;
  const std::size_t size = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(target.height);
  // The same size again keeps the memory (and its old pixels: no tile is
  // taken as drawn).
  if (memory_.size() != size && !memory_.Assign(size)) return false;
  surface_ = RasterSurface{memory_.data(), pitch, target.width, target.height, target.format};
  area_ = Intersect(area, RECT{0, 0, target.width, target.height});
  // Rounds up so that a partial tile at the edge counts: a width of 100 gives 4 tiles, the last
  // covering columns 96 to 99.
  tiles_wide_ = (target.width + kTile - 1) / kTile;
  tiles_high_ = (target.height + kTile - 1) / kTile;
  drawn_.assign(static_cast<std::size_t>(tiles_wide_) * static_cast<std::size_t>(tiles_high_), 0);
  count_ = count;
  return true;
}

void UnderLayer::DrawWanted(const std::vector<RecordedDraw>& run, RasterBatch* batch) {
  // The wanted tiles as runs of columns, row by row, within the area.
  int ty0 = tiles_high_, ty1 = -1, tx0 = tiles_wide_, tx1 = -1;
  for (int ty = 0; ty < tiles_high_; ++ty)
    for (int tx = 0; tx < tiles_wide_; ++tx)
      if (wanted_[static_cast<std::size_t>(ty) * tiles_wide_ + tx]) {
        ty0 = std::min(ty0, ty);
        ty1 = std::max(ty1, ty);
        tx0 = std::min(tx0, tx);
        tx1 = std::max(tx1, tx);
      }
  if (ty1 < ty0) return;
  const RECT box = Intersect(RECT{tx0 * kTile, ty0 * kTile, (tx1 + 1) * kTile, (ty1 + 1) * kTile}, area_);
  if (Empty(box)) return;
  RowSpans& s = tile_spans_;
  s.top = box.top;
  s.bottom = box.bottom;
  // Row k's runs lie between starts[k] and starts[k + 1], so starts holds one entry more than
  // there are rows.
  s.starts.assign(1, 0);
  s.runs.clear();
  std::vector<std::pair<int, int>> tile_runs;  // of the current row of tiles
  for (int y = box.top; y < box.bottom; ++y) {
    // The box can begin inside a tile when the area cuts it, so its first row needs runs too; the
    // other rows of a tile reuse them.
    if (y == box.top || y % kTile == 0) {
      tile_runs.clear();
      const std::uint8_t* w = &wanted_[static_cast<std::size_t>(y / kTile) * tiles_wide_];
      for (int tx = tx0; tx <= tx1;) {
        if (!w[tx]) {
          ++tx;
          continue;
        }
        // Neighbouring wanted tiles join into one run: flags 1, 1, 0, 1 from column 0 give [0, 64)
        // and [96, 128).
        const int from = tx;
        while (tx <= tx1 && w[tx]) ++tx;
        const int l = std::max<int>(from * kTile, box.left), r = std::min<int>(tx * kTile, box.right);
        if (l < r) tile_runs.emplace_back(l, r);
      }
    }
    s.runs.insert(s.runs.end(), tile_runs.begin(), tile_runs.end());
    s.starts.push_back(static_cast<std::uint32_t>(s.runs.size()));
  }
  for (std::size_t i = 0; i < count_ && i < run.size(); ++i) {
    const RecordedDraw& d = run[i];
    if (d.fill) {
      const RECT r = Intersect(d.rect, box);
      if (!Empty(r)) batch->AddFill(surface_, r, d.color);
      continue;
    }
    // A copy, so the recorded draw keeps its own target and clip.
    RasterState rs = d.state;
    rs.target = surface_;
    rs.clip = Intersect(Intersect(d.state.clip, box), RECT{d.left, d.top, d.right, d.bottom});
    if (Empty(rs.clip)) continue;
    batch->AddTriangles(rs, d.vertices.data(), d.indices.data(), d.indices.size() / 3);
  }
  batch->RunRowSpans(s);
  batch->Discard();
  // A tile cut by the area's edge counts as drawn although only its inside part was; CopyInto
  // clips to the same area and doesn't read the rest.
  for (std::size_t k = 0; k < wanted_.size(); ++k)
    if (wanted_[k]) drawn_[k] = 1;
}

std::int64_t UnderLayer::CopyInto(const std::vector<RecordedDraw>& run, const RowSpans& spans,
                                  const RasterSurface& target, RasterBatch* batch) {
  if (count_ == 0) return 0;
  const int y0 = std::max<int>(spans.top, area_.top), y1 = std::min<int>(spans.bottom, area_.bottom);
  if (y0 >= y1) return 0;
  // The tiles the spans reach that hold nothing yet.
  wanted_.assign(drawn_.size(), 0);
  bool any = false;
  const int left = static_cast<int>(area_.left), right = static_cast<int>(area_.right);
  for (int y = y0; y < y1; ++y) {
    // Spans count rows from their own top, while tiles and surfaces count from row 0.
    const std::size_t k = static_cast<std::size_t>(y - spans.top);
    const std::size_t row = static_cast<std::size_t>(y / kTile) * tiles_wide_;
    for (std::uint32_t i = spans.starts[k]; i < spans.starts[k + 1]; ++i) {
      const int a = std::max(spans.runs[i].first, left), b = std::min(spans.runs[i].second, right);
      if (a >= b) continue;
      // Columns within the area, none left of 0.
      const unsigned t1 = static_cast<unsigned>(b - 1) / kTile;
      // The end b is exclusive, hence b - 1: columns [30, 64) touch tiles 0 and 1, not 2.
      for (unsigned tx = static_cast<unsigned>(a) / kTile; tx <= t1; ++tx)
        if (!drawn_[row + tx]) {
          wanted_[row + tx] = 1;
          any = true;
        }
    }
  }
  if (any) DrawWanted(run, batch);
  const int bpp = D3DFormatBytes(target.format);
  std::int64_t pixels = 0;
  for (int y = y0; y < y1; ++y) {
    const std::size_t k = static_cast<std::size_t>(y - spans.top);
    BYTE* to = target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch;
    const BYTE* from = surface_.bits + static_cast<std::ptrdiff_t>(y) * surface_.pitch;
    for (std::uint32_t i = spans.starts[k]; i < spans.starts[k + 1]; ++i) {
      const int a = std::max(spans.runs[i].first, left), b = std::min(spans.runs[i].second, right);
      if (a >= b) continue;
      // Both sides use the same offset, so target must have the size and format given to Start.
      std::memcpy(to + static_cast<std::ptrdiff_t>(a) * bpp, from + static_cast<std::ptrdiff_t>(a) * bpp,
                  static_cast<std::size_t>(b - a) * static_cast<std::size_t>(bpp));
      pixels += b - a;
    }
  }
  g_copied.fetch_add(static_cast<std::uint64_t>(pixels), std::memory_order_relaxed);
  return pixels;
}

}  // namespace platform
