// The software rasteriser: the rows of a batch's prepared draws, band by
// band: each draw's rows (DrawRows), a blur pass's quads together, the
// pieces of rows left once hidden spans are skipped (DrawRowsHidden), and
// the joined forms of their rows (1:1 rows over a copy's, pairs of
// triangles, fades over a picture). Kept in one file: a row's steps call one
// another for every row and are inlined into each other.
#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"
#include "platform/d3d8/raster/programs/d3d8_blur_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::raster {

// The context a triangle is shaded with: its state's, or a copy with the
// triangle's own filters.
const DrawContext& TriContext(const PreparedState& ps, const Tri& t, BandScratch* scratch) {
  if (t.state_linear) return ps.dc;
  if (scratch->state != &ps) {
    scratch->dc = ps.dc;
    scratch->state = &ps;
  }
  for (int s = 0; s < 8; ++s) scratch->dc.samplers[s].linear = t.linear[s];
  return scratch->dc;
}

// Row y, pixels xl..xr, of a triangle with blend_rows, with ShadeRow's
// coordinates; false (nothing drawn) where SampleBlendSpanAvx2 leaves it.
bool BlendRowInPlace(const RasterSurface& target, const Tri& t, int y, int xl, int xr) {
  const float fy = static_cast<float>(y);
  const Plane& pu = t.tex[t.blend_set][0];
  const Plane& pv = t.tex[t.blend_set][1];
  const raster_simd::SpanCoords sc{pu.Row(fy), pu.b, pv.Row(fy), pv.b, t.q.Row(fy), t.q.b, t.perspective, pu.c, pv.c};
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  if (y + 2 <= t.y1) PrefetchTargetRow(target, y + 2, xl, xr - xl + 1);
  const int n = xr - xl + 1;
  return RowKernels().avx512 ? raster_simd::SampleBlendSpanAvx512(t.blend_texture, sc, xl, n, t.blend_form, dst)
                      : raster_simd::SampleBlendSpanAvx2(t.blend_texture, sc, xl, n, t.blend_form, dst);
}

// How far down the texel row fetched ahead of a 1:1 row lies: the row drawn
// next reads it, and a picture's rows lie too far apart for the processor's
// own prefetch to start early on each. One row: fetched two rows ahead, the
// lines of a frame's pictures and background crowd the first-level cache
// before their turn (a frame of three pictures over a background on one
// thread: 330 -> 312 us).
constexpr int kTexelRowsAhead = 1;

// A texel row `rows` rows below p, which has the given pitch.
inline const std::uint32_t* RowsDown(const void* p, std::ptrdiff_t rows, std::ptrdiff_t pitch) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(p) + rows * pitch);
}

// The texels of row y, pixels xl..xr, of a triangle with texel_rows, and
// those kTexelRowsAhead rows down (null past the texture); null where the
// row's texels leave the texture, or without AVX2.
const std::uint32_t* TexelSource(const DrawContext& dc, const Tri& t, int y, int xl, int xr,
                                 const std::uint32_t** ahead) {
  const Sampler& smp = dc.samplers[0];
  const int sx = xl + t.off_s, sy = y + t.off_t, n = xr - xl + 1;
  if (sx < 0 || sy < 0 || sy >= smp.h || sx + n > smp.w || n <= 0 || !RowKernels().avx2) return nullptr;
  const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(sy) * smp.pitch + static_cast<std::ptrdiff_t>(sx) * 4;
  *ahead = sy + kTexelRowsAhead < smp.h ? RowsDown(row, kTexelRowsAhead, smp.pitch) : nullptr;
  return reinterpret_cast<const std::uint32_t*>(row);
}

// TexelSource for a piece of a triangle with texel_rows, from its entry's
// RowTexels.
static const std::uint32_t* PieceTexels(const RowPiece& piece, int y, int xl, int xr, const std::uint32_t** ahead) {
  const RowTexels& p = *piece.tx;
  const int sx = xl + p.off_s, sy = y + p.off_t, n = xr - xl + 1;
  if (sx < 0 || sy < 0 || sy >= p.height || sx + n > p.width || n <= 0 || !RowKernels().avx2) return nullptr;
  const BYTE* row = p.texels + static_cast<std::ptrdiff_t>(sy) * p.pitch + static_cast<std::ptrdiff_t>(sx) * 4;
  *ahead = sy + kTexelRowsAhead < p.height ? RowsDown(row, kTexelRowsAhead, p.pitch) : nullptr;
  return reinterpret_cast<const std::uint32_t*>(row);
}

// Row y, pixels xl..xr, of a triangle with texel_rows: the texels go from
// the texture's row onto the target in one pass. False (nothing drawn) where
// the row's texels leave the texture, or without AVX2.
bool TexelRowInPlace(const DrawContext& dc, const Tri& t, int y, int xl, int xr) {
  const std::uint32_t* ahead = nullptr;
  const std::uint32_t* src = TexelSource(dc, t, y, xl, xr, &ahead);
  if (src == nullptr) return false;
  const RasterSurface& target = dc.st->target;
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  TexelRowWidest(dst, src, xr - xl + 1, t.texel_form, ahead);
  return true;
}

// Joins each call that blends a picture in place over pixels which one
// blend over the copy drew last (where two pictures over a background
// overlap) into that call: the two pictures are then blended in one pass,
// and the target written once. The calls in between draw other pixels, so
// the bytes stay those of the calls in turn. Pictures drawn with a colour
// stay apart: their pass holds too many constants to gain.
static void JoinOverlappingCalls(std::vector<CopyUnderPlan::Call>& calls) {
  using Call = CopyUnderPlan::Call;
  for (std::size_t j = 0; j < calls.size(); ++j) {
    const Call& o = calls[j];
    if (o.under != nullptr || !o.tx->form.blend || o.tx->form.modulate != 0xFFFFFFFFu) continue;
    // The last call before it over any of its pixels.
    std::size_t i = j;
    while (i > 0 && (calls[i - 1].x >= o.x + o.n || calls[i - 1].x + calls[i - 1].n <= o.x)) --i;
    if (i == 0) continue;
    const Call& b = calls[i - 1];
    if (b.under == nullptr || b.top != nullptr || b.tx->form.modulate != 0xFFFFFFFFu || o.x < b.x ||
        o.x + o.n > b.x + b.n)
      continue;
    // Copied only for a join: the calls move as it is made.
    const Call over = o, below = b;
    auto part = [&](int x, int n) {
      Call c = below;
      c.x = x;
      c.n = n;
      c.src = below.src + (x - below.x);
      c.under = below.under + (x - below.x);
      return c;
    };
    Call both = part(over.x, over.n);
    both.top = over.src;
    both.top_tx = over.tx;
    const int right = over.x + over.n, below_right = below.x + below.n;
    calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(j));
    std::size_t at = i - 1;
    calls[at] = both;
    auto place = [&](std::size_t k) { return calls.begin() + static_cast<std::ptrdiff_t>(k); };
    if (over.x > below.x) calls.insert(place(at++), part(below.x, over.x - below.x));
    if (right < below_right) calls.insert(place(at + 1), part(right, below_right - right));
    j = at;
  }
}

// The calls of a kept plan made again for row y (after plan->y, up to
// plan->last), each reading its texel rows dy rows further down. Every texel
// row of a kept plan has the row kTexelRowsAhead further down inside its
// texture (see `holds` in RecordCopyUnder), fetched ahead.
static void ReplayCopyUnder(CopyUnderPlan* plan, std::uint32_t* row, int y) {
  const std::ptrdiff_t dy = y - plan->y;
  plan->y = y;
  const std::ptrdiff_t under_pitch = plan->under_pitch;
  const std::uint32_t under_or = plan->under_or;
  for (CopyUnderPlan::Call& c : plan->calls) {
    const std::ptrdiff_t pitch = c.pitch;
    const std::uint32_t* src = RowsDown(c.src, dy, pitch);
    c.src = src;
    if (c.under == nullptr) {
      c.row_kernel(row + c.x, src, c.n, *c.form, RowsDown(src, kTexelRowsAhead, pitch));
      continue;
    }
    const std::uint32_t* under = RowsDown(c.under, dy, under_pitch);
    c.under = under;
    if (c.top != nullptr) {
      const std::ptrdiff_t top_pitch = c.top_pitch;
      const std::uint32_t* top = RowsDown(c.top, dy, top_pitch);
      c.top = top;
      c.over2_kernel(row + c.x, src, top, under, c.n, *c.form, *c.top_form, under_or,
                     RowsDown(src, kTexelRowsAhead, pitch), RowsDown(top, kTexelRowsAhead, top_pitch),
                     RowsDown(under, kTexelRowsAhead, under_pitch));
      continue;
    }
    c.over_kernel(row + c.x, src, under, c.n, *c.form, under_or, RowsDown(src, kTexelRowsAhead, pitch),
                  RowsDown(under, kTexelRowsAhead, under_pitch));
  }
}

// CopyUnderBlends for a row that does not follow a kept plan's: the calls
// worked out from the pieces, made, and kept where they hold for the rows
// after it.
// The copy's columns drawn over so far in a row, apart, left to right.
struct CoveredRange {
  int first, second;
};
constexpr std::size_t kMaxCovered = 16;

// Adds columns a..b to the covered ranges (n of them), merged with those it
// overlaps or touches; first is the first range reaching a - 1 or further.
static void Cover(CoveredRange* covered, std::size_t* n_covered, std::size_t first, int a, int b) {
  std::size_t last_range = first;
  int na = a, nb = b;
  while (last_range < *n_covered && covered[last_range].first <= b + 1) {
    na = std::min(na, covered[last_range].first);
    nb = std::max(nb, covered[last_range].second);
    ++last_range;
  }
  if (last_range == first) {
    for (std::size_t i = *n_covered; i > first; --i) covered[i] = covered[i - 1];
    ++*n_covered;
  } else {
    for (std::size_t i = last_range; i < *n_covered; ++i) covered[first + 1 + (i - last_range)] = covered[i];
    *n_covered -= last_range - first - 1;
  }
  covered[first] = CoveredRange{na, nb};
}

// Keeps the calls of a row's copy under pictures for the rows after it
// (while each texel row read stays inside its texture, up to row last).
static void FinishCopyUnderPlan(CopyUnderPlan* plan, const RowPiece& under, std::size_t k, std::size_t drawn, int y,
                                int last, std::uint32_t under_or) {
  const bool wide = RowKernels().avx512, permutes = RowKernels().avx512_vbmi;
  plan->valid = last > y;
  // The rows after this one, each reading its texel rows ahead.
  if (plan->valid) {
    JoinOverlappingCalls(plan->calls);
    for (CopyUnderPlan::Call& c : plan->calls) {
      const raster_simd::TexelRowForm& f = c.tx->form;
      c.pitch = c.tx->pitch;
      c.form = &f;
      if (c.top != nullptr) {
        c.top_pitch = c.top_tx->pitch;
        c.top_form = &c.top_tx->form;
      }
      if (c.under == nullptr)
        c.row_kernel = wide ? raster_simd::TexelRowKernelAvx512(f, permutes) : raster_simd::TexelRowKernelAvx2(f);
      else if (c.top == nullptr)
        c.over_kernel = wide ? raster_simd::TexelOverRowKernelAvx512(f, under_or, permutes)
                             : raster_simd::TexelOverRowKernelAvx2(f, under_or);
      else
        c.over2_kernel = wide ? raster_simd::TexelOver2RowKernelAvx512(f, c.top_tx->form, under_or)
                              : raster_simd::TexelOver2RowKernelAvx2(f, c.top_tx->form, under_or);
    }
  }
  plan->k = k;
  plan->drawn = drawn;
  plan->y = y;
  plan->last = last;
  plan->under_or = under_or;
  plan->under_pitch = under.tx->pitch;
}

static std::size_t RecordCopyUnder(const RowPiece* pieces, std::size_t k, std::uint32_t* row, int y,
                                   CopyUnderPlan* plan) {
  const RowPiece& under = pieces[k];
  if (k == 0 || under.tx->texels == nullptr || under.tx->form.blend || under.tx->form.modulate != 0xFFFFFFFFu)
    return 0;
  const std::uint32_t* u_ahead = nullptr;
  const std::uint32_t* usrc = nullptr;
  const raster_simd::TexelRowForm& uf = under.tx->form;
  const std::uint32_t under_or = uf.texel_or | uf.source_or | uf.target_or;
  auto at = [](const std::uint32_t* p, int i) { return p != nullptr ? p + i : nullptr; };
  // Kept only as the one plan of the row's pieces (a second copy in the
  // row is worked out every row).
  const bool record = !plan->valid || plan->k == k;
  // The last row the calls hold for: while each texel row read stays inside
  // its texture, with the one fetched ahead of it.
  int last = INT_MAX;
  auto holds = [&](const RowPiece& p, const std::uint32_t* ahead) {
    last = ahead != nullptr ? std::min(last, p.tx->height - 1 - kTexelRowsAhead - p.tx->off_t) : y;
  };
  if (record) plan->calls.clear();
  // Written field by field into place: a call built aside and copied in
  // would be read back before the kernel's stores ahead of it are done.
  auto keep = [plan](int x, int n, const std::uint32_t* src, const std::uint32_t* below, const RowTexels* tx) {
    CopyUnderPlan::Call& c = plan->calls.emplace_back();
    c.x = x;
    c.n = n;
    c.src = src;
    c.under = below;
    c.tx = tx;
  };
  // The copy's columns drawn over so far: apart, left to right (left
  // unset beyond n_covered: this runs for every row).
  CoveredRange covered[kMaxCovered];
  std::size_t n_covered = 0;
  std::size_t j = k;
  for (; j > 0 && n_covered < kMaxCovered; --j) {
    const RowPiece& over = pieces[j - 1];
    const raster_simd::TexelRowForm& of = over.tx->form;
    if (over.tx->texels == nullptr || !of.blend) break;
    const std::uint32_t* o_ahead = nullptr;
    const std::uint32_t* osrc = PieceTexels(over, y, over.a, over.b, &o_ahead);
    if (osrc == nullptr) {
      last = y;  // the picture's rows may reach the texture further down
      break;
    }
    holds(over, o_ahead);
    if (usrc == nullptr) {
      usrc = PieceTexels(under, y, under.a, under.b, &u_ahead);
      if (usrc == nullptr) return 0;
      holds(under, u_ahead);
    }
    auto in_place = [&](int a, int b) {
      if (a > b) return;
      const std::uint32_t* src = osrc + (a - over.a);
      const std::uint32_t* ahead = at(o_ahead, a - over.a);
      TexelRowWidest(row + a, src, b - a + 1, of, ahead);
      if (record) keep(a, b - a + 1, src, nullptr, over.tx);
    };
    auto over_copy = [&](int a, int b) {
      if (a > b) return;
      const std::uint32_t* src = osrc + (a - over.a);
      const std::uint32_t* below = usrc + (a - under.a);
      const std::uint32_t* ahead = at(o_ahead, a - over.a);
      const std::uint32_t* below_ahead = at(u_ahead, a - under.a);
      TexelOverRowWidest(row + a, src, below, b - a + 1, of, under_or, ahead, below_ahead);
      if (record) keep(a, b - a + 1, src, below, over.tx);
    };
    const int a = std::max(over.a, under.a), b = std::min(over.b, under.b);
    if (a > b) {
      in_place(over.a, over.b);
      continue;
    }
    in_place(over.a, a - 1);
    int x = a;
    std::size_t first = n_covered;  // the first range reaching a - 1 or further
    for (std::size_t i = 0; i < n_covered; ++i) {
      if (covered[i].second + 1 < a) continue;
      first = std::min(first, i);
      if (covered[i].first > b) break;
      over_copy(x, covered[i].first - 1);
      const int e = std::min(covered[i].second, b);
      in_place(std::max(x, covered[i].first), e);
      x = std::max(x, e + 1);
    }
    over_copy(x, b);
    in_place(b + 1, over.b);
    Cover(covered, &n_covered, first, a, b);
  }
  if (j == k) return 0;
  // The copy where no picture went.
  int x = under.a;
  for (std::size_t i = 0; i <= n_covered; ++i) {
    const int e = i < n_covered ? covered[i].first - 1 : under.b;
    if (x <= e) {
      const std::uint32_t* src = usrc + (x - under.a);
      const std::uint32_t* ahead = at(u_ahead, x - under.a);
      TexelRowWidest(row + x, src, e - x + 1, uf, ahead);
      if (record) keep(x, e - x + 1, src, nullptr, under.tx);
    }
    if (i < n_covered) x = covered[i].second + 1;
  }
  if (record) FinishCopyUnderPlan(plan, under, k, k - j + 1, y, last, under_or);
  return k - j + 1;
}

// Row y of an opaque copy of texels, pieces[k], and the blended 1:1
// pictures drawn right after it, pieces[k - 1], pieces[k - 2] and so on (a
// background and the pictures over it): where a picture is the first over a
// pixel of the copy, it is blended over the copy's texels, read from the
// texture rather than the target; its other pixels are blended in place, as
// drawn; and the copy's pixels no picture covers are copied last. Each pixel
// takes the copy and then the pictures over it in turn, so the bytes are
// those of drawing the pieces one after the other, but the copy is written
// only where nothing covers it. Returns the pieces drawn: 0 (none) when
// pieces[k] is not such a copy or pieces[k - 1] not such a picture.
//
// The kernel calls of a row are kept in `plan` and made again for the rows
// after it, their texel rows a pitch further down each, for as long as the
// pieces stay (the caller drops the plan when they change) and every texel
// row read, and the one fetched ahead of it, stays inside its texture.
std::size_t CopyUnderBlends(const RowPiece* pieces, std::size_t k, const RasterSurface& target, int y,
                            CopyUnderPlan* plan) {
  auto* row = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
  // A kept plan is of these pieces (the caller drops it when they change),
  // which were such a copy and pictures when it was made.
  if (plan->valid && plan->k == k && y > plan->y && y <= plan->last) {
    ReplayCopyUnder(plan, row, y);
    return plan->drawn;
  }
  return RecordCopyUnder(pieces, k, row, y, plan);
}

// A row of a triangle: in place where it copies texels 1:1, else shaded.
inline void DrawTriRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  if (t.blend_rows && BlendRowInPlace(dc.st->target, t, y, xl, xr)) return;
  if (t.texel_rows && TexelRowInPlace(dc, t, y, xl, xr)) return;
  ShadeRow(dc, t, y, xl, xr, buf);
}

// Row y of two pieces drawn one after the other, `under` an opaque upright
// picture and `over` a faded one within its columns, both sampled through
// filtered texel rows (a zoom's old and new pictures): the under's row
// beside the over, and both blended in one pass where the over lies
// (FadeOverAcrossRow). The bytes are those of drawing the two in turn. False
// (nothing drawn) when the pieces are not of that kind.
inline bool FadeOverPieces(const RowPiece& under, const RowPiece& over, int y, BandScratch* scratch) {
  if (under.tri == nullptr || over.tri == nullptr || over.a < under.a || over.b > under.b ||
      !under.tri->state_linear || !over.tri->state_linear || !under.tri->simple || !over.tri->simple ||
      !over.tri->sampled_rows)
    return false;
  const DrawContext& udc = under.d->state->dc;
  if (!FadeOverAcrossRow(udc, *under.tri, under.a, under.b, over.d->state->dc, *over.tri, over.a, over.b, y))
    return false;
  if (over.a > under.a) DrawTriRow(udc, *under.tri, y, under.a, over.a - 1, scratch->buf);
  if (under.b > over.b) DrawTriRow(udc, *under.tri, y, over.b + 1, under.b, scratch->buf);
  return true;
}

// Row y of the two triangles t[0], t[1] of a draw that blend alike, whose
// pieces l..r meet side by side without sharing a pixel: where the row is
// short (a thin quad across the rows), one pass with each pixel's own
// triangle's coordinates (SampleBlendPairAvx2), the bytes of drawing the
// pieces in turn. False (nothing drawn) for a long row, or where the pass
// leaves it; long pieces pay their own pass's set-up only once a row anyway.
bool BlendMeetingPieces(const Tri* const t[2], const RasterSurface& target, int y, const std::int64_t l[2],
                        const std::int64_t r[2], int last) {
  constexpr std::int64_t kShortRow = 32;
  if (std::max(r[0], r[1]) - std::min(l[0], l[1]) >= kShortRow) return false;
  const int left = r[0] + 1 == l[1] ? 0 : 1, right = 1 - left;
  const float fy = static_cast<float>(y);
  auto coords = [&](const Tri& tri) {
    const Plane& pu = tri.tex[tri.blend_set][0];
    const Plane& pv = tri.tex[tri.blend_set][1];
    return raster_simd::SpanCoords{pu.Row(fy), pu.b, pv.Row(fy), pv.b, tri.q.Row(fy), tri.q.b, false, pu.c, pv.c};
  };
  const int xl = static_cast<int>(l[left]), xr = static_cast<int>(r[right]);
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + xl;
  if (y + 2 <= last) PrefetchTargetRow(target, y + 2, xl, xr - xl + 1);
  return raster_simd::SampleBlendPairAvx2(t[left]->blend_texture, coords(*t[left]), coords(*t[right]),
                                          static_cast<int>(l[right]), xl, xr - xl + 1, t[left]->blend_form, dst);
}

// Whether ShadeRow takes a triangle's rows to SampleDiffuseBlendSpanAvx2
// (its texel times its diffuse colour, blended by source alpha onto the
// target), with dc the triangle's context.
bool DiffuseBlendRows(const DrawContext& dc, const Tri& t) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  if (t.blend_rows || t.texel_rows || t.copy || t.program_rows.usable || t.streak_rows || t.solid || t.simple ||
      t.perspective || t.samples != nullptr || !t.diffuse_rows || t.diffuse_color != kFromProduct ||
      t.diffuse_alpha != kFromProduct || !smp.span || !BlendsOntoTarget(st, smp))
    return false;
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  return t.tex[set][1].b != 0.0f || !raster_simd::RowSpanSampling();
}

// Four planes' values at a row, a + c y each as Plane::Row works it out
// (the same single-rounded product and sum), with their steps b beside: a
// row's u of its first and second set, then v of each; or the four channels
// of a triangle's diffuse colour.
struct RowPlanes {
  __m128 a, c, b;
  // A plane of a Tri as four lanes a b c and whatever follows it (a plane
  // of a triangle is never its record's last member).
  static __m128 Load(const Plane& p) {
    static_assert(sizeof(Plane) == 3 * sizeof(float) && offsetof(Plane, b) == sizeof(float) &&
                  offsetof(Plane, c) == 2 * sizeof(float));
    return _mm_loadu_ps(&p.a);
  }
  // A triangle's four colour planes (Load each), turned into lanes.
  static RowPlanes OfLoaded(__m128 p0, __m128 p1, __m128 p2, __m128 p3) {
    const __m128 ab01 = _mm_unpacklo_ps(p0, p1), ab23 = _mm_unpacklo_ps(p2, p3);
    const __m128 c01 = _mm_unpackhi_ps(p0, p1), c23 = _mm_unpackhi_ps(p2, p3);
    return {_mm_movelh_ps(ab01, ab23), _mm_movelh_ps(c01, c23), _mm_movehl_ps(ab23, ab01)};
  }
  // Of(u_f, u_g, v_f, v_g) from each triangle's u and v planes interleaved:
  // low_k = unpacklo(u_k, v_k) (a of u, a of v, b of u, b of v) and high_k =
  // unpackhi(u_k, v_k) (c of u, c of v, ...).
  static RowPlanes OfPairs(__m128 low_f, __m128 high_f, __m128 low_g, __m128 high_g) {
    return {_mm_unpacklo_ps(low_f, low_g), _mm_unpacklo_ps(high_f, high_g), _mm_unpackhi_ps(low_f, low_g)};
  }
  __m128 At(__m128 fy) const { return _mm_add_ps(a, _mm_mul_ps(c, fy)); }
};

static_assert(offsetof(raster_simd::PairRowSpan, ub) == offsetof(raster_simd::PairRowSpan, urow) + 2 * sizeof(float) &&
              offsetof(raster_simd::PairRowSpan, vrow) == offsetof(raster_simd::PairRowSpan, urow) + 4 * sizeof(float) &&
              offsetof(raster_simd::PairRowSpan, vb) == offsetof(raster_simd::PairRowSpan, urow) + 6 * sizeof(float));

// A gathered row's coordinates at its y (fy in every lane): urow and ub of
// both sets, then vrow and vb.
inline void PutRowCoords(raster_simd::PairRowSpan* r, const RowPlanes& uv, __m128 fy) {
  const __m128 at = uv.At(fy);
  char* const base = reinterpret_cast<char*>(r) + offsetof(raster_simd::PairRowSpan, urow);
  _mm_storeu_ps(reinterpret_cast<float*>(base), _mm_movelh_ps(at, uv.b));
  _mm_storeu_ps(reinterpret_cast<float*>(base + 4 * sizeof(float)), _mm_movehl_ps(uv.b, at));
}

// A gathered row's diffuse colours at its y, of its first and second set.
inline void PutRowColours(raster_simd::PairRowSpan* r, const RowPlanes& first, const RowPlanes& second, __m128 fy) {
  _mm_storeu_ps(r->crow[0], first.At(fy));
  _mm_storeu_ps(r->crow[1], second.At(fy));
  _mm_storeu_ps(r->cstep[0], first.b);
  _mm_storeu_ps(r->cstep[1], second.b);
}

// Pixels p[0 .. n - 1] or-ed with v (bits: v in every lane). Those that
// already hold v's bits (as a target's pixels do once any draw has blended
// onto them) are only read: no line of the target is dirtied for nothing.
__attribute__((always_inline)) inline void OrRun(std::uint32_t* p, int n, std::uint32_t v, __m128i bits) {
  if (n >= 4) {
    // Four pixels a read: the first four, the last four, and any between.
    auto missing = [&](int i) {
      return _mm_andnot_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), bits);
    };
    __m128i m = _mm_or_si128(missing(0), missing(n - 4));
    for (int i = 4; i < n - 4; i += 4) m = _mm_or_si128(m, missing(i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, _mm_setzero_si128())) == 0xFFFF) return;
  }
  for (int i = 0; i < n; ++i)
    if ((p[i] & v) != v) p[i] |= v;
}

// Whether every pixel of the target's row y, columns l..r, holds all of v.
bool RowHolds(const RasterSurface& target, int y, int l, int r, std::uint32_t v) {
  const auto* row =
      reinterpret_cast<const std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + l;
  const int n = r - l + 1;
  if (RowKernels().avx512) return raster_simd::AllHoldAvx512(row, n, v);
  if (RowKernels().avx2) return raster_simd::AllHoldAvx2(row, n, v);
  for (int i = 0; i < n; ++i)
    if ((row[i] & v) != v) return false;
  return true;
}

void KnowSetRows(const PreparedDraw* draws, const std::uint32_t* list, std::size_t count, std::size_t first,
                 const RasterSurface& target, int row0, int row1, BandScratch* scratch) {
  auto& k = scratch->set_rows;
  k.bits = nullptr;
  if (target.format != D3DFMT_X8R8G8B8 || target.bits == nullptr || row0 > row1) return;
  std::int64_t reached = 0;
  int left = target.width, right = -1;
  for (std::size_t j = 0; j < count; ++j) {
    if (list[j] < first) continue;
    const PreparedDraw& d = draws[list[j]];
    if (!d.blends_to_nothing) continue;
    reached += std::max(0, std::min(row1, d.bottom) - std::max(row0, d.top) + 1);
    left = std::min(left, d.left);
    right = std::max(right, d.right);
  }
  // A row read whole streams through at the memory's pace; a draw's piece of
  // it waits for a line of its own. Worth it where such draws reach a row
  // about once for every 128 of its pixels.
  left = std::max(left, 0);
  right = std::min(right, target.width - 1);
  if (left > right || reached * 128 < static_cast<std::int64_t>(row1 - row0 + 1) * (right - left + 1)) return;
  k.top = row0;
  k.left = left;
  k.right = right;
  k.known.assign(static_cast<std::size_t>(row1 - row0 + 1), 0);
  k.unset = row1 - row0 + 1;
  k.bits = target.bits;
}

// The rows a..b of both triangles of a quad, each piece's pixels or-ed with
// v: what blending texels of alpha 0 by their alpha leaves of the target.
// Where the band's rows are read whole for v (BandScratch::set_rows), rows
// that hold it throughout are skipped, and a quad over only such rows is not
// walked.
void OrPairRows(const PreparedDraw& d, const RECT& clip, const RasterSurface& target, int a, int b, std::uint32_t v,
                BandScratch* scratch) {
  auto& set = scratch->set_rows;
  const std::uint8_t* known = nullptr;
  if (set.bits == target.bits && v == 0xFF000000u && a >= set.top &&
      b < set.top + static_cast<int>(set.known.size())) {
    // Once every row of the band holds it, the draws left read nothing.
    if (set.unset == 0) return;
    known = set.known.data() + (a - set.top);
    bool all = true;
    for (int i = 0; i <= b - a; ++i) {
      std::uint8_t& row = set.known[static_cast<std::size_t>(a - set.top + i)];
      if (row == 0) {
        row = RowHolds(target, a + i, set.left, set.right, v) ? 1 : 2;
        set.unset -= row == 1 ? 1 : 0;
      }
      all = all && row == 1;
    }
    if (all) return;
  }
  const __m128i bits = _mm_set1_epi32(static_cast<int>(v));
  auto put = [&](int y, std::int64_t l, std::int64_t r) __attribute__((always_inline)) {
    if (known != nullptr && known[y - a] == 1) return;
    auto* row = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
    OrRun(row + l, static_cast<int>(r - l + 1), v, bits);
  };
  if (d.quad_walk) {
    QuadSpanWalker quad;
    quad.Narrow(d.quad, a, b);
    constexpr int kBlock = QuadSpanWalker::kBlock;
    std::int32_t lo[2][kBlock], hi[2][kBlock];
    const int left = quad.left(), right = 1 - left;
    for (int y0 = quad.first(), last = quad.last(); y0 <= last; y0 += kBlock) {
      const int n = std::min(kBlock, last - y0 + 1);
      quad.Rows(y0, n, clip, lo, hi);
      for (int i = 0; i < n; ++i) {
        const std::int32_t ll = lo[left][i], lr = hi[left][i], rl = lo[right][i], rr = hi[right][i];
        // Pieces that meet make one run.
        if (ll <= lr && rl <= rr && lr + 1 == rl) {
          put(y0 + i, ll, rr);
          continue;
        }
        if (ll <= lr) put(y0 + i, ll, lr);
        if (rl <= rr) put(y0 + i, rl, rr);
      }
    }
    return;
  }
  PairSpanWalker pair(d.tris[0], d.tris[1], a, b);
  for (int y = pair.first(), last = pair.last(); y <= last; ++y) {
    std::int64_t l[2], r[2];
    bool has[2];
    pair.Next(y, clip, has, l, r);
    for (int k = 0; k < 2; ++k)
      if (has[k]) put(y, l[k], r[k]);
  }
}

// The rows a..b of a draw of two triangles whose rows blend alike onto the
// target (a turned quad): through SampleBlendSpanAvx2 (blend_pair), or with
// `diffuse` through SampleDiffuseBlendSpanAvx2. The short rows, where a
// row's two pieces meet and where a piece stands alone, are gathered and
// drawn in one pass (SampleBlendRowsAvx2), each pixel with its own
// triangle's coordinates; a long piece, which pays its own pass's set-up
// only once a row anyway, is drawn as it is after the rows gathered before
// it. The pieces of one row are apart, or meet without sharing a pixel, and
// keep their order, so the bytes are those of drawing the triangles in turn.
void DrawBlendPairRows(const PreparedDraw& d, const RasterSurface& target, int a, int b, BandScratch* scratch,
                       bool diffuse) {
  constexpr std::int64_t kShortRow = 64;
  const RasterState& st = d.state->st;
  const Tri* const t[2] = {&d.tris[0], &d.tris[1]};
  raster_simd::SpanTexture tex = t[0]->blend_texture;
  raster_simd::SpanBlend blend = t[0]->blend_form;
  int set[2] = {t[0]->blend_set, t[1]->blend_set};
  if (diffuse) {
    const Sampler& smp = TriContext(*d.state, *t[0], scratch).samplers[0];
    tex = smp.span_texture;
    tex.linear = smp.linear;
    blend = raster_simd::SpanBlend{false, 0xFFFFFFFFu, target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
    set[0] = set[1] = static_cast<int>(st.stages[0].tex_coord_index & 3);
  }
  // A colour whose red, green and blue are 255 over both triangles (a
  // streak faded by its alpha alone) leaves those channels of the texels.
  auto white = [](const Tri& tri) {
    for (int ch = 1; ch < 4; ++ch)
      if (tri.col[ch].a != 255.0f || tri.col[ch].b != 0.0f || tri.col[ch].c != 0.0f) return false;
    return true;
  };
  const bool only_alpha = diffuse && white(*t[0]) && white(*t[1]);
  constexpr int kGathered = 256;
  std::vector<raster_simd::PairRowSpan>& rows = scratch->pair_rows;
  if (rows.size() < kGathered) rows.resize(kGathered);
  int count = 0;
  auto flush = [&] {
    if (count > 0)
      (RowKernels().avx512 ? raster_simd::SampleBlendRowsAvx512 : raster_simd::SampleBlendRowsAvx2)(
          tex, rows.data(), count, blend, diffuse, only_alpha);
    count = 0;
  };
  // The coordinates' planes for each pair of sides a row takes (the first
  // triangle's and the second's), and each triangle's colour planes (where
  // rows take colours), four lanes at a time.
  __m128 low[2], high[2];
  for (int k = 0; k < 2; ++k) {
    const __m128 u = RowPlanes::Load(t[k]->tex[set[k]][0]), v = RowPlanes::Load(t[k]->tex[set[k]][1]);
    low[k] = _mm_unpacklo_ps(u, v);
    high[k] = _mm_unpackhi_ps(u, v);
  }
  RowPlanes uv[2][2], colours[2];
  for (int f = 0; f < 2; ++f)
    for (int g = 0; g < 2; ++g) uv[f][g] = RowPlanes::OfPairs(low[f], high[f], low[g], high[g]);
  if (diffuse)
    for (int f = 0; f < 2; ++f) {
      const Plane* c = t[f]->col;
      colours[f] = RowPlanes::OfLoaded(RowPlanes::Load(c[0]), RowPlanes::Load(c[1]), RowPlanes::Load(c[2]),
                                       RowPlanes::Load(c[3]));
    }
  auto add = [&](int y, int x0, int n, int split, int first, int second) __attribute__((always_inline)) {
    raster_simd::PairRowSpan& r = rows[static_cast<std::size_t>(count++)];
    r.dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + x0;
    r.x0 = x0;
    r.n = n;
    r.split = split;
    const __m128 fy = _mm_set1_ps(static_cast<float>(y));
    PutRowCoords(&r, uv[first][second], fy);
    if (diffuse) PutRowColours(&r, colours[first], colours[second], fy);
  };
  auto row = [&](int y, const bool has[2], const std::int64_t l[2], const std::int64_t r[2])
                 __attribute__((always_inline)) {
    if (PairSpanWalker::Meet(has, l, r) && std::max(r[0], r[1]) - std::min(l[0], l[1]) < kShortRow) {
      const int left = r[0] + 1 == l[1] ? 0 : 1, right = 1 - left;
      add(y, static_cast<int>(l[left]), static_cast<int>(r[right] - l[left] + 1), static_cast<int>(l[right]), left,
          right);
    } else {
      for (int k = 0; k < 2; ++k) {
        if (!has[k]) continue;
        const int xl = static_cast<int>(l[k]), xr = static_cast<int>(r[k]);
        if (r[k] - l[k] < kShortRow) {
          add(y, xl, xr - xl + 1, xr + 1, k, k);
          continue;
        }
        flush();
        DrawTriRow(TriContext(*d.state, *t[k], scratch), *t[k], y, xl, xr, scratch->buf);
      }
    }
    if (count + 2 > kGathered) flush();
  };
  // A quad's halves share their diagonal: walked once, a block of rows at a time.
  if (d.quad_walk) {
    QuadSpanWalker quad;
    quad.Narrow(d.quad, a, b);
    constexpr int kBlock = QuadSpanWalker::kBlock;
    std::int32_t lo[2][kBlock], hi[2][kBlock];
    // Where the two pieces meet, the left triangle's lies first: its
    // coordinates, then the right one's, kept at hand.
    const int left = quad.left(), right = 1 - left;
    const RowPlanes& meeting = uv[left][right];
    for (int y0 = quad.first(), last = quad.last(); y0 <= last; y0 += kBlock) {
      const int n = std::min(kBlock, last - y0 + 1);
      quad.Rows(y0, n, st.clip, lo, hi);
      for (int i = 0; i < n; ++i) {
        const int y = y0 + i;
        const std::int32_t ll = lo[left][i], lr = hi[left][i], rl = lo[right][i], rr = hi[right][i];
        const bool has_left = ll <= lr, has_right = rl <= rr;
        if (has_left != has_right) {
          // One triangle's piece alone (a quad's rows above or below its
          // other corners): a short one is gathered as `row` would.
          const int k = has_left ? left : right;
          const std::int32_t xl = lo[k][i], xr = hi[k][i];
          if (xr - xl < kShortRow) {
            add(y, xl, xr - xl + 1, xr + 1, k, k);
            if (count + 2 > kGathered) flush();
            continue;
          }
        } else if (!has_left) {
          continue;  // neither: nothing to draw
        }
        if (has_left && has_right && lr + 1 == rl && rr - ll < kShortRow) {
          raster_simd::PairRowSpan& p = rows[static_cast<std::size_t>(count++)];
          p.dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch) + ll;
          p.x0 = ll;
          p.n = rr - ll + 1;
          p.split = rl;
          const __m128 fy = _mm_set1_ps(static_cast<float>(y));
          PutRowCoords(&p, meeting, fy);
          if (diffuse) PutRowColours(&p, colours[left], colours[right], fy);
          if (count + 2 > kGathered) flush();
          continue;
        }
        const std::int64_t l[2] = {lo[0][i], lo[1][i]}, r[2] = {hi[0][i], hi[1][i]};
        const bool has[2] = {l[0] <= r[0], l[1] <= r[1]};
        row(y, has, l, r);
      }
    }
  } else {
    PairSpanWalker pair(*t[0], *t[1], a, b);
    for (int y = pair.first(), last = pair.last(); y <= last; ++y) {
      std::int64_t l[2], r[2];
      bool has[2];
      pair.Next(y, st.clip, has, l, r);
      row(y, has, l, r);
    }
  }
  flush();
}

// Two pieces of row y drawn one after the other (`first`, then `second`):
// where they are the two triangles of one draw that blend alike, meeting
// side by side, through BlendMeetingPieces. False (nothing drawn) otherwise.
bool BlendPairPieces(const RowPiece& first, const RowPiece& second, const RasterSurface& target, int y) {
  const PreparedDraw& d = *first.d;
  if (second.d != first.d || first.tri == nullptr || second.tri == nullptr || first.tri == second.tri ||
      !d.blend_pair)
    return false;
  const Tri* const t[2] = {&d.tris[0], &d.tris[1]};
  const bool in_order = first.tri == t[0];
  const RowPiece& p0 = in_order ? first : second;
  const RowPiece& p1 = in_order ? second : first;
  const std::int64_t l[2] = {p0.a, p1.a}, r[2] = {p0.b, p1.b};
  const bool has[2] = {true, true};
  return PairSpanWalker::Meet(has, l, r) && BlendMeetingPieces(t, target, y, l, r, d.bottom);
}

// Two simple triangles that shade every pixel alike (a quad of an upright or
// shifted picture whose halves share their planes), ShadeRow's sampled or
// copied path: the same coordinate planes bit for bit, texel offsets,
// filters, modulation and row forms, and a texture apart from the target, so
// that no piece reads what the other wrote. A row of both is then one span,
// whichever triangle a pixel is in.
bool HalvesShadeAlike(const PreparedDraw& d, const Tri& a, const Tri& b) {
  auto plain = [](const Tri& t) {
    return t.simple && !t.solid && !t.program_rows.usable && !t.streak_rows && !t.blend_rows &&
           !t.perspective && t.samples == nullptr;
  };
  if (!plain(a) || !plain(b)) return false;
  const PreparedState& ps = *d.state;
  const Sampler& smp = ps.dc.samplers[0];
  const RasterSurface& target = ps.st.target;
  const auto tex_at = reinterpret_cast<std::uintptr_t>(smp.bits);
  const auto target_at = reinterpret_cast<std::uintptr_t>(target.bits);
  const std::uintptr_t tex_bytes = static_cast<std::uintptr_t>(smp.pitch) * static_cast<std::uintptr_t>(smp.h);
  const std::uintptr_t target_bytes =
      static_cast<std::uintptr_t>(target.pitch) * static_cast<std::uintptr_t>(target.height);
  if (smp.bits == nullptr || smp.pitch <= 0 || target.pitch <= 0 ||
      (tex_at < target_at + target_bytes && target_at < tex_at + tex_bytes))
    return false;
  const raster_simd::TexelRowForm &fa = a.texel_form, &fb = b.texel_form;
  return a.copy == b.copy && a.off_s == b.off_s && a.off_t == b.off_t && SameShading(a, b) &&
         a.texel_rows == b.texel_rows && fa.texel_or == fb.texel_or && fa.modulate == fb.modulate &&
         fa.source_or == fb.source_or && fa.target_or == fb.target_or && fa.blend == fb.blend;
}

// The rows a..b of a draw of two triangles that shade alike (HalvesShadeAlike),
// row by row: where a row's two pieces meet, one span for both; else each
// piece as it is, the first triangle's first. The pieces of one row share no
// pixel, so the bytes are those of drawing the triangles in turn.
void DrawShadePairRows(const PreparedDraw& d, int a, int b, BandScratch* scratch) {
  const Tri* t[2] = {&d.tris[0], &d.tris[1]};
  const RECT& clip = d.state->st.clip;
  PairSpanWalker pair(*t[0], *t[1], a, b);
  const int first = pair.first(), last = pair.last();
  const DrawContext& dc = TriContext(*d.state, *t[0], scratch);
  for (int y = first; y <= last; ++y) {
    std::int64_t l[2], r[2];
    bool has[2];
    pair.Next(y, clip, has, l, r);
    if (PairSpanWalker::Meet(has, l, r)) {
      DrawTriRow(dc, *t[0], y, static_cast<int>(std::min(l[0], l[1])), static_cast<int>(std::max(r[0], r[1])),
                 scratch->buf);
      continue;
    }
    for (int k = 0; k < 2; ++k)
      if (has[k]) DrawTriRow(dc, *t[k], y, static_cast<int>(l[k]), static_cast<int>(r[k]), scratch->buf);
  }
}

// Two triangles whose rows both go to SampleDiffuseBlendSpanAvx2 with the
// same filter (a turned quad fading from end to end).
bool DiffusePair(const PreparedDraw& d, BandScratch* scratch) {
  const Tri& t0 = d.tris[0];
  const Tri& t1 = d.tris[1];
  if (t0.linear[0] != t1.linear[0] || !DiffuseBlendRows(TriContext(*d.state, t0, scratch), t0)) return false;
  return DiffuseBlendRows(TriContext(*d.state, t1, scratch), t1);
}

// Draws the rows row0..row1 (inclusive) of a prepared draw.
void DrawRows(const PreparedDraw& d, const RasterSurface& target, int row0, int row1, BandScratch* scratch) {
  int a = std::max(row0, d.top), b = std::min(row1, d.bottom);
  if (a > b) return;
  // Rows known to hold the target's unused byte (BandScratch::set_rows) stay
  // known across draws that blend onto it, which set that byte in every
  // pixel they write; any other draw forgets its rows.
  auto forget = [&] {
    auto& k = scratch->set_rows;
    if (k.bits == nullptr) return;
    const int from = std::max(a, k.top), to = std::min(b, k.top + static_cast<int>(k.known.size()) - 1);
    for (int y = from; y <= to; ++y) {
      std::uint8_t& row = k.known[static_cast<std::size_t>(y - k.top)];
      k.unset += row == 1 ? 1 : 0;
      row = 0;
    }
  };
  // Texels modulated by a colour of alpha 0 (a streak not yet faded in)
  // blend to nothing: every pixel keeps its bytes, or-ed with dst_or (the
  // triangles themselves are not read).
  if (d.blends_to_nothing) {
    const RasterState& st = d.state->st;
    if (st.target.format == D3DFMT_X8R8G8B8) OrPairRows(d, st.clip, target, a, b, 0xFF000000u, scratch);
    return;
  }
  if (d.state == nullptr) {
    forget();
    RasterFillRect(target, RECT{d.fill.left, a, d.fill.right, b + 1}, d.color);
    return;
  }
  if (d.blend_pair) {
    if ((d.tris[0].blend_form.dst_or >> 24) != 0xFF) forget();
    DrawBlendPairRows(d, target, a, b, scratch, false);
    return;
  }
  if (d.tris.size() == 2 && DiffusePair(d, scratch)) {
    if (target.format != D3DFMT_X8R8G8B8) forget();
    DrawBlendPairRows(d, target, a, b, scratch, true);
    return;
  }
  forget();
  if (d.tris.size() == 2 && HalvesShadeAlike(d, d.tris[0], d.tris[1])) {
    DrawShadePairRows(d, a, b, scratch);
    return;
  }
  const RasterState& st = d.state->st;
  std::uint32_t* buf = scratch->buf;
  for (const Tri& t : d.tris) {
    int ta = std::max(a, t.y0), tb = std::min(b, t.y1);
    if (ta > tb) continue;
    const DrawContext& dc = TriContext(*d.state, t, scratch);
    SpanWalker walker(t, ta);
    for (int y = ta; y <= tb; ++y) {
      std::int64_t xl = st.clip.left, xr = st.clip.right - 1;
      if (!walker.Next(&xl, &xr)) continue;
      DrawTriRow(dc, t, y, static_cast<int>(xl), static_cast<int>(xr), buf);
    }
  }
}

bool DrawBlurPassRows(const PreparedDraw* draws, const std::uint32_t* list, std::size_t count,
                      int row0, int row1, BandScratch* scratch) {
  if (count < 2 || count > static_cast<std::size_t>(kMaxBlurPassQuads)) return false;
  struct Pass {
    BlurPassQuad quads[kMaxBlurPassQuads];
    SpanWalker walkers[kMaxBlurPassQuads];
    std::int64_t xl[kMaxBlurPassQuads], xr[kMaxBlurPassQuads];
    bool on[kMaxBlurPassQuads];
  };
  thread_local std::unique_ptr<Pass> kept;  // made on a thread's first use
  const int n = static_cast<int>(count);
  // Every draw one triangle through the blur taps' rows.
  for (int j = 0; j < n; ++j) {
    const PreparedDraw& d = draws[list[j]];
    if (d.state == nullptr || d.tris.size() != 1) return false;
    const Tri& t = d.tris.front();
    if (d.state->st.program != RasterPixelProgram::kBlurTaps || !t.program_rows.usable ||
        !t.program_rows.weights_rows || t.texel_rows || t.copy)
      return false;
  }
  if (!kept) kept = std::make_unique<Pass>();
  Pass& p = *kept;
  for (int j = 0; j < n; ++j) {
    const PreparedDraw& d = draws[list[j]];
    const Tri& t = d.tris.front();
    p.quads[j].st = &d.state->st;
    p.quads[j].plan = &t.program_rows;
    TexPlanes(t, p.quads[j].planes);
  }
  // Quads over the same triangle (a pass's quads are) have the same spans:
  // the first one's walker gives every row's.
  bool alike = true;
  {
    const PreparedDraw& d0 = draws[list[0]];
    const Tri& t0 = d0.tris.front();
    const RECT& c0 = d0.state->st.clip;
    for (int j = 1; j < n && alike; ++j) {
      const PreparedDraw& d = draws[list[j]];
      const Tri& t = d.tris.front();
      const RECT& c = d.state->st.clip;
      alike = d.top == d0.top && d.bottom == d0.bottom && t.y0 == t0.y0 && t.y1 == t0.y1 && c.left == c0.left &&
              c.right == c0.right;
      for (int e = 0; e < 3 && alike; ++e)
        alike = t.e[e].dx == t0.e[e].dx && t.e[e].dy == t0.e[e].dy && t.e[e].x0 == t0.e[e].x0 &&
                t.e[e].y0 == t0.e[e].y0 && t.e[e].bias == t0.e[e].bias;
    }
  }
  // Row by row, each draw's walker set up at the first row it reaches, as
  // DrawRows walks it.
  for (int y = row0; y <= row1; ++y) {
    bool all = true;
    for (int j = 0; j < n; ++j) {
      if (alike && j > 0) {
        p.on[j] = p.on[0];
        p.xl[j] = p.xl[0];
        p.xr[j] = p.xr[0];
        continue;
      }
      const PreparedDraw& d = draws[list[j]];
      const Tri& t = d.tris.front();
      p.on[j] = false;
      if (y < t.y0 || y > t.y1 || y < d.top || y > d.bottom) {
        all = false;
        continue;
      }
      if (y == std::max(std::max(row0, d.top), t.y0)) p.walkers[j] = SpanWalker(t, y);
      const RECT& clip = d.state->st.clip;
      p.xl[j] = clip.left;
      p.xr[j] = clip.right - 1;
      p.on[j] = p.walkers[j].Next(&p.xl[j], &p.xr[j]);
      all = all && p.on[j] && p.xl[j] == p.xl[0] && p.xr[j] == p.xr[0];
    }
    if (all && BlurPassOntoTarget(p.quads, n, y, static_cast<int>(p.xl[0]), static_cast<int>(p.xr[0]))) continue;
    // Else each draw's row in turn.
    for (int j = 0; j < n; ++j) {
      if (!p.on[j]) continue;
      const PreparedDraw& d = draws[list[j]];
      const Tri& t = d.tris.front();
      DrawTriRow(TriContext(*d.state, t, scratch), t, y, static_cast<int>(p.xl[j]), static_cast<int>(p.xr[j]),
                 scratch->buf);
    }
  }
  return true;
}

// The RowTexels of triangle t of draw d.
static RowTexels EntryTexels(const PreparedDraw& d, const Tri& t) {
  RowTexels tx;
  if (!t.texel_rows) return tx;
  const Sampler& smp = d.state->dc.samplers[0];
  tx.texels = smp.bits;
  tx.pitch = smp.pitch;
  tx.width = smp.w;
  tx.height = smp.h;
  tx.off_s = t.off_s;
  tx.off_t = t.off_t;
  tx.form = t.texel_form;
  return tx;
}

// The entries of the draws over rows row0..row1, in draw order.
void CollectBandEntries(const PreparedDraw* draws, std::size_t count, int row0, int row1,
                        std::vector<BandEntry>* out) {
  std::vector<BandEntry>& entries = *out;
  // An entry the same as the one in its place is left as it is: the band
  // threads of the batch before read them all, and a line written again
  // would be taken from each of their caches in turn (a frame drawn again
  // has the same entries).
  std::size_t n = 0;
  auto put = [&](const BandEntry& e) {
    if (n == entries.size())
      entries.push_back(e);
    else if (entries[n] != e)
      entries[n] = e;
    ++n;
  };
  const bool rects = D3DCopyRectRows();
  // Counted once for the band: the band threads share the counter.
  int rect_entries = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const PreparedDraw& d = draws[i];
    const int a = std::max(row0, d.top), b = std::min(row1, d.bottom);
    if (a > b) continue;
    if (d.state == nullptr) {
      put(BandEntry{&d, nullptr, a, b, static_cast<int>(d.fill.left), static_cast<int>(d.fill.right) - 1, true, false,
                    RowTexels()});
      continue;
    }
    const RECT& clip = d.state->st.clip;
    for (std::size_t k = 0; k < d.tris.size(); ++k) {
      const Tri& t = d.tris[k];
      if (rects && k + 1 < d.tris.size() && d.pair_rects[k].left <= d.pair_rects[k].right &&
          t.opaque == d.tris[k + 1].opaque) {
        const PreparedDraw::PairRect& pr = d.pair_rects[k];
        const int l = pr.left, r = pr.right;
        int top = pr.top, bottom = pr.bottom;
        ++k;
        top = std::max(a, top);
        bottom = std::min(b, bottom);
        if (top <= bottom) {
          put(BandEntry{&d, &t, top, bottom, l, r, t.opaque, false, EntryTexels(d, t)});
          ++rect_entries;
        }
        continue;
      }
      const int ta = std::max(a, t.y0), tb = std::min(b, t.y1);
      if (ta <= tb)
        put(BandEntry{&d, &t, ta, tb, static_cast<int>(clip.left), static_cast<int>(clip.right) - 1, t.opaque, true,
                      EntryTexels(d, t)});
    }
  }
  entries.resize(n);
  if (rect_entries > 0) CountCopyRectEntry(rect_entries);
}

// The pieces of row y left to shade, last draw first: each active entry's
// columns outside the cover of the opaque entries after it. Returns the
// number of pieces.
std::size_t HiddenRowPieces(const BandEntry* entries, SpanWalker* walkers, const std::vector<std::uint32_t>& active,
                            std::vector<std::pair<int, int>>& cover, std::vector<RowPiece>& pieces, int from,
                            int to) {
  cover.clear();
  std::size_t piece_count = 0;
  auto add_piece = [&](const BandEntry& e, int a, int b) {
    if (piece_count == pieces.size()) pieces.resize(pieces.size() * 2 + 16);
    RowPiece& p = pieces[piece_count++];
    p.d = e.d;
    p.tri = e.tri;
    p.a = a;
    p.b = b;
    p.tx = &e.tx;
  };
  for (std::size_t n = active.size(); n-- > 0;) {
    const BandEntry& e = entries[active[n]];
    int a = e.left, b = e.right;
    if (e.walks) {
      std::int64_t xl = a, xr = b;
      if (!walkers[active[n]].Next(&xl, &xr)) continue;
      a = static_cast<int>(xl);
      b = static_cast<int>(xr);
    }
    a = std::max(a, from);
    b = std::min(b, to);
    if (a > b) continue;
    // The parts of a..b outside the cover; cover is sorted, its ranges
    // apart by at least one pixel.
    std::size_t j = 0;
    while (j < cover.size() && cover[j].second < a) ++j;
    const std::size_t first = j;
    int x = a;
    for (; j < cover.size() && cover[j].first <= b; ++j) {
      if (cover[j].first > x) add_piece(e, x, cover[j].first - 1);
      x = std::max(x, cover[j].second + 1);
    }
    if (x <= b) add_piece(e, x, b);
    if (!e.opaque) continue;
    // Cover a..b too, merged with the ranges it overlaps or touches.
    std::size_t lo = first;
    if (lo > 0 && cover[lo - 1].second + 1 >= a) --lo;
    std::size_t hi = lo;
    int na = a, nb = b;
    while (hi < cover.size() && cover[hi].first <= b + 1) {
      na = std::min(na, cover[hi].first);
      nb = std::max(nb, cover[hi].second);
      ++hi;
    }
    if (hi == lo) {
      cover.insert(cover.begin() + static_cast<std::ptrdiff_t>(lo), {na, nb});
    } else {
      cover[lo] = {na, nb};
      cover.erase(cover.begin() + static_cast<std::ptrdiff_t>(lo) + 1, cover.begin() + static_cast<std::ptrdiff_t>(hi));
    }
  }
  return piece_count;
}

// The rows row0..row1 of every draw of a batch, row by row: going from the
// last draw to the first, each row keeps the pixels already covered by an
// opaque triangle or fill, and only the rest of each earlier span is shaded,
// in draw order. A pixel under an opaque draw ends with that draw's value
// whatever was drawn before, so the pixels are those of drawing everything.
// Each row finishes before the next, so its pixels stay in cache however
// many rows one call takes; a triangle's walker is set up once, at the first
// row it reaches, and only the entries over a row are visited there. While
// no entry joins or leaves and none is walked, the rows have the same
// pieces, which are found once.
void DrawRowsHidden(const PreparedDraw* draws, std::size_t count, const RasterSurface& target, int row0, int row1,
                    BandScratch* scratch, const std::vector<BandEntry>* all, SharedRows* shared) {
  ActiveEntries rows(draws, count, row0, row1, scratch, all);
  scratch->copy_plan.valid = false;
  std::vector<RowPiece>& pieces = scratch->pieces;
  std::size_t piece_count = 0;
  // The end of the rows taken so far: a third of those left at a time,
  // and at least a few. Each take is one atomic exchange, which waits for
  // the rows' stores before it to reach the cache (an eighth at a time, a
  // frame's run took some twenty, and four threads drew it 2-4 % slower);
  // the rows held ahead are few when few are left, so the threads still
  // finish close together.
  constexpr int kRowsTaken = 4, kPartTaken = 3;
  int taken_end = shared != nullptr ? row0 : row1 + 1;
  for (int y = row0; y <= row1; ++y) {
    if (y >= taken_end) {
      // Only the owner takes rows from the top, so they start at y.
      int first = 0;
      if (!shared->Take(kRowsTaken, &first, &taken_end, kPartTaken)) break;
    }
    const bool changed = rows.Advance(y);
    if (rows.Empty()) {
      if (rows.Done()) break;
      continue;
    }
    if (changed || rows.Walking()) {
      piece_count = HiddenRowPieces(rows.Entries(), rows.Walkers(), rows.Active(), scratch->cover, pieces);
      scratch->copy_plan.valid = false;
    }
    for (std::size_t k = piece_count; k-- > 0;) {
      const RowPiece& p = pieces[k];
      if (p.tri == nullptr) {
        RasterFillRect(target, RECT{p.a, y, p.b + 1, y + 1}, p.d->color);
        continue;
      }
      if (const std::size_t drawn = CopyUnderBlends(pieces.data(), k, target, y, &scratch->copy_plan); drawn > 0) {
        k -= drawn - 1;
        continue;
      }
      if (k > 0 && (FadeOverPieces(p, pieces[k - 1], y, scratch) || BlendPairPieces(p, pieces[k - 1], target, y))) {
        --k;
        continue;
      }
      DrawTriRow(TriContext(*p.d->state, *p.tri, scratch), *p.tri, y, p.a, p.b, scratch->buf);
    }
  }
}

}  // namespace platform::raster
