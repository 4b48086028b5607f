// The rows of a batch limited to runs of columns: a repeated frame draws
// only the pixels that may have changed, each with every draw over it in
// order, so that each comes out as drawing the whole frame would leave it.
#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

#include <algorithm>
#include <cstring>

namespace platform::raster {
namespace {

// The runs of row y (half-open column ranges, left to right).
struct RowRuns {
  const std::pair<int, int>* begin;
  const std::pair<int, int>* end;
};

RowRuns RunsOf(const RowSpans& spans, int y) {
  const std::size_t k = static_cast<std::size_t>(y - spans.top);
  return RowRuns{spans.runs.data() + spans.starts[k], spans.runs.data() + spans.starts[k + 1]};
}

// Calls use(a, b) for the columns a..b (inclusive) of a..b within the runs.
// The runs ending left of a reach none of them: among many (a row crossing
// several turning pictures' rims), they are passed over by halves.
template <typename Use>
void WithinRuns(const RowRuns& runs, int a, int b, Use&& use) {
  const std::pair<int, int>* from = runs.begin;
  if (runs.end - from > 2)
    from = std::partition_point(from, runs.end, [a](const std::pair<int, int>& r) { return r.second <= a; });
  for (const std::pair<int, int>* r = from; r != runs.end && r->first <= b; ++r) {
    const int l = std::max(a, r->first), h = std::min(b, r->second - 1);
    if (l <= h) use(l, h);
  }
}

// The rows a..b of two triangles that shade alike (see ShadeAlike), row by
// row: where a row's two pieces meet, one span with the first's planes
// (the same as the second's), else each piece, the first's first. Pieces
// that meet share no pixel, so the bytes are those of drawing the
// triangles in turn. Two that make a rectangle (rect, or null; see
// CopyRectOfPair) cover its rows' columns exactly once, whichever shades
// them: its rows are drawn with the first, without walking the edges.
void DrawPairRowSpans(const PreparedState& ps, const Tri& t0, const Tri& t1, const PreparedDraw::PairRect* rect,
                      int a, int b, const RowSpans& spans, BandScratch* scratch) {
  const Tri* t[2] = {&t0, &t1};
  const RECT& clip = ps.st.clip;
  // Both triangles' contexts are the same (their filters are).
  const DrawContext& dc = TriContext(ps, t0, scratch);
  // Short rows added by their own colour are gathered and drawn in one pass.
  AddRowGather gather(&scratch->add_rows);
  auto shade = [&](const Tri& tri, int y, int lo, int hi) {
    if (!gather.Take(dc, tri, y, lo, hi)) ShadeRow(dc, tri, y, lo, hi, scratch->buf);
  };
  if (rect != nullptr) {
    for (int y = std::max(a, rect->top), last = std::min(b, rect->bottom); y <= last; ++y)
      WithinRuns(RunsOf(spans, y), rect->left, rect->right, [&](int lo, int hi) { shade(t0, y, lo, hi); });
  } else {
    PairSpanWalker pair(t0, t1, a, b);
    for (int y = pair.first(), last = pair.last(); y <= last; ++y) {
      std::int64_t l[2], r[2];
      bool has[2];
      pair.Next(y, clip, has, l, r);
      const RowRuns runs = RunsOf(spans, y);
      if (PairSpanWalker::Meet(has, l, r)) {
        WithinRuns(runs, static_cast<int>(std::min(l[0], l[1])), static_cast<int>(std::max(r[0], r[1])),
                   [&](int lo, int hi) { shade(t0, y, lo, hi); });
        continue;
      }
      for (int k = 0; k < 2; ++k)
        if (has[k])
          WithinRuns(runs, static_cast<int>(l[k]), static_cast<int>(r[k]),
                     [&](int lo, int hi) { shade(*t[k], y, lo, hi); });
    }
  }
  gather.Flush();
}

// Each draw in turn over the rows it reaches, as DrawRows does; two
// triangles that shade alike (a quad) or make a rectangle (with
// D3DCopyRectRows, as the bands take them) row by row together.
void DrawRowSpansInOrder(const PreparedDraw* draws, std::size_t count, const RasterSurface& target,
                         const RowSpans& spans, BandScratch* scratch) {
  const bool rects = D3DCopyRectRows();
  for (std::size_t i = 0; i < count; ++i) {
    const PreparedDraw& d = draws[i];
    const int a = std::max(spans.top, d.top), b = std::min(spans.bottom - 1, d.bottom);
    if (a > b) continue;
    if (d.state == nullptr) {
      for (int y = a; y <= b; ++y)
        WithinRuns(RunsOf(spans, y), static_cast<int>(d.fill.left), static_cast<int>(d.fill.right) - 1,
                   [&](int l, int h) { RasterFillRect(target, RECT{l, y, h + 1, y + 1}, d.color); });
      continue;
    }
    const RasterState& st = d.state->st;
    for (std::size_t k = 0; k < d.tris.size(); ++k) {
      const Tri& t = d.tris[k];
      if (k + 1 < d.tris.size()) {
        const PreparedDraw::PairRect& pr = d.pair_rects[k];
        const bool rect = rects && pr.left <= pr.right;
        if (rect || ShadeAlike(t, d.tris[k + 1])) {
          DrawPairRowSpans(*d.state, t, d.tris[k + 1], rect ? &pr : nullptr, a, b, spans, scratch);
          ++k;
          continue;
        }
      }
      const int ta = std::max(a, t.y0), tb = std::min(b, t.y1);
      if (ta > tb) continue;
      const DrawContext& dc = TriContext(*d.state, t, scratch);
      SpanWalker walker(t, ta);
      for (int y = ta; y <= tb; ++y) {
        std::int64_t xl = st.clip.left, xr = st.clip.right - 1;
        if (!walker.Next(&xl, &xr)) continue;
        WithinRuns(RunsOf(spans, y), static_cast<int>(xl), static_cast<int>(xr),
                   [&](int l, int h) { ShadeRow(dc, t, y, l, h, scratch->buf); });
      }
    }
  }
}

// Row by row with the hidden spans skipped, as DrawRowsHidden does; a row
// without runs only moves the walkers on.
void DrawRowSpansHidden(const PreparedDraw* draws, std::size_t count, const RasterSurface& target,
                        const RowSpans& spans, BandScratch* scratch) {
  const int row0 = spans.top, row1 = spans.bottom - 1;
  ActiveEntries rows(draws, count, row0, row1, scratch);
  // Short rows added by their own colour (a flame's particles over a still
  // picture) are gathered, in order, and drawn in one pass.
  AddRowGather gather(&scratch->add_rows);
  const BandEntry* entries = rows.Entries();
  SpanWalker* walkers = rows.Walkers();
  std::vector<RowPiece>& pieces = scratch->pieces;
  std::size_t piece_count = 0;
  bool stale = true;  // the pieces are not those of the current row
  // The columns the pieces were found for: those from the row's first run
  // to its last (the draws elsewhere in the row are not visited).
  int lo = 0, hi = -1;
  for (int y = row0; y <= row1; ++y) {
    if (rows.Advance(y)) stale = true;
    if (rows.Empty()) {
      if (rows.Done()) break;
      continue;
    }
    const RowRuns runs = RunsOf(spans, y);
    if (runs.begin == runs.end) {
      if (rows.Walking()) {
        for (std::uint32_t k : rows.Active()) {
          const BandEntry& e = entries[k];
          if (!e.walks) continue;
          std::int64_t xl = e.left, xr = e.right;
          walkers[k].Next(&xl, &xr);
        }
        stale = true;
      }
      continue;
    }
    const int row_lo = runs.begin->first, row_hi = (runs.end - 1)->second - 1;
    if (stale || rows.Walking() || row_lo < lo || row_hi > hi) {
      lo = row_lo;
      hi = row_hi;
      piece_count = HiddenRowPieces(entries, walkers, rows.Active(), scratch->cover, pieces, lo, hi);
      stale = false;
    }
    for (std::size_t k = piece_count; k-- > 0;) {
      const RowPiece& p = pieces[k];
      if (p.tri == nullptr) {
        gather.Flush();
        WithinRuns(runs, p.a, p.b,
                   [&](int l, int h) { RasterFillRect(target, RECT{l, y, h + 1, y + 1}, p.d->color); });
        continue;
      }
      const DrawContext& dc = TriContext(*p.d->state, *p.tri, scratch);
      WithinRuns(runs, p.a, p.b, [&](int l, int h) {
        if (!gather.Take(dc, *p.tri, y, l, h)) ShadeRow(dc, *p.tri, y, l, h, scratch->buf);
      });
    }
  }
  gather.Flush();
}

}  // namespace

void DrawRowSpans(const PreparedDraw* draws, std::size_t count, const RasterSurface& target, const RowSpans& spans,
                  bool hidden, BandScratch* scratch) {
  if (spans.top >= spans.bottom) return;
  if (hidden)
    DrawRowSpansHidden(draws, count, target, spans, scratch);
  else
    DrawRowSpansInOrder(draws, count, target, spans, scratch);
}

}  // namespace platform::raster
