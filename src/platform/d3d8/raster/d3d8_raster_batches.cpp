// The software rasteriser: batches of draws.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

using namespace raster;

// ---- Batches ----------------------------------------------------------------------------

namespace {

// About what one pixel of a triangle costs, in quarters of a plain pixel (a
// copy or a blend of a row of texels): a picture turned across the rows is
// sampled pixel by pixel at scattered texels, four of them under LINEAR. The
// share of a batch's work decides whether and where its rows are split over
// the band threads, so a turned picture counts for more than its pixels:
// one over a whole 1280 x 720 screen is then worth the band threads. It
// counts 2.75 times rather than the 4 or so it costs, so that the title
// screen at 800 x 600 (its turning discs over a picture) stays on one thread,
// as it did: its frame is drawn well within the frame's time there, and the
// band threads would cost it about a quarter more processor time. An
// upright picture drawn enlarged under LINEAR (the zoom transitions' two
// pictures over the whole screen) blends each pixel down from two filtered
// texel rows and counts one and a half; shrunk (every layer at 800 x 600) it
// counts as one.
int PixelCost(const RasterState& st, const Tri& t) {
  if (t.copy || t.solid || !t.simple) return 4;
  // StageSet(st, 0), without the call (once a triangle of every draw).
  const int set = st.program != RasterPixelProgram::kNone ? 0 : static_cast<int>(st.stages[0].tex_coord_index & 3);
  if (!t.perspective && t.tex[set][1].b == 0.0f) {  // upright: sampled by rows
    const float step = t.tex[set][0].b * static_cast<float>(st.stages[0].sampler.width);
    return t.linear[0] && step <= 1.0f && step >= -1.0f ? 6 : 4;
  }
  return t.linear[0] ? 11 : 6;
}

// The same bytes (memcmp's answer), a vertex in four 16-byte compares.
bool SameVertexBytes(const RasterVertex& a, const RasterVertex& b) {
  static_assert(sizeof(RasterVertex) == 64);
  const auto* pa = reinterpret_cast<const __m128i*>(&a);
  const auto* pb = reinterpret_cast<const __m128i*>(&b);
  const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128(pa), _mm_loadu_si128(pb));
  const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1));
  const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128(pa + 2), _mm_loadu_si128(pb + 2));
  const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128(pa + 3), _mm_loadu_si128(pb + 3));
  return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) == 0xFFFF;
}

// Kept by each thread, so that its vectors keep their memory.
BandScratch& ThreadScratch() {
  thread_local BandScratch scratch;
  return scratch;
}

}  // namespace

struct RasterBatch::Impl {
  RasterSurface target;
  std::vector<std::unique_ptr<PreparedState>> states;
  std::size_t states_used = 0;
  std::vector<PreparedDraw> draws;
  std::size_t draws_used = 0;
  std::size_t triangles = 0;
  std::int64_t work = 0;
  int top = 0, bottom = -1;
  // A triangle or fill after the first one overwrites what lies below it;
  // the draws from hide_end on overwrite nothing drawn before them.
  bool hides = false;
  std::size_t hide_end = 0;
  // The box of the draws so far.
  int box_left = 0, box_right = -1, box_top = 0, box_bottom = -1;
  // Some draw runs a pixel program.
  bool programs = false;
  // Textures found to hold alpha 255 everywhere (or not) during this batch.
  struct OpaqueScan {
    const BYTE* bits;
    int pitch, width, height;
    bool opaque;
  };
  std::vector<OpaqueScan> scans;
  // Band cuts of a run on several threads.
  std::vector<std::int64_t> row_work;
  // The runs of rows of a batch drawn in one pass on several threads, one
  // a thread, and the work of the rows before each row.
  std::array<SharedRows, 8> runs;
  std::vector<std::int64_t> work_before;
  std::vector<int> band_starts;
  // The bands of a run on several threads in the order they are taken, and
  // their work.
  std::vector<std::uint32_t> band_order;
  std::vector<std::int64_t> band_work;
  // The one pass over all rows on several threads: runs_used runs of the
  // draws' rows (runs), the work before each row from pass_top on (work_before).
  RasterSurface pass_target{};
  std::size_t pass_count = 0;
  int pass_top = 0, runs_used = 0;
  std::uint64_t pass_serial = 0;
  std::function<void(int)> pass_job;
  RunClaims claims;
  // StartBands' number while the band threads draw the pass, or 0.
  std::uint64_t started = 0;
  // The entries of the draws over all rows, for bands skipping hidden spans.
  std::vector<BandEntry> all_entries;
  // The draws that reach each band, in order: band k's are band_draws[band_offsets[k] ..
  // band_offsets[k + 1]).
  std::vector<std::uint32_t> band_draws, band_offsets, band_fill;
  // Each draw's first and last row, side by side: a run lists the draws
  // over its bands from these, without reading each large draw once more.
  std::vector<std::array<int, 2>> draw_rows;

  // Lists the draws over each band; cuts[0 .. bands] are the bands' first
  // rows counted from row `origin`, cuts[bands] the row after the last band.
  // `every` > 0: the cuts are its multiples (but the last), so that a row's
  // band is found by a division.
  void IndexBands(const int* cuts, int bands, int origin, int every = 0) {
    band_offsets.assign(static_cast<std::size_t>(bands) + 1, 0);
    const int last = cuts[bands] - 1;
    auto for_bands = [&](const std::array<int, 2>& d, auto&& use) {
      const int r0 = std::max(d[0] - origin, 0), r1 = std::min(d[1] - origin, last);
      if (r0 > r1) return;
      int k = every > 0 ? r0 / every
                        : static_cast<int>(std::upper_bound(cuts, cuts + bands + 1, r0) - cuts) - 1;
      for (; k < bands && cuts[k] <= r1; ++k) use(k);
    };
    for (std::size_t i = 0; i < draws_used; ++i)
      for_bands(draw_rows[i], [&](int k) { ++band_offsets[static_cast<std::size_t>(k) + 1]; });
    for (std::size_t k = 1; k < band_offsets.size(); ++k) band_offsets[k] += band_offsets[k - 1];
    band_draws.resize(band_offsets.back());
    band_fill.assign(band_offsets.begin(), band_offsets.end() - 1);
    for (std::size_t i = 0; i < draws_used; ++i)
      for_bands(draw_rows[i], [&](int k) {
        band_draws[band_fill[static_cast<std::size_t>(k)]++] = static_cast<std::uint32_t>(i);
      });
  }

  bool TextureOpaque(const Sampler& smp) {
    for (const OpaqueScan& o : scans)
      if (o.bits == smp.bits && o.pitch == smp.pitch && o.width == smp.w && o.height == smp.h) return o.opaque;
    bool opaque = false;
    // Only small pictures are read through; a large one is taken as not opaque.
    if (smp.format == D3DFMT_A8R8G8B8 && static_cast<std::int64_t>(smp.w) * smp.h <= 256 * 256) {
      CountPictureAlphaRead();
      std::uint32_t all = 0xFF000000u;
      for (int y = 0; y < smp.h; ++y) {
        const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(y) * smp.pitch;
        for (int x = 0; x < smp.w; ++x) {
          std::uint32_t v;
          std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
          all &= v;
        }
        if ((all >> 24) != 255) break;
      }
      opaque = (all >> 24) == 255;
    }
    scans.push_back(OpaqueScan{smp.bits, smp.pitch, smp.w, smp.h, opaque});
    return opaque;
  }

  // Marks the triangles of d whose pixels do not depend on the target's.
  void MarkOpaque(PreparedState& ps, PreparedDraw& d) {
    const RasterState& st = ps.st;
    if (st.program != RasterPixelProgram::kNone) programs = true;
    const Replacing replacing = ps.replacing;
    for (Tri& t : d.tris) {
      if (!ps.linear_set) {
        for (int s = 0; s < 8; ++s) ps.dc.samplers[s].linear = t.linear[s];
        std::memcpy(ps.linear, t.linear, sizeof(ps.linear));
        ps.linear_set = true;
      }
      t.state_linear = std::memcmp(t.linear, ps.linear, sizeof(ps.linear)) == 0;
      const Overwrites over = TriOverwrites(replacing, t);
      t.opaque = over == Overwrites::kYes;
      // Asked once a state: its picture is the same for all its draws.
      if (over == Overwrites::kIfPictureOpaque && ps.opaque_texture < 0) {
        const Sampler& smp = ps.dc.samplers[0];
        const bool plain = !smp.present || !D3DFormatHasAlpha(smp.format) || smp.opaque;
        // A picture the device has read through already (glyphs, a window
        // drawn every frame) is not read again.
        if (plain || smp.translucent) {
          ps.opaque_texture = plain ? 1 : 0;
        } else {
          // Reading the picture through pays only where the draw covers
          // enough of the earlier ones.
          const std::int64_t w = std::min(d.right, box_right) - std::max(d.left, box_left) + 1;
          const std::int64_t h = std::min(d.bottom, box_bottom) - std::max(d.top, box_top) + 1;
          if (w > 0 && h > 0 && w * h * 4 >= static_cast<std::int64_t>(smp.w) * smp.h)
            ps.opaque_texture = TextureOpaque(smp) ? 1 : 0;
        }
      }
      if (over == Overwrites::kIfPictureOpaque) t.opaque = ps.opaque_texture == 1;
      if (t.opaque && (draws_used > 0 || &t != &d.tris.front())) {
        hides = true;
        hide_end = draws_used + 1;
      }
    }
  }

  // The work of the pass's rows before row y of the target.
  std::int64_t WorkTo(int y) const { return work_before[static_cast<std::size_t>(y - pass_top)]; }
  // The first row from `first` (before `end`) before which lies `w` of the pass's work.
  int RowAt(int first, int end, std::int64_t w) const {
    const auto from = work_before.begin() + (first - pass_top), to = work_before.begin() + (end - pass_top);
    return pass_top + static_cast<int>(std::lower_bound(from, to, w) - work_before.begin());
  }
  // A run of the pass: its rows from the top down, then the lower half of
  // the work left of whichever run has the most, until none has any. The
  // run is the one this thread drew the last time if it is free, else the
  // first free one from k on: a thread drawing the same rows frame after
  // frame finds what it left of them in its own caches (a frame over four
  // threads was drawn 5-8 % faster than with the runs taken in the order
  // the threads came).
  void DrawRun(int k) {
    BandScratch& scratch = ThreadScratch();
    k = claims.Claim(scratch.run, k, runs_used);
    if (k < 0) return;
    scratch.run = k;
    scratch.state = nullptr;
    SetProgramRowBatch(pass_serial);
    const PreparedDraw* list = draws.data();
    SharedRows& own = runs[static_cast<std::size_t>(k)];
    int first = 0, end = 0;
    own.Left(&first, &end);
    if (first < end) DrawRowsHidden(list, pass_count, pass_target, first, end - 1, &scratch, &all_entries, &own);
    // The lower half of a run's work left, or all of a short one.
    auto lower_half = [&](int a, int e) {
      constexpr int kWholeRows = 4;
      if (e - a <= kWholeRows) return a;
      return RowAt(a, e, WorkTo(a) + (WorkTo(e) - WorkTo(a)) / 2);
    };
    for (;;) {
      // The run with the most work left.
      SharedRows* most = nullptr;
      std::int64_t most_work = 0;
      for (int v = 0; v < runs_used; ++v) {
        runs[static_cast<std::size_t>(v)].Left(&first, &end);
        if (first < end && WorkTo(end) - WorkTo(first) > most_work) {
          most_work = WorkTo(end) - WorkTo(first);
          most = &runs[static_cast<std::size_t>(v)];
        }
      }
      if (most == nullptr) break;
      if (most->Steal(lower_half, &first, &end))
        DrawRowsHidden(list, pass_count, pass_target, first, end - 1, &scratch, &all_entries);
    }
    SetProgramRowBatch(0);
  }

  // ---- The steps of a run (RasterBatch::Run) ----

  // The draws that go through the hidden-span pass: all of them, or, where a
  // few draws lead to the last that hides anything and many follow it (drops
  // of rain over a background), those few and the one right after it (which
  // the pass may blend together with it); the rest are drawn over their rows
  // as they are. A frame's few layers, or many draws hiding one another, keep
  // the one pass. None without hidden spans.
  std::size_t HiddenCount(bool hidden) const {
    constexpr std::size_t kFewBefore = 16, kManyAfter = 64;
    if (!hidden) return 0;
    if (hide_end + 1 <= kFewBefore && hide_end + 1 + kManyAfter <= draws_used) return hide_end + 1;
    return draws_used;
  }

  // A band of rows drawn: band k is rows top + band_starts[k] ..
  // top + band_starts[k + 1] - 1, with the draws that reach them.
  struct Bands {
    Impl& b;
    bool hidden;
    std::size_t hidden_count;
    std::uint64_t serial;
    // Draws that only set the target's unused byte (see KnowSetRows).
    bool sets_only = false;
    // Set for many bands: each band's entries are cut from those of all rows.
    const std::vector<BandEntry>* all_entries = nullptr;

    void operator()(int k) const {
      const std::size_t count = b.draws_used;
      const PreparedDraw* prepared = b.draws.data();
      const int r0 = b.top + b.band_starts[static_cast<std::size_t>(k)];
      const int r1 = b.top + b.band_starts[static_cast<std::size_t>(k) + 1] - 1;
      BandScratch& scratch = ThreadScratch();
      scratch.state = nullptr;
      SetProgramRowBatch(serial);
      if (hidden) DrawRowsHidden(prepared, hidden_count, b.target, r0, r1, &scratch, all_entries);
      if (hidden_count < count) {
        const std::uint32_t* list = b.band_draws.data();
        const std::uint32_t begin = b.band_offsets[static_cast<std::size_t>(k)];
        const std::uint32_t end = b.band_offsets[static_cast<std::size_t>(k) + 1];
        // A blur pass's quads draw each row together.
        if (!b.programs || !DrawBlurPassRows(prepared, list + begin, end - begin, r0, r1, &scratch)) {
          if (sets_only) KnowSetRows(prepared, list + begin, end - begin, hidden_count, b.target, r0, r1, &scratch);
          for (std::uint32_t j = begin; j < end; ++j)
            if (list[j] >= hidden_count) DrawRows(prepared[list[j]], b.target, r0, r1, &scratch);
          ForgetSetRows(&scratch);
        }
      }
      SetProgramRowBatch(0);
    }
  };

  // The rows of a band: about 64 KiB of target, and enough bands that a
  // thread which falls behind (or is not scheduled) holds up only a small
  // part.
  int BandRows(int threads, std::size_t hidden_count) const {
    const int rows = bottom - top + 1;
    const int row_bytes = std::max(1, target.width * D3DFormatBytes(target.format));
    int band_rows = std::max(4, (64 << 10) / row_bytes);
    if (threads > 1) band_rows = std::min(band_rows, std::max(4, rows / (threads * 3)));
    // Many small draws each reaching many bands (a spray of thin streaks
    // turned every way): a draw's part of a band is then a few short pieces
    // of rows, and setting up its walk band after band costs more than
    // keeping the band's pixels in cache saves. Such a batch takes bands
    // four times as tall.
    if (hidden_count < draws_used && draws_used > 16) {
      std::int64_t pieces = 0, pixels = 0;
      for (std::size_t i = 0; i < draws_used; ++i) {
        const PreparedDraw& d = draws[i];
        pieces += (d.bottom - d.top) / band_rows + 1;
        if (d.state == nullptr) {
          pixels += static_cast<std::int64_t>(d.fill.right - d.fill.left) * (d.fill.bottom - d.fill.top);
          continue;
        }
        // Twice a triangle's area in subpixels squared: the cross product of two edges.
        for (const Tri& t : d.tris) {
          const std::int64_t cross = t.e[0].dx * t.e[1].dy - t.e[0].dy * t.e[1].dx;
          pixels += (cross < 0 ? -cross : cross) >> (2 * kSubBits + 1);
        }
      }
      if (pixels < pieces * 256) band_rows *= 4;
    }
    return band_rows;
  }

  // Bands of band_rows rows each, drawn on the calling thread.
  void CutBandsByRows(Bands* run, int band_rows) {
    const int rows = bottom - top + 1;
    // Skipping hidden spans draws row by row already: one pass over all
    // rows, unless draws follow the last that hides anything.
    if (run->hidden && run->hidden_count == draws_used) band_rows = rows;
    band_starts.clear();
    for (int r = 0; r < rows; r += band_rows) band_starts.push_back(r);
    band_starts.push_back(rows);
    const int count_bands = static_cast<int>(band_starts.size()) - 1;
    if (run->hidden_count < draws_used) IndexBands(band_starts.data(), count_bands, top, band_rows);
    if (run->hidden && count_bands > 1) {
      CollectBandEntries(draws.data(), run->hidden_count, top, top + rows - 1, &all_entries);
      run->all_entries = &all_entries;
    }
  }

  // Each row's work (row_work), cutting bands by the draws' work rather than
  // by rows: many small draws in one place (a spray from a point) are shared
  // out like a full frame. Returns the work of all rows.
  std::int64_t WeighRows() {
    const int rows = bottom - top + 1;
    std::vector<std::int64_t>& w = row_work;
    w.assign(static_cast<std::size_t>(rows) + 1, 0);
    auto add = [&](int y0, int y1, std::int64_t n) {
      w[static_cast<std::size_t>(y0 - top)] += n;
      w[static_cast<std::size_t>(y1 - top + 1)] -= n;
    };
    for (std::size_t i = 0; i < draws_used; ++i) {
      const PreparedDraw& d = draws[i];
      if (d.state == nullptr) {
        add(d.top, d.bottom, (d.fill.right - d.fill.left) / 4 + 1);
        continue;
      }
      for (const Tri& t : d.tris) add(t.y0, t.y1, static_cast<std::int64_t>(t.box_width) * PixelCost(d.state->st, t) / 4);
    }
    std::int64_t total = 0, running = 0;
    for (int r = 0; r < rows; ++r) {
      running += w[static_cast<std::size_t>(r)];
      w[static_cast<std::size_t>(r)] = running + 16;  // a row costs a little even when empty
      total += running + 16;
    }
    return total;
  }

  // One pass over all rows, as on one thread: each thread draws a run of
  // rows of about equal work from its top down, the rows it fetched ahead
  // being its next ones, and helps with the others' runs once its own is
  // done. (Bands drawn one after another by different threads each start
  // cold, and set up their draws' pieces again.) Returns the runs planned.
  int PlanPass(int threads, std::int64_t total, std::uint64_t serial) {
    const int rows = bottom - top + 1;
    work_before.resize(static_cast<std::size_t>(rows) + 1);
    work_before[0] = 0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r) work_before[r + 1] = work_before[r] + row_work[r];
    pass_top = top;
    const int count_runs = std::min<int>({threads, rows, static_cast<int>(runs.size())});
    for (int k = 0, first = top; k < count_runs; ++k) {
      const int runs_after = count_runs - k - 1;
      int end = runs_after == 0 ? top + rows : RowAt(first + 1, top + rows, total * (k + 1) / count_runs);
      end = std::clamp(end, first + 1, top + rows - runs_after);
      runs[static_cast<std::size_t>(k)].Reset(first, end);
      first = end;
    }
    CollectBandEntries(draws.data(), draws_used, top, top + rows - 1, &all_entries);
    pass_target = target;
    pass_count = draws_used;
    runs_used = count_runs;
    pass_serial = serial;
    claims.Reset();
    if (!pass_job) pass_job = [this](int k) { DrawRun(k); };
    return count_runs;
  }

  // Bands of about a quarter of a thread's share of the work (at most
  // band_rows rows), in band_starts, listed in band_order costliest first:
  // the last ones taken are then the cheapest, and the threads finish close
  // together (a frame's message window and its text lie in its bottom rows,
  // the last bands in row order).
  void CutBandsByWork(Bands* run, int threads, int band_rows, std::int64_t total) {
    const int rows = bottom - top + 1;
    const std::int64_t share = std::max<std::int64_t>(1, total / (threads * 4));
    band_starts.clear();
    band_work.clear();
    std::int64_t taken = 0;
    for (int r = 0, start = 0; r < rows; ++r) {
      taken += row_work[static_cast<std::size_t>(r)];
      if (taken >= share || r + 1 - start >= band_rows || r + 1 == rows) {
        band_starts.push_back(start);
        band_work.push_back(taken);
        start = r + 1;
        taken = 0;
      }
    }
    band_starts.push_back(rows);
    const int count_bands = static_cast<int>(band_starts.size()) - 1;
    if (run->hidden_count < draws_used) IndexBands(band_starts.data(), count_bands, top);
    if (run->hidden) {
      CollectBandEntries(draws.data(), run->hidden_count, top, top + rows - 1, &all_entries);
      run->all_entries = &all_entries;
    }
    band_order.resize(static_cast<std::size_t>(count_bands));
    for (std::size_t k = 0; k < band_order.size(); ++k) band_order[k] = static_cast<std::uint32_t>(k);
    std::sort(band_order.begin(), band_order.end(), [&](std::uint32_t l, std::uint32_t r) {
      return band_work[l] != band_work[r] ? band_work[l] > band_work[r] : l < r;
    });
  }

  bool SameTarget(const RasterSurface& t) const {
    return t.bits == target.bits && t.pitch == target.pitch && t.width == target.width &&
           t.height == target.height && t.format == target.format;
  }
  // A slot for the next draw; the vectors keep their memory from batch to batch.
  PreparedDraw* NextDraw() {
    if (draws_used == draws.size()) draws.emplace_back();
    return &draws[draws_used];
  }
  void Commit(const PreparedDraw& d) {
    if (draws_used == 0) {
      top = d.top;
      bottom = d.bottom;
    } else {
      top = std::min(top, d.top);
      bottom = std::max(bottom, d.bottom);
    }
    if (d.state == nullptr && draws_used > 0) {
      hides = true;
      hide_end = draws_used + 1;
    }
    if (draws_used == 0) {
      box_left = d.left;
      box_right = d.right;
      box_top = d.top;
      box_bottom = d.bottom;
    } else {
      box_left = std::min(box_left, d.left);
      box_right = std::max(box_right, d.right);
      box_top = std::min(box_top, d.top);
      box_bottom = std::max(box_bottom, d.bottom);
    }
    // Grown, never shrunk: only the first draws_used are read.
    if (draw_rows.size() <= draws_used) draw_rows.resize(draws_used + 1);
    draw_rows[draws_used] = {d.top, d.bottom};
    ++draws_used;
    triangles += d.tris.size();
    work += d.work;
  }
  void Reset() {
    draws_used = 0;
    states_used = 0;
    triangles = 0;
    work = 0;
    hides = false;
    hide_end = 0;
    programs = false;
    scans.clear();
    box_right = box_left - 1;
    box_bottom = box_top - 1;
  }
};

RasterBatch::RasterBatch() : impl_(std::make_unique<Impl>()) {}
RasterBatch::~RasterBatch() { Finish(); }

void RasterBatch::Finish() {
  if (flight_ == nullptr || flight_->started == 0) return;
  FinishBands(flight_->started);
  flight_->started = 0;
  flight_->Reset();
}

bool RasterBatch::Empty() const { return impl_->draws_used == 0; }
std::size_t RasterBatch::DrawCount() const { return impl_->draws_used; }
std::size_t RasterBatch::TriangleCount() const { return impl_->triangles; }

void RasterBatch::AddTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                               std::size_t triangle_count, SampledTexels* samples) {
  Impl& b = *impl_;
  if (triangle_count == 0) return;
  if (b.draws_used > 0 && !b.SameTarget(state.target)) Run();
  // The state is kept once for the draws that share it; draws often take
  // turns between several (the tiles of a few pictures).
  PreparedState* ps = nullptr;
  for (std::size_t k = b.states_used, seen = 0; k > 0 && seen < 16; --k, ++seen)
    if (b.states[k - 1]->source.stages[0].sampler.bits == state.stages[0].sampler.bits &&
        SameState(b.states[k - 1]->source, state)) {
      ps = b.states[k - 1].get();
      break;
    }
  bool fresh = false;
  if (ps == nullptr) {
    if (b.states_used == b.states.size()) b.states.push_back(std::make_unique<PreparedState>());
    ps = b.states[b.states_used].get();
    if (!PrepareState(state, ps)) return;
    ++b.states_used;
    fresh = true;
  }
  PreparedDraw* d = b.NextDraw();
  PreparedDraw::SetupKey& key = d->setup_key;
  // The vertices first: those of a moving draw differ at once.
  const unsigned paths = key.valid || key.wait <= 1 ? SetupPaths() : 0;
  // Kept sampled texels belong to this frame's redraw: such a draw is set up
  // afresh and not kept.
  bool same = samples == nullptr && key.valid && key.paths == paths && key.vertices.size() == triangle_count * 3;
  for (std::size_t i = 0; same && i < triangle_count * 3; ++i) same = SameVertexBytes(key.vertices[i], vertices[indices[i]]);
  // A key made from this batch's copy of ps's state holds one equal to it,
  // and so to this one.
  same = same && (key.state == ps->key_state || SameState(*key.state, state));
  if (same && key.state != ps->key_state) {
    // Equal copies: the draws of ps take one of them, so that the next
    // draws of ps this time, and the same draws the next time, find it
    // without comparing (forty glyphs of one state compare once).
    if (ps->key_state == nullptr)
      ps->key_state = key.state;
    else
      key.state = ps->key_state;
  }
  if (same) {
    // Set up from the same state and vertices: the same triangles.
    d->state = ps;
    d->work = key.work;
    key.plans.CountAgain();
    CountKeptTriangleSetup();
  } else {
    // Keeping costs about what comparing saves: not for a moving draw,
    // except now and then (it may stop).
    const BYTE* picture = state.stages[0].sampler.bits;
    bool keep = samples == nullptr;
    if (keep && key.picture == picture && (key.valid || key.wait > 0)) {
      key.wait = key.valid ? 15 : key.wait - 1;
      keep = key.wait == 0;
    } else {
      key.wait = 0;
    }
    key.picture = picture;
    key.valid = false;
    const SetupPlans before = keep ? SetupPlans::Now() : SetupPlans{};
    if (!PrepareTriangles(*ps, vertices, indices, triangle_count, d, samples)) {
      if (fresh) --b.states_used;  // a state no draw uses
      return;
    }
    // Kept unless it planned a pixel program's or a mask's rows; the plans
    // it counted are counted again whenever it is taken.
    const SetupPlans plans = keep ? SetupPlans::Now().Since(before) : SetupPlans{};
    if (keep && state.program == RasterPixelProgram::kNone && plans.counts[3] == 0 && plans.counts[4] == 0 &&
        plans.counts[5] == 0) {
      key.plans = plans;
      key.valid = true;
      key.paths = paths;
      if (ps->key_state == nullptr) {
        auto copy = std::make_shared<RasterState>();
        std::memcpy(copy.get(), &state, sizeof(RasterState));  // padding too: see SameState
        ps->key_state = std::move(copy);
      }
      key.state = ps->key_state;
      key.vertices.resize(triangle_count * 3);
      for (std::size_t i = 0; i < triangle_count * 3; ++i) key.vertices[i] = vertices[indices[i]];
      key.work = d->work;
    }
  }
  for (const Tri& t : d->tris)
    d->work += static_cast<std::int64_t>(t.y1 - t.y0 + 1) * t.box_width / 2 * (PixelCost(ps->st, t) - 4) / 4;
  b.MarkOpaque(*ps, *d);
  if (b.draws_used == 0) b.target = state.target;
  b.Commit(*d);
}

void RasterBatch::AddFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color) {
  Impl& b = *impl_;
  if (b.draws_used > 0 && !b.SameTarget(target)) Run();
  PreparedDraw* d = b.NextDraw();
  if (!PrepareFill(target, rect, color, d)) return;
  if (b.draws_used == 0) b.target = target;
  b.Commit(*d);
}

void RasterBatch::Discard() { impl_->Reset(); }

void RasterBatch::ReleaseMemory() {
  Finish();
  impl_ = std::make_unique<Impl>();
  flight_.reset();
}

bool RasterBatch::Run(bool start_only) {
  Impl& b = *impl_;
  if (b.draws_used == 0) return false;
  const std::size_t count = b.draws_used;
  const PreparedDraw* draws = b.draws.data();
  // Every draw, in order, on rows r0..r1: the rows stay in cache from the
  // first draw to the last. Each pixel depends only on the draws over it, so
  // the split into bands does not change the result.
  const bool hidden = b.hides && !b.programs && D3DHiddenSpanSkipping();
  if (hidden) CountHiddenSpanBatch();
  Impl::Bands run{b, hidden, b.HiddenCount(hidden), NextProgramRowBatch()};
  for (std::size_t i = run.hidden_count; i < count && !run.sets_only; ++i) run.sets_only = draws[i].blends_to_nothing;
  const int threads = D3DRasterThreads();
  const int band_rows = b.BandRows(threads, run.hidden_count);
  const int rows = b.bottom - b.top + 1;
  const int bands = (rows + band_rows - 1) / band_rows;
  // Small batches are not worth waking the other threads for. On the
  // machine's own count, nor is anything under about two screens of shaded
  // pixels (a moved picture under a message window, say): one thread draws
  // it well within a frame at 60 a second, and waking, sharing and waiting
  // cost more processor time than they save.
  const std::int64_t threaded_work = D3DRasterThreadsSet() ? 64 * 1024 : 2048 * 1024;
  if (threads <= 1 || b.work < threaded_work || bands < 2) {
    b.CutBandsByRows(&run, band_rows);
    Finish();
    for (int k = 0; k < static_cast<int>(b.band_starts.size()) - 1; ++k) run(k);
    b.Reset();
    return false;
  }
  const std::int64_t total = b.WeighRows();
  if (hidden && run.hidden_count == count) {
    const int count_runs = b.PlanPass(threads, total, run.serial);
    // Planned while the batch before it may still be drawing.
    Finish();
    if (start_only) {
      b.started = StartBands(count_runs, &b.pass_job);
      if (flight_ == nullptr) flight_ = std::make_unique<Impl>();
      impl_.swap(flight_);
      return true;
    }
    RunBands(count_runs, b.pass_job);
    b.Reset();
    return false;
  }
  b.CutBandsByWork(&run, threads, band_rows, total);
  std::function<void(int)> job = [&](int i) { run(static_cast<int>(b.band_order[static_cast<std::size_t>(i)])); };
  Finish();
  RunBands(static_cast<int>(b.band_order.size()), job);
  b.Reset();
  return false;
}

void RasterBatch::RunRowSpans(const RowSpans& spans) {
  Impl& b = *impl_;
  Finish();
  if (b.draws_used == 0) return;
  const bool hidden = b.hides && !b.programs && D3DHiddenSpanSkipping();
  if (hidden) CountHiddenSpanBatch();
  thread_local BandScratch scratch;
  scratch.state = nullptr;
  SetProgramRowBatch(NextProgramRowBatch());
  DrawRowSpans(b.draws.data(), b.draws_used, b.target, spans, hidden, &scratch);
  SetProgramRowBatch(0);
  b.Reset();
}

void RasterizeTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                        std::size_t triangle_count) {
  // One draw is a batch of one; its buffers are kept per thread.
  thread_local RasterBatch batch;
  batch.AddTriangles(state, vertices, indices, triangle_count);
  batch.Run();
}

}  // namespace platform
