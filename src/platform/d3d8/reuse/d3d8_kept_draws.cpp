// The device's kept runs: draws into a target that a whole fill starts are
// kept as recorded draws, and when the run repeats the last one into the
// same untouched target, only the pixels its changed draws reach are drawn
// again (from the under layer where it holds the draws below them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8_device.h"

namespace platform {

bool Device8::StartsKeptRun(const RECT& fill) const {
  const PixelStore& t = target_->store();
  if (!pending_.Empty() || !D3DFrameReuse() || fill.left > 0 || fill.top > 0) return false;
  if (fill.right >= static_cast<LONG>(t.width) && fill.bottom >= static_cast<LONG>(t.height)) return true;
  // The whole viewport from the corner: a picture drawn into the top left of
  // a larger texture (whether its run determines what it draws is checked
  // when it runs).
  const D3DVIEWPORT8& vp = state_.viewport;
  return vp.X == 0 && vp.Y == 0 && fill.right >= static_cast<LONG>(vp.Width) &&
         fill.bottom >= static_cast<LONG>(vp.Height);
}

namespace {

bool Inside(const RECT& a, const RECT& b) {
  return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

std::int64_t Area(const RECT& r) {
  return r.right > r.left && r.bottom > r.top ? std::int64_t{r.right - r.left} * (r.bottom - r.top) : 0;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

RECT DrawBox(const RecordedDraw& d) { return RECT{d.left, d.top, d.right, d.bottom}; }

// The largest of the four parts of r beside, above or below cut.
RECT LargestOutside(const RECT& r, const RECT& cut) {
  const RECT parts[4] = {{r.left, r.top, std::min(r.right, cut.left), r.bottom},
                         {std::max(r.left, cut.right), r.top, r.right, r.bottom},
                         {r.left, r.top, r.right, std::min(r.bottom, cut.top)},
                         {r.left, std::max(r.top, cut.bottom), r.right, r.bottom}};
  RECT best{};
  for (const RECT& p : parts)
    if (Area(p) > Area(best)) best = p;
  return best;
}

// Two rectangles that share a whole side (or one holding the other) make
// one: *joined.
bool Join(const RECT& a, const RECT& b, RECT* joined) {
  const bool rows = a.top == b.top && a.bottom == b.bottom && a.left <= b.right && b.left <= a.right;
  const bool columns = a.left == b.left && a.right == b.right && a.top <= b.bottom && b.top <= a.bottom;
  const bool inside = Inside(a, b) || Inside(b, a);
  if (!rows && !columns && !inside) return false;
  *joined = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
  return true;
}

// The parts of r outside keep (up to four: above, below, left, right).
int Outside(const RECT& r, const RECT& keep, RECT out[4]) {
  if (!Overlap(r, keep)) {
    out[0] = r;
    return 1;
  }
  int n = 0;
  if (r.top < keep.top) out[n++] = RECT{r.left, r.top, r.right, keep.top};
  if (keep.bottom < r.bottom) out[n++] = RECT{r.left, keep.bottom, r.right, r.bottom};
  const LONG top = std::max(r.top, keep.top), bottom = std::min(r.bottom, keep.bottom);
  if (r.left < keep.left) out[n++] = RECT{r.left, top, keep.left, bottom};
  if (keep.right < r.right) out[n++] = RECT{keep.right, top, r.right, bottom};
  return n;
}

// An opaque draw is only looked for from draws at least kStandingStart
// large (not glyphs), and a rectangle is kept from kStandingArea.
constexpr std::int64_t kStandingStart = 32 * 32;
constexpr std::int64_t kStandingArea = 64 * 64;

// The pixels kept draw d overwrites whatever they held; d equals draw `was`
// of the last run, which may know them already.
bool OpaqueRect(RecordedDraw& d, const RecordedDraw& was, RECT* r) {
  // The same draws differ at most in whether the picture is known to be
  // opaque yet, which can only make the rectangle grow.
  if (!d.opaque_known && was.opaque_known &&
      (Area(was.opaque_rect) > 0 || d.state.stages[0].sampler.opaque == was.state.stages[0].sampler.opaque)) {
    d.opaque_known = true;
    d.opaque_rect = was.opaque_rect;
  }
  if (!d.opaque_known) {
    d.opaque_known = true;
    d.opaque_rect = RECT{};
    if (d.fill) {
      const RasterSurface& t = d.state.target;
      d.opaque_rect = Intersect(d.rect, RECT{0, 0, t.width, t.height});
    } else if (!RasterOpaqueRect(d.state, d.vertices.data(), d.indices.data(), d.indices.size() / 3,
                                 &d.opaque_rect)) {
      d.opaque_rect = RECT{};
    }
  }
  *r = d.opaque_rect;
  return Area(*r) > 0;
}

// Works out the pixels kept draw d leaves as they are (see RasterClearRect),
// taken from draw `was` of the last run, the same draw, when it knows them.
// Only pictures of some size are looked at.
void KnowClearRect(RecordedDraw& d, const RecordedDraw& was) {
  if (d.clear_known || d.fill) return;
  d.clear_known = true;
  d.clear_rect = RECT{};
  if (was.clear_known) {
    d.clear_rect = was.clear_rect;
  } else if (Area(DrawBox(d)) >= kStandingArea &&
             !RasterClearRect(d.state, d.vertices.data(), d.indices.data(), d.indices.size() / 3, &d.clear_rect)) {
    d.clear_rect = RECT{};
  }
}

// The run begins by filling a rectangle from the target's corner (the whole
// target, or the part a picture uses) and draws nothing outside it: every
// pixel it may change is then fully determined by its draws.
bool RunDeterminesWhatItDraws(const std::vector<RecordedDraw>& run) {
  const RecordedDraw& first = run.front();
  if (!first.fill || first.rect.left > 0 || first.rect.top > 0) return false;
  for (std::size_t i = 1; i < run.size(); ++i) {
    const RecordedDraw& d = run[i];
    if (!Inside(d.fill ? d.rect : d.state.clip, first.rect)) return false;
  }
  return true;
}

// The pixels of boxes as rectangles apart: the bands between the boxes' top
// and bottom edges, each cut into the runs of columns that some box covers;
// a run under one of the band above with the same columns lengthens it.
// *rows: the rows any box reaches. False (out unfinished) when that takes
// more than kMaxRedrawnBoxes rectangles.
constexpr std::size_t kMaxRedrawnBoxes = 24;
// More rectangles than this set up the draws over them again and again:
// runs of columns then do better.
constexpr std::size_t kSpannedBoxes = 6;
bool DisjointBoxes(const std::vector<RECT>& boxes, std::vector<RECT>* out, int* rows) {
  out->clear();
  *rows = 0;
  std::vector<LONG> edges;
  edges.reserve(boxes.size() * 2);
  for (const RECT& b : boxes) {
    edges.push_back(b.top);
    edges.push_back(b.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<std::pair<LONG, LONG>> runs;
  std::vector<std::size_t> above, here;
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    const LONG y0 = edges[k], y1 = edges[k + 1];
    runs.clear();
    for (const RECT& b : boxes)
      if (b.top <= y0 && b.bottom >= y1) runs.emplace_back(b.left, b.right);
    here.clear();
    if (!runs.empty()) {
      std::sort(runs.begin(), runs.end());
      *rows += y1 - y0;
      for (std::size_t i = 0; i < runs.size();) {
        LONG left = runs[i].first, right = runs[i].second;
        for (++i; i < runs.size() && runs[i].first <= right; ++i) right = std::max(right, runs[i].second);
        bool lengthened = false;
        for (std::size_t j : above) {
          RECT& r = (*out)[j];
          if (r.left == left && r.right == right && r.bottom == y0) {
            r.bottom = y1;
            here.push_back(j);
            lengthened = true;
            break;
          }
        }
        if (lengthened) continue;
        if (out->size() >= kMaxRedrawnBoxes) return false;
        here.push_back(out->size());
        out->push_back(RECT{left, y0, right, y1});
      }
    }
    above.swap(here);
  }
  return true;
}

// Triangles of draws that boxes would set up more than once (a draw is set
// up again for each box it reaches): past kRepeatedSetUps of them (flames
// of many particles across the bands of the boxes), runs of columns do
// better, each draw set up once.
constexpr std::size_t kRepeatedSetUps = 256;
std::size_t RepeatedSetUps(const std::vector<RecordedDraw>& draws, const std::vector<RECT>& boxes) {
  std::size_t repeated = 0;
  for (const RecordedDraw& d : draws) {
    if (d.fill) continue;
    std::size_t reached = 0;
    for (const RECT& b : boxes) reached += Overlap(DrawBox(d), b);
    if (reached > 1) repeated += (reached - 1) * (d.indices.size() / 3);
  }
  return repeated;
}

// The pixels of boxes (within the target) as runs of columns, row by row,
// into *spans; returns their count.
std::int64_t BoxRowSpans(const std::vector<RECT>& boxes, int width, int height, RowSpans* spans) {
  spans->runs.clear();
  spans->starts.clear();
  int top = height, bottom = 0;
  for (const RECT& b : boxes) {
    top = std::min(top, static_cast<int>(std::max<LONG>(b.top, 0)));
    bottom = std::max(bottom, static_cast<int>(std::min<LONG>(b.bottom, height)));
  }
  if (top >= bottom) {
    spans->top = spans->bottom = 0;
    spans->starts.push_back(0);
    return 0;
  }
  spans->top = top;
  spans->bottom = bottom;
  spans->starts.push_back(0);
  std::int64_t pixels = 0;
  std::vector<std::pair<int, int>>& runs = spans->runs;
  for (int y = top; y < bottom; ++y) {
    const std::size_t row_start = runs.size();
    for (const RECT& b : boxes) {
      const int l = static_cast<int>(std::max<LONG>(b.left, 0)), r = static_cast<int>(std::min<LONG>(b.right, width));
      if (y >= b.top && y < b.bottom && l < r) runs.emplace_back(l, r);
    }
    std::sort(runs.begin() + static_cast<std::ptrdiff_t>(row_start), runs.end());
    std::size_t out = row_start;
    for (std::size_t q = row_start; q < runs.size(); ++q) {
      if (out > row_start && runs[q].first <= runs[out - 1].second)
        runs[out - 1].second = std::max(runs[out - 1].second, runs[q].second);
      else
        runs[out++] = runs[q];
    }
    runs.resize(out);
    for (std::size_t q = row_start; q < out; ++q) pixels += runs[q].second - runs[q].first;
    spans->starts.push_back(static_cast<std::uint32_t>(out));
  }
  return pixels;
}

}  // namespace

RecordedDraw& Device8::NewKeptDraw() {
  if (spare_draws_.empty()) return kept_.emplace_back();
  RecordedDraw& d = kept_.emplace_back(std::move(spare_draws_.back()));
  spare_draws_.pop_back();
  d.fill = false;
  d.rect = RECT{};
  d.color = 0;
  d.vertices.clear();
  d.indices.clear();
  d.textures.fill(nullptr);
  d.versions.fill(0);
  d.top = d.bottom = 0;
  d.left = d.right = 0;
  d.opaque_known = false;
  d.clear_known = false;
  return d;
}

void Device8::RetireKeptDraws() {
  // As many as two frames of a busy scene; a run beyond that frees its own.
  constexpr std::size_t kSpareDraws = 512;
  // Whole lists change places where they can: the draws' memory stays put
  // (the three lists, the last run's among them, take turns).
  if (spare_draws_.empty() && kept_.size() <= kSpareDraws) {
    spare_draws_.swap(kept_);
    return;
  }
  for (RecordedDraw& d : kept_) {
    if (spare_draws_.size() >= kSpareDraws) break;
    spare_draws_.push_back(std::move(d));
  }
  kept_.clear();
}

void Device8::KeepFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color) {
  RecordedDraw& d = NewKeptDraw();
  d.fill = true;
  d.rect = rect;
  d.color = color;
  d.state.target = target;
  SetRecordedDrawRows(&d, target.height);
}

// A draw that covers no pixel still takes its place in a kept run, so that
// a picture in pieces whose outer pieces turn in and out of the target keeps
// its draws in step with the last run's (a run of another length is drawn
// in full).
void Device8::KeepNothing() {
  if (!KeepingDraws() || pending_target_ != target_ || kept_.size() >= kMaxPendingDraws) return;
  RecordedDraw& d = NewKeptDraw();
  d.state = RasterState{};
  d.state.target = target_->AsRaster();
}

void Device8::KeepTriangles(const RasterState& rs, const RasterVertex* v, const std::uint32_t* idx,
                            std::size_t count) {
  RecordedDraw& d = NewKeptDraw();
  d.state = rs;
  // Only the vertices the triangles use, renumbered, so that equal draws
  // compare equal whatever else the caller's buffer held.
  const std::size_t n = count * 3;
  // Mostly the vertices are first used in their order (a quad's strip):
  // then the numbers stay as they are.
  std::uint32_t next = 0;
  std::size_t i = 0;
  for (; i < n && idx[i] <= next; ++i)
    if (idx[i] == next) ++next;
  if (i == n) {
    d.vertices.assign(v, v + next);
    d.indices.assign(idx, idx + n);
  } else {
    d.indices.reserve(n);
    std::uint32_t highest = 0;
    for (std::size_t j = 0; j < n; ++j) highest = std::max(highest, idx[j]);
    std::vector<std::uint32_t>& map = keep_map_;
    map.assign(std::size_t{highest} + 1, UINT32_MAX);
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t k = idx[j];
      if (map[k] == UINT32_MAX) {
        map[k] = static_cast<std::uint32_t>(d.vertices.size());
        d.vertices.push_back(v[k]);
      }
      d.indices.push_back(map[k]);
    }
  }
  for (DWORD s = 0; s < kD3DMaxTextureStages && s < d.textures.size(); ++s) {
    Texture8* t = state_.textures[s];
    if (t == nullptr || !rs.stages[s].has_texture) continue;
    d.textures[s] = t->level(0);
    d.versions[s] = t->level(0)->Version();
  }
  kept_triangles_ += count;
  SetRecordedDrawRows(&d, rs.target.height);
}

// Draws the kept draws. When they determine every pixel they draw (see
// RunDeterminesWhatItDraws), and the last run into this same target did too,
// untouched since, with draw for draw the same draws, only the boxes reached
// by the draws that differ (in either run) are drawn again: the rest already
// holds the same pixels. Within those boxes, so does a rectangle that an
// unchanged opaque draw overwrites and no changed draw after it reaches (a
// message window over a shaking scene): it is left as it stands.
void Device8::RunKeptDraws() {
  Surface8* target = pending_target_;
  const int height = static_cast<int>(target->store().height);
  const int width = static_cast<int>(target->store().width);
  const bool complete = RunDeterminesWhatItDraws(kept_);
  LastRun& last = LastRunSlot(target);
  const bool compared = complete && last.complete && last.target == target && target->Version() == last.version &&
                        PairWithLastRun(last.draws);
  std::vector<RECT>& boxes = redrawn_boxes_;
  boxes.clear();
  int top = 0, bottom = height, rows = height;
  std::size_t first_changed = 0;
  if (compared) {
    top = height;
    bottom = 0;
    kept_same_.assign(kept_.size(), 0);
    kept_alike_.assign(kept_.size(), 0);
    changed_boxes_.clear();
    first_changed = kept_.size();
    auto changed = [&](const RecordedDraw& d) {
      top = std::min(top, d.top);
      bottom = std::max(bottom, d.bottom);
      if (d.top < d.bottom && d.left < d.right) changed_boxes_.push_back(DrawBox(d));
    };
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const RecordedDraw& a = kept_[i];
      const RecordedDraw* b = kept_was_[i];
      if (b != nullptr && SameRecordedDraw(a, *b)) {
        kept_same_[i] = 1;
        kept_alike_[i] = !a.fill;
        KnowClearRect(kept_[i], *b);
        continue;
      }
      first_changed = std::min(first_changed, i);
      kept_alike_[i] = b != nullptr && SameSampledDraw(a, *b);
      changed(a);
      if (b != nullptr) changed(*b);
    }
    for (const auto& [before, d] : kept_gone_) {
      first_changed = std::min(first_changed, before);
      changed(*d);
    }
    UnderLayer* under = UpdateUnderLayer(&last, first_changed);
    // Pictures that moved: the pixels that may have changed, as runs of
    // columns; unless they make most of the target (a shaking scene), whose
    // boxes draw on all threads. Only while the draws pair slot by slot:
    // the groups are followed by the draws' places.
    if (top < bottom && last.draws.size() == kept_.size() &&
        kept_damage_.Find(target, kept_run_count_ + 1, last.used, kept_, last.draws, kept_same_, width, height,
                          &redrawn_rows_)) {
      std::int64_t pixels = 0;
      for (const std::pair<int, int>& r : redrawn_rows_.runs) pixels += r.second - r.first;
      if (pixels * 2 < std::int64_t{width} * height) {
        DrawKeptRowSpans(pixels, under);
        top = bottom = 0;
      }
    }
    // Under an under-layer, the changed draws' boxes as runs of columns:
    // each draw is set up once, however many boxes it reaches.
    if (top < bottom && under != nullptr) {
      DrawKeptRowSpans(BoxRowSpans(changed_boxes_, width, height, &redrawn_rows_), under);
      top = bottom = 0;
    }
    // When the boxes make too many pieces (a panel in tiles fading while
    // flames burn), or would set up many triangles again, their pixels as
    // runs of columns, each draw set up once; rows across the whole target
    // when those make most of it.
    rows = std::max(0, bottom - top);
    if (top < bottom && (changed_boxes_.size() > 2 * kMaxRedrawnBoxes ||
                         !DisjointBoxes(changed_boxes_, &boxes, &rows) || boxes.size() > kSpannedBoxes ||
                         RepeatedSetUps(kept_, boxes) > kRepeatedSetUps)) {
      boxes.clear();
      const std::int64_t pixels = BoxRowSpans(changed_boxes_, width, height, &redrawn_rows_);
      if (pixels * 4 < std::int64_t{width} * (bottom - top) * 3) {
        DrawKeptRowSpans(pixels, nullptr);
        top = bottom = 0;
      } else {
        boxes.assign(1, RECT{0, top, width, bottom});
      }
      rows = bottom - top;
    }
  } else {
    kept_alike_.clear();
    boxes.push_back(RECT{0, 0, width, height});
  }
  if (!boxes.empty()) {
    for (const RECT& box : boxes) {
      const RECT keep = compared ? StandingRect(box) : RECT{};
      if (Area(keep) > 0) CountKeptPixelsStood(static_cast<std::uint64_t>(Area(keep)));
      for (std::size_t i = 0; i < kept_.size(); ++i) AddKeptDraw(kept_[i], box, keep, i);
    }
    pending_.Run();
    target->TouchRows(top, bottom);
    CountKeptRowsDrawn(rows);
  }
  if (!compared) last.under.Drop();
  last.first_changed = first_changed;
  kept_alike_.clear();
  kept_was_.clear();
  kept_gone_.clear();
  // Sampled texels not used for a few runs go (the fade is over).
  constexpr std::uint64_t kSamplingRuns = 8;
  std::erase_if(kept_samplings_, [&](const std::unique_ptr<KeptSampling>& k) {
    return k->used + kSamplingRuns < kept_run_count_ + 1;
  });
  last.draws.swap(kept_);
  RetireKeptDraws();
  kept_triangles_ = 0;
  last.target = target;
  last.version = target->Version();
  last.complete = complete;
  last.used = ++kept_run_count_;
}

// Pairs this run's draws with the last run's: slot by slot while there are
// as many; otherwise (a flame line lit or gone out) the draws that came or
// went are taken to be one block, placed where the most draws on either side
// of it stay the same. A draw that came pairs with none (it is drawn anew);
// one that went is kept in kept_gone_ (its pixels are drawn again). False
// when no draw stays the same.
bool Device8::PairWithLastRun(const std::vector<RecordedDraw>& last) {
  const std::size_t n = kept_.size(), m = last.size();
  kept_was_.assign(n, nullptr);
  kept_gone_.clear();
  const std::size_t shorter = std::min(n, m), block = std::max(n, m) - shorter;
  // Of the shorter run's draws: first those in the same slot of the other,
  // the rest past the block.
  auto other = [&](std::size_t i, bool past) -> std::pair<const RecordedDraw*, const RecordedDraw*> {
    const std::size_t shift = past ? block : 0;
    return n < m ? std::pair{&kept_[i], &last[i + shift]} : std::pair{&kept_[i + shift], &last[i]};
  };
  std::size_t place = shorter;
  if (block > 0) {
    // The block before draw q of the shorter run: same[q] counts the draws
    // that stay the same on either side.
    std::vector<std::size_t>& same = pair_counts_;
    same.assign(shorter + 1, 0);
    for (std::size_t i = shorter; i-- > 0;) {
      const auto [a, b] = other(i, true);
      same[i] = same[i + 1] + SameRecordedDraw(*a, *b);
    }
    std::size_t before = 0, best = same[0];
    place = 0;
    for (std::size_t q = 1; q <= shorter; ++q) {
      const auto [a, b] = other(q - 1, false);
      before += SameRecordedDraw(*a, *b);
      if (before + same[q] > best) {
        best = before + same[q];
        place = q;
      }
    }
    if (best == 0) return false;
  }
  for (std::size_t i = 0; i < shorter; ++i) {
    const auto [a, b] = other(i, i >= place);
    kept_was_[static_cast<std::size_t>(a - kept_.data())] = b;
  }
  if (m > n)
    for (std::size_t k = 0; k < block; ++k) kept_gone_.emplace_back(place, &last[place + k]);
  return true;
}

// The under-layer of a compared run whose first changed draw is `first`
// (see UnderLayer), null when none serves: one is started when the first
// changed draw of this run and of the last both come after at least two
// draws, some of them reading a picture, and dropped as soon as a draw it
// holds changes.
UnderLayer* Device8::UpdateUnderLayer(LastRun* last, std::size_t first) {
  UnderLayer& under = last->under;
  if (!D3DUnderLayer() || under.Count() > first) under.Drop();
  if (!D3DUnderLayer() || first >= kept_.size()) return nullptr;
  const std::size_t calm = std::min(first, last->first_changed);
  if (under.Count() == 0 && calm >= 2 && UnderLayer::Worth(kept_, calm) &&
      !under.Start(calm, kept_.front().state.target, kept_.front().rect))
    return nullptr;
  return under.Count() > 0 ? &under : nullptr;
}

// Draws the kept draws over the pixels of redrawn_rows_ (`pixels` of them),
// less a rectangle that stands (see StandingRect).
void Device8::DrawKeptRowSpans(std::int64_t pixels, UnderLayer* under) {
  RowSpans& spans = redrawn_rows_;
  if (pixels == 0) return;
  RECT box{INT_MAX, spans.top, INT_MIN, spans.bottom};
  for (const std::pair<int, int>& r : spans.runs) {
    box.left = std::min<LONG>(box.left, r.first);
    box.right = std::max<LONG>(box.right, r.second);
  }
  // Every rectangle that stands (the band under a scene, a logo and a name
  // plate over it), not only the largest.
  std::vector<RECT>& keep = standing_rects_;
  keep.clear();
  StandingRect(box, &keep);
  if (!keep.empty()) {
    for (const RECT& k : keep) CountKeptPixelsStood(static_cast<std::uint64_t>(Area(k)));
    std::sort(keep.begin(), keep.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    // The runs of their rows less their columns (a run may split).
    std::vector<std::pair<int, int>> runs;
    runs.reserve(spans.runs.size() + 2 * keep.size() * static_cast<std::size_t>(spans.bottom - spans.top));
    pixels = 0;
    // The rectangles across the row, taken again where one starts or ends.
    std::vector<RECT>& across = standing_across_;
    int again = spans.top;
    for (int y = spans.top; y < spans.bottom; ++y) {
      if (y == again) {
        across.clear();
        again = spans.bottom;
        for (const RECT& c : keep) {
          if (y < c.top) {
            again = std::min(again, static_cast<int>(c.top));
          } else if (y < c.bottom) {
            across.push_back(c);
            again = std::min(again, static_cast<int>(c.bottom));
          }
        }
      }
      const std::size_t k = static_cast<std::size_t>(y - spans.top);
      const std::uint32_t from = spans.starts[k], to = spans.starts[k + 1];
      spans.starts[k] = static_cast<std::uint32_t>(runs.size());
      for (std::uint32_t i = from; i < to; ++i) {
        int a = spans.runs[i].first;
        const int b = spans.runs[i].second;
        // The rectangles in order of their left edges: what lies left of
        // one is drawn, and the run goes on from its right edge.
        for (const RECT& c : across) {
          if (a >= b) break;
          if (c.right <= a) continue;
          if (c.left >= b) break;
          if (c.left > a) runs.emplace_back(a, static_cast<int>(c.left));
          a = std::max(a, static_cast<int>(c.right));
        }
        if (a < b) runs.emplace_back(a, b);
      }
    }
    spans.starts.back() = static_cast<std::uint32_t>(runs.size());
    spans.runs.swap(runs);
    for (const std::pair<int, int>& r : spans.runs) pixels += r.second - r.first;
  }
  int rows = 0;
  for (std::size_t k = 0; k + 1 < spans.starts.size(); ++k) rows += spans.starts[k + 1] > spans.starts[k];
  std::size_t from = 0;
  if (under != nullptr) {
    under->CopyInto(kept_, spans, kept_.front().state.target, &pending_);
    from = under->Count();
  }
  for (std::size_t i = from; i < kept_.size(); ++i) AddKeptDraw(kept_[i], box, RECT{}, i);
  pending_.RunRowSpans(spans);
  pending_target_->TouchRows(spans.top, spans.bottom);
  CountKeptRowsDrawn(rows);
  CountKeptSpanPixelsDrawn(static_cast<std::uint64_t>(pixels));
}

SampledTexels* Device8::KeptSamples(std::size_t i) {
  if (i >= kept_alike_.size() || !kept_alike_[i]) return nullptr;
  const RecordedDraw& d = kept_[i];
  for (std::unique_ptr<KeptSampling>& k : kept_samplings_)
    if (SameSampledDraw(k->shape, d)) {
      k->used = kept_run_count_ + 1;
      return &k->texels;
    }
  // A few pictures, their layers within twice the target's pixels.
  constexpr std::size_t kSamplings = 32;
  const std::int64_t budget = std::int64_t{2} * d.state.target.width * d.state.target.height;
  const std::int64_t triangles = static_cast<std::int64_t>(d.indices.size() / 3);
  const std::int64_t texels = std::int64_t{d.right - d.left} * (d.bottom - d.top) * triangles;
  if (texels <= 0 || texels > budget) return nullptr;
  std::int64_t held = 0;
  for (const std::unique_ptr<KeptSampling>& k : kept_samplings_) held += k->texels.Size();
  // The last one let go lends its memory to the new one: a picture of the
  // same size (the next of a row of pictures faded one into the other)
  // then takes its layers as they are, without the memory being given back
  // and asked for again.
  std::unique_ptr<KeptSampling> spare;
  while (!kept_samplings_.empty() && (kept_samplings_.size() >= kSamplings || held + texels > budget)) {
    auto oldest = std::min_element(kept_samplings_.begin(), kept_samplings_.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    // Those of this run are in the batch already.
    if ((*oldest)->used > kept_run_count_) return nullptr;
    held -= (*oldest)->texels.Size();
    spare = std::move(*oldest);
    kept_samplings_.erase(oldest);
  }
  auto k = spare != nullptr ? std::move(spare) : std::make_unique<KeptSampling>();
  k->shape = d;
  k->used = kept_run_count_ + 1;
  k->texels.Reset(d.left, d.top, d.right, d.bottom, d.indices.size() / 3);
  kept_samplings_.push_back(std::move(k));
  return &kept_samplings_.back()->texels;
}

void Device8::AddKeptDraw(const RecordedDraw& d, const RECT& box, const RECT& keep, std::size_t index) {
  if (!Overlap(DrawBox(d), box)) return;
  RECT parts[4];
  if (d.fill) {
    const int n = Outside(Intersect(d.rect, box), keep, parts);
    for (int i = 0; i < n; ++i)
      if (Area(parts[i]) > 0) pending_.AddFill(d.state.target, parts[i], d.color);
    return;
  }
  // Pixels are drawn the same whichever rows and columns the clip keeps.
  const RECT clip = Intersect(d.state.clip, box);
  if (Area(clip) == 0) return;
  const RECT draw_box = DrawBox(d);
  SampledTexels* samples = KeptSamples(index);
  // Each part less the pixels the draw leaves as they are.
  auto add = [&](const RECT& part) {
    RECT pieces[4];
    const bool clear = d.clear_known && Overlap(part, d.clear_rect);
    const int m = clear ? Outside(part, d.clear_rect, pieces) : 1;
    if (!clear) pieces[0] = part;
    for (int k = 0; k < m; ++k) {
      if (!Overlap(pieces[k], draw_box)) continue;
      RasterState rs = d.state;
      rs.clip = pieces[k];
      pending_.AddTriangles(rs, d.vertices.data(), d.indices.data(), d.indices.size() / 3, samples);
    }
  };
  if (!Overlap(draw_box, keep)) {
    add(clip);
    return;
  }
  const int n = Outside(clip, keep, parts);
  for (int i = 0; i < n; ++i) add(parts[i]);
}

RECT Device8::StandingRect(const RECT& box, std::vector<RECT>* all) {
  RECT best{};
  const std::size_t n = kept_.size();
  for (std::size_t i = 0; i < n;) {
    RecordedDraw& d = kept_[i];
    RECT r{};
    if (!kept_same_[i] || Area(Intersect(DrawBox(d), box)) < kStandingStart ||
        !OpaqueRect(d, *kept_was_[i], &r)) {
      ++i;
      continue;
    }
    // The unchanged opaque draws that follow; those side by side (the tiles
    // of a picture) make one rectangle.
    constexpr int kGroup = 8;
    RECT rects[kGroup] = {r};
    int m = 1;
    std::size_t j = i + 1;
    for (RECT next{}; j < n && m < kGroup && kept_same_[j] && OpaqueRect(kept_[j], *kept_was_[j], &next); ++j)
      rects[m++] = next;
    for (bool joined = true; joined;) {
      joined = false;
      for (int a = 0; a < m && !joined; ++a)
        for (int b = a + 1; b < m && !joined; ++b)
          if (Join(rects[a], rects[b], &rects[a])) {
            rects[b] = rects[--m];
            joined = true;
          }
    }
    for (int g = 0; g < m; ++g) {
      r = Intersect(rects[g], box);
      // Every later draw that changed (as drawn now or last time) is cut
      // away, and every draw gone since the last run that came after the
      // first of these.
      auto cut = [&r](const RecordedDraw* e) {
        if (e == nullptr) return;
        const RECT reach = e->fill ? e->rect : DrawBox(*e);
        if (Overlap(reach, r)) r = LargestOutside(r, reach);
      };
      for (std::size_t k = j; k < n && Area(r) > 0; ++k) {
        if (kept_same_[k]) continue;
        cut(&kept_[k]);
        cut(kept_was_[k]);
      }
      for (const auto& [before, e] : kept_gone_)
        if (before > i) cut(e);
      if (Area(r) > Area(best)) best = r;
      if (all != nullptr && Area(r) >= kStandingArea) all->push_back(r);
    }
    i = j;
  }
  return Area(best) >= kStandingArea ? best : RECT{};
}

Device8::LastRun& Device8::LastRunSlot(const Surface8* target) {
  LastRun* oldest = &last_runs_[0];
  for (LastRun& r : last_runs_) {
    if (r.used != 0 && r.target == target) return r;
    if (r.used < oldest->used) oldest = &r;
  }
  return *oldest;
}

}  // namespace platform
