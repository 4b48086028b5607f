// The span sampler's form for spans along which v does not change (a picture
// drawn upright, scaled or shifted, without perspective): the two texel rows
// and the vertical weight are the same for every pixel, so each texel column
// the span reaches is blended down once, and each pixel then blends only
// across two neighbouring columns. A picture drawn enlarged or to scale under
// LINEAR goes the other way round: each texel row filtered across once for
// all the target rows that show it, each pixel then blended down from two
// such rows. The position, rounding and weights of every
// pixel are worked out with the per-pixel form's float steps, and the sum of
// the four weighted texels is the same exact integer in either order, so the
// bytes are those of the per-pixel form.
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/d3d8_texel_avx2.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"

#include <new>

#if defined(__AVX2__)
#include <immintrin.h>

namespace platform::raster_simd {
namespace {

// A plain flag read with the atomic built-ins: no library template may be
// instantiated in a file built for AVX2 (its copy could serve other code).
bool g_row_spans = true;

// Pixels handled at a time, and the texel columns such a piece may reach
// (a picture shrunk to a quarter at most; smaller ones are sampled per pixel).
constexpr int kPiece = 256;
constexpr int kMaxColumns = 4 * kPiece + 2;

inline int AddressOne(int i, bool wrap, int mask, int size) {
  if (wrap) return i & mask;
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// The pixels' texel positions: for LINEAR the position in 1/256 texel, for
// POINT the texel; with their least and greatest texel column. They are
// worked out into own, or read where a row's kept positions hold them.
struct Positions {
  alignas(32) int own[kPiece];
  const int* at = own;
  int lo = 0, hi = 0;

  // lo and hi from the eight lanes of the running least and greatest columns.
  void SetColumnRange(__m256i least, __m256i greatest) {
    alignas(32) int l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), least);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), greatest);
    lo = l[0];
    hi = h[0];
    for (int k = 1; k < 8; ++k) {
      lo = l[k] < lo ? l[k] : lo;
      hi = h[k] > hi ? h[k] : hi;
    }
  }
};

// Pixels x .. x + 7's texel positions along u: 1/256 texel for LINEAR,
// whole texels for POINT.
inline __m256i PositionsAt(const SpanTexture& tex, const SpanCoords& c, int x) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), lanes));
  // Multiplies and adds rounded one by one, as the one-pixel code does.
  const __m256 s = PinAvx(_mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(c.urow), _mm256_mul_ps(_mm256_set1_ps(c.ub), fx)),
                                        _mm256_set1_ps(static_cast<float>(tex.w))));
  if (!tex.linear) return FloorAvx(s);
  const __m256 half = _mm256_set1_ps(0.5f);
  return FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s, half), _mm256_set1_ps(256.0f)), half));
}

void Locate(const SpanTexture& tex, const SpanCoords& c, int x0, int n, Positions* p) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i lo = _mm256_set1_epi32(0x7FFFFFFF), hi = _mm256_set1_epi32(-0x7FFFFFFF - 1);
  for (int i = 0; i < n; i += 8) {
    __m256i at = PositionsAt(tex, c, x0 + i);
    __m256i column = tex.linear ? _mm256_srai_epi32(at, 8) : at;
    if (n - i < 8) {
      // Lanes past the span repeat the group's first pixel, so that they
      // reach no column beyond the span's.
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
      const __m256i first = _mm256_setzero_si256();
      at = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(at, first), at, inside);
      column = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(column, first), column, inside);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(p->own + i), at);
    lo = _mm256_min_epi32(lo, column);
    hi = _mm256_max_epi32(hi, column);
  }
  p->at = p->own;
  p->SetColumnRange(lo, hi);
}

// Eight pixels' positions from at, of which `left` remain in the span: lanes
// past it repeat the first, as Locate leaves them, and are not read.
inline __m256i PositionLanes(const int* at, int left) {
  if (left >= 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  const __m256i v = _mm256_maskload_epi32(at, inside);
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(v, _mm256_setzero_si256()), v, inside);
}

// The positions of the pixels of an upright picture's rows depend only on
// where u starts, how it steps and the texture's width and filter, so every
// row of the picture has the same ones: they are kept per thread for the
// pixels worked out so far (four pictures at a time, those of one target row).
constexpr int kKeptPixels = 4096;
struct KeptPositions {
  float urow = 0.0f, ub = 0.0f;  // compared as bits
  int w = 0;
  bool linear = false;
  int lo = 0, hi = -1;  // the pixels held
  unsigned used = 0;
  alignas(32) int at[kKeptPixels];
};

inline bool SameBits(float a, float b) { return __builtin_memcmp(&a, &b, sizeof(float)) == 0; }

// Locate's positions for pixels x0 .. x0 + n - 1 (n at most kPiece), from the
// kept ones where it can.
void LocateKept(const SpanTexture& tex, const SpanCoords& c, int x0, int n, Positions* p) {
  if (x0 < 0 || n > kKeptPixels - x0) {
    Locate(tex, c, x0, n, p);
    return;
  }
  // Made on a thread's first use (most threads never draw).
  struct KeptSet {
    KeptPositions* rows = nullptr;
    unsigned clock = 0;
    ~KeptSet() { delete[] rows; }
  };
  thread_local KeptSet set;
  if (set.rows == nullptr) set.rows = new KeptPositions[4];
  KeptPositions* const kept = set.rows;
  unsigned& clock = set.clock;
  KeptPositions* k = nullptr;
  for (int j = 0; j < 4; ++j)
    if (kept[j].w == tex.w && kept[j].linear == tex.linear && SameBits(kept[j].urow, c.urow) &&
        SameBits(kept[j].ub, c.ub))
      k = &kept[j];
  if (k == nullptr) {
    k = &kept[0];
    for (int j = 1; j < 4; ++j)
      if (kept[j].used < k->used) k = &kept[j];
    k->urow = c.urow;
    k->ub = c.ub;
    k->w = tex.w;
    k->linear = tex.linear;
    k->lo = 0;
    k->hi = -1;
  }
  k->used = ++clock;
  if (x0 < k->lo || x0 + n - 1 > k->hi) {
    Locate(tex, c, x0, n, p);
    // Held from here: these pixels, with those held already where they meet.
    if (k->hi < k->lo || x0 + n < k->lo || x0 > k->hi + 1) {
      k->lo = x0;
      k->hi = x0 + n - 1;
    } else {
      k->lo = x0 < k->lo ? x0 : k->lo;
      k->hi = x0 + n - 1 > k->hi ? x0 + n - 1 : k->hi;
    }
    __builtin_memcpy(k->at + x0, p->own, static_cast<unsigned>(n) * sizeof(int));
    return;
  }
  // Read where they are kept. Along an upright span the positions are
  // monotonic (each float step is), so the first and last pixels hold the
  // least and greatest column.
  p->at = k->at + x0;
  const int first = tex.linear ? p->at[0] >> 8 : p->at[0];
  const int last = tex.linear ? p->at[n - 1] >> 8 : p->at[n - 1];
  p->lo = first < last ? first : last;
  p->hi = first < last ? last : first;
}

// The texel row (1/256 steps for LINEAR, whole texels for POINT) of the span;
// every pixel's v is the same.
int RowPosition(const SpanTexture& tex, const SpanCoords& c, int x0) {
  const __m256 fx = _mm256_cvtepi32_ps(_mm256_set1_epi32(x0));
  const __m256 v = _mm256_add_ps(_mm256_set1_ps(c.vrow), _mm256_mul_ps(_mm256_set1_ps(c.vb), fx));
  const __m256 t = PinAvx(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(tex.h))));
  __m256i at;
  if (tex.linear) {
    const __m256 half = _mm256_set1_ps(0.5f);
    at = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, half), _mm256_set1_ps(256.0f)), half));
  } else {
    at = FloorAvx(t);
  }
  return _mm256_cvtsi256_si32(at);
}

inline void Store(std::uint32_t* out, int left, __m256i v) {
  if (left >= 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
  } else {
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes), v);
  }
}

// Eight texels of a row at addressed columns (each below w): one read where
// they lie side by side; where all lie within the eight from the first (a
// picture drawn enlarged), one read and a lane shuffle instead of a gather.
inline __m256i RowTexels(const BYTE* row, __m256i columns, int w) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const int first = _mm256_cvtsi256_si32(columns);
  const __m256i rel = _mm256_sub_epi32(columns, _mm256_set1_epi32(first));
  const __m256i* at = reinterpret_cast<const __m256i*>(row + static_cast<std::ptrdiff_t>(first) * 4);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(rel, lanes)) == -1) return _mm256_loadu_si256(at);
  const __m256i inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), rel),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(8), rel));
  if (first <= w - 8 && _mm256_movemask_epi8(inside) == -1)
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at), rel);
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), columns, 4);
}

void PointPiece(const SpanTexture& tex, const BYTE* row, const Positions& p, int n, std::uint32_t* out) {
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  for (int i = 0; i < n; i += 8) {
    const __m256i x = AddressAvx(PositionLanes(p.at + i, n - i), tex.wrap_u, tex.wmask, tex.w);
    Store(out + i, n - i, _mm256_or_si256(RowTexels(row, x, tex.w), alpha_or));
  }
}

// Columns lo .. lo + count - 1 blended down: c0 (256 - fy) + c1 fy per
// channel, less 32640, four 16-bit channels per column. So they fit the
// signed multiply-add; with weights summing to 256, the 128 left of each is
// the 32768 that rounds the sum, and the 32768 taken is 128 in the result.
void BlendColumns(const SpanTexture& tex, const BYTE* row0, const BYTE* row1, const BYTE* next0,
                  const BYTE* next1, int fy, int lo, int count, std::uint64_t* columns) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m256i zero = _mm256_setzero_si256(), less = _mm256_set1_epi16(32640);
  const __m256i weight = _mm256_set1_epi16(static_cast<short>(fy));
  // Columns that need no addressing: inside the texture, or all of them
  // within one turn of a wrapped one.
  int inner_lo = 0, inner_hi = tex.w;
  if (tex.wrap_u) {
    inner_lo = lo & ~tex.wmask;
    inner_hi = inner_lo + tex.w;
  }
  for (int k = 0; k < count; k += 8) {
    __m256i a, b;
    if (lo + k >= inner_lo && lo + k + 8 <= inner_hi) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(lo + k - inner_lo) * 4;
      a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + at));
      b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + at));
      // The rows the next rows of the target will most likely read: the
      // pictures are too large to stay in cache from one frame to the next.
      _mm_prefetch(reinterpret_cast<const char*>(next0 + at), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next1 + at), _MM_HINT_T0);
    } else {
      const __m256i x =
          AddressAvx(_mm256_add_epi32(_mm256_set1_epi32(lo + k), lanes), tex.wrap_u, tex.wmask, tex.w);
      a = RowTexels(row0, x, tex.w);
      b = RowTexels(row1, x, tex.w);
    }
    a = _mm256_or_si256(a, alpha_or);
    b = _mm256_or_si256(b, alpha_or);
    // Columns 0 1 | 4 5 and 2 3 | 6 7.
    const __m256i l = _mm256_sub_epi16(Across(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), weight), less);
    const __m256i h = _mm256_sub_epi16(Across(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), weight), less);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + k), _mm256_permute2x128_si256(l, h, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + k + 4), _mm256_permute2x128_si256(l, h, 0x31));
  }
}

// Each pixel from its column and the next: (V0 (256 - fx) + V1 fx + 32768) >> 16,
// worked out less 128 and put back in the bytes.
void AcrossPiece(const Positions& p, const std::uint64_t* columns, int n, std::uint32_t* out) {
  const __m256i k255 = _mm256_set1_epi32(255), k256 = _mm256_set1_epi32(256);
  const __m256i lo = _mm256_set1_epi32(p.lo);
  // Per pixel, the two columns' channels in pairs: b0 b1 g0 g1 r0 r1 a0 a1.
  const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i k128 = _mm256_set1_epi8(-128);
  const BYTE* base = reinterpret_cast<const BYTE*>(columns);
  for (int i = 0; i < n; i += 8) {
    const __m256i at = PositionLanes(p.at + i, n - i);
    const __m256i fx = _mm256_and_si256(at, k255);
    const __m256i w = _mm256_or_si256(_mm256_sub_epi32(k256, fx), _mm256_slli_epi32(fx, 16));
    alignas(32) int o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o),
                       _mm256_slli_epi32(_mm256_sub_epi32(_mm256_srai_epi32(at, 8), lo), 3));
    // Read back from memory: cheaper than taking each lane out of the register.
    __asm__ volatile("" : : "r"(o) : "memory");
    auto two = [&](int a, int b) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o[a]));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o[b]));
      return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(x), y, 1), pairs);
    };
    __m256i r0 = _mm256_madd_epi16(two(0, 4), _mm256_shuffle_epi32(w, 0x00));
    __m256i r1 = _mm256_madd_epi16(two(1, 5), _mm256_shuffle_epi32(w, 0x55));
    __m256i r2 = _mm256_madd_epi16(two(2, 6), _mm256_shuffle_epi32(w, 0xAA));
    __m256i r3 = _mm256_madd_epi16(two(3, 7), _mm256_shuffle_epi32(w, 0xFF));
    const __m256i r01 = _mm256_packs_epi32(_mm256_srai_epi32(r0, 16), _mm256_srai_epi32(r1, 16));
    const __m256i r23 = _mm256_packs_epi32(_mm256_srai_epi32(r2, 16), _mm256_srai_epi32(r3, 16));
    Store(out + i, n - i, _mm256_xor_si256(_mm256_packs_epi16(r01, r23), k128));
  }
}

// The pixels of QuarterStepPiece from column `base` on: pixel i + k (i a
// multiple of 8) and pixel i + k + 4 blend columns c, c + 1 and c + 1, c + 2
// (c = i / 4) when k < kSplit, else the pairs one column on.
template <int kSplit>
void QuarterStepRun(const BYTE* base, const __m256i w[4], int n, std::uint32_t* out) {
  const __m256i w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  // Per 128-bit lane, columns c and c + 1 channel by channel: b0 b1 g0 g1 r0 r1 a0 a1.
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i k128 = _mm256_set1_epi8(-128);
  for (int i = 0; i < n; i += 8) {
    const BYTE* at = base + 2 * i;  // column i / 4, eight bytes a column
    const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), order);
    const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 8)), order);
    const __m256i x0 = _mm256_permute2x128_si256(a, b, 0x20);  // pairs c | c + 1
    const __m256i x1 = _mm256_blend_epi32(b, a, 0xF0);         // pairs c + 1 | c + 2
    auto two = [&](int k, __m256i wk) { return _mm256_srai_epi32(_mm256_madd_epi16(k < kSplit ? x0 : x1, wk), 16); };
    const __m256i r01 = _mm256_packs_epi32(two(0, w0), two(1, w1));
    const __m256i r23 = _mm256_packs_epi32(two(2, w2), two(3, w3));
    Store(out + i, n - i, _mm256_xor_si256(_mm256_packs_epi16(r01, r23), k128));
  }
}

// Whether pixels 0..n-1 of a piece step a quarter texel from the first
// (a picture drawn four times its size).
bool StepsQuarterTexel(const Positions& p, int n) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const int a0 = p.at[0];
  if (a0 > (1 << 30) || a0 < -(1 << 30) || (a0 >> 8) != p.lo) return false;
  const __m256i steps = _mm256_slli_epi32(lanes, 6);
  __m256i wrong = _mm256_setzero_si256();
  for (int i = 0; i < n; i += 8) {
    const __m256i at = PositionLanes(p.at + i, n - i);
    const __m256i want = _mm256_add_epi32(_mm256_set1_epi32(a0 + 64 * i), steps);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    wrong = _mm256_or_si256(wrong, _mm256_and_si256(inside, _mm256_xor_si256(at, want)));
  }
  return _mm256_testz_si256(wrong, wrong);
}

// AcrossPiece for pixels whose positions step a quarter texel, the first at
// a0 (1/256 texel; its column the first of `columns`): pixel j + 4 reads the
// column after pixel j's at the same weights, and the four weights stay for
// the piece, so a group of eight reads its three columns once. The same sums
// as AcrossPiece. Reads up to four columns past `count`, which it clears.
void QuarterStepPiece(int a0, std::uint64_t* columns, int count, int n, std::uint32_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + count), _mm256_setzero_si256());
  const int fx0 = a0 & 255;
  __m256i w[4];
  for (int k = 0; k < 4; ++k) {
    const int fx = (fx0 + 64 * k) & 255;
    w[k] = _mm256_set1_epi32((256 - fx) | (fx << 16));
  }
  // Pixels k with fx0 + 64 k < 256 read the piece's first column, the others the next.
  const BYTE* base = reinterpret_cast<const BYTE*>(columns);
  switch ((256 - fx0 + 63) / 64) {
    case 1: QuarterStepRun<1>(base, w, n, out); break;
    case 2: QuarterStepRun<2>(base, w, n, out); break;
    case 3: QuarterStepRun<3>(base, w, n, out); break;
    default: QuarterStepRun<4>(base, w, n, out); break;
  }
}

// The pixels found stepping a quarter texel, by what their positions follow
// from (Locate's inputs): pixels lo..hi, pixel x at a_lo + 64 (x - lo). Every
// row of an upright picture has the same positions, and so do the two
// triangles of its quad, so a later piece within them (another row, or a
// row's piece cut where its triangles meet) skips finding them again. A
// piece found stepping that meets or overlaps the pixels held, its first
// position where theirs lead, extends them.
struct QuarterStepRange {
  float urow = 0.0f, ub = 0.0f;  // compared as bits
  int w = 0;
  bool linear = false, held = false;
  int lo = 0, hi = -1, a_lo = 0;
  unsigned used = 0;
};

struct QuarterStepRanges {
  QuarterStepRange ranges[4];
  unsigned clock = 0;

  QuarterStepRange* Find(const SpanTexture& tex, const SpanCoords& c) {
    for (QuarterStepRange& r : ranges)
      if (r.held && r.w == tex.w && r.linear == tex.linear && SameBits(r.urow, c.urow) && SameBits(r.ub, c.ub)) {
        r.used = ++clock;
        return &r;
      }
    return nullptr;
  }
  // The first position of pixels x0 .. x0 + n - 1 when all are held.
  bool Get(const SpanTexture& tex, const SpanCoords& c, int x0, int n, int* a0) {
    const QuarterStepRange* r = Find(tex, c);
    if (r == nullptr || x0 < r->lo || x0 + n - 1 > r->hi) return false;
    *a0 = r->a_lo + 64 * (x0 - r->lo);
    return true;
  }
  // Pixels x0 .. x0 + n - 1 found stepping from a0.
  void Add(const SpanTexture& tex, const SpanCoords& c, int x0, int n, int a0) {
    QuarterStepRange* r = Find(tex, c);
    const int x1 = x0 + n - 1;
    if (r != nullptr && x0 <= r->hi + 1 && x1 >= r->lo - 1 && a0 == r->a_lo + 64 * (x0 - r->lo)) {
      if (x0 < r->lo) {
        r->lo = x0;
        r->a_lo = a0;
      }
      r->hi = x1 > r->hi ? x1 : r->hi;
      return;
    }
    if (r == nullptr) {
      r = &ranges[0];
      for (QuarterStepRange& k : ranges)
        if (k.used < r->used) r = &k;
    }
    *r = QuarterStepRange{c.urow, c.ub, tex.w, tex.linear, true, x0, x1, a0, ++clock};
  }
};

QuarterStepRanges& QuarterSteps() {
  thread_local QuarterStepRanges steps;
  return steps;
}

// ---- Texel rows filtered across ------------------------------------------------------
//
// A picture drawn upright and enlarged (or to scale) under LINEAR shows each
// texel row on the target rows of one or two texel row pairs, each at its own
// weight down. Each texel row is filtered across once, for the pixels of the
// span, c0 (256 - fx) + c1 fx per channel, and each target row then blends its
// two filtered rows down: the sum ((c00 (256 - fx) + c10 fx) (256 - fy) +
// (c01 (256 - fx) + c11 fx) fy + 32768) >> 16 of the one-pixel sampler,
// exactly. The filtered rows are kept per thread for the rest of a batch
// whose draws leave the texels as they are.

// Filtered rows hold pixels 0 .. kAcrossPixels - 1 in groups of eight: a
// group is two vectors, the pixels 0 1 | 4 5 and 2 3 | 6 7 of it, four 16-bit
// channels each, less 32640 so they fit the signed multiply-add: with weights
// down summing to 256 the 128 left of each is the 32768 that rounds the sum,
// and the 32768 taken is 128 in the result.
constexpr int kAcrossPixels = 4096;
constexpr int kAcrossGroups = kAcrossPixels / 8;

struct AcrossRow {
  std::uint64_t batch = 0, used = 0;
  // What the filtered pixels follow from: the texture, its row, and u along the span.
  const BYTE* bits = nullptr;
  int pitch = 0, w = 0, row = 0;
  bool wrap_u = false;
  std::uint32_t alpha_or = 0;
  float urow = 0.0f, ub = 0.0f;  // compared as bits
  int lo = 0, hi = -1;           // the groups held
  __m256i* groups = nullptr;     // two a group, from group 0
};

// The plans of a span's groups depend only on where u starts, how it steps and
// the texture's width, the same for every texel row of a picture: they are
// kept per thread (four pictures' triangles at a time).
struct AcrossRow;
struct AcrossPlan {
  float urow = 0.0f, ub = 0.0f;  // compared as bits
  int w = 0;
  bool wide = false;    // planned for the 512-bit kernels, with their columns
  bool bytes = false;   // and those columns for the filter's byte permutes
  int lo = 0, hi = -1;  // the groups planned
  std::uint64_t used = 0;
  GroupPlan* groups = nullptr;
  GroupColumns* columns = nullptr;  // a group each, where wide
  // The kept rows its spans used last, upper and lower: looked at first.
  AcrossRow* recent[2] = {nullptr, nullptr};
};

void PlanGroups(const SpanTexture& tex, const SpanCoords& c, int g0, int g1, GroupPlan* plans) {
  const __m256i k255 = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
  for (int g = g0; g <= g1; ++g) {
    const __m256i at = PositionsAt(tex, c, g * 8);
    const __m256i column = _mm256_srai_epi32(at, 8);
    // Along an upright span the positions are monotonic: lanes 0 and 7 hold
    // the least and greatest column, either way round.
    const int first = _mm256_cvtsi256_si32(column), last = _mm256_extract_epi32(column, 7);
    const int lo = first < last ? first : last, spread = first < last ? last - first : first - last;
    GroupPlan& p = plans[g];
    p.run_end = 0;
    if (spread > 7 || lo < 0 || lo > tex.w - 9) {
      p.lo = -1;
      continue;
    }
    p.lo = lo;
    // Lanes to bytes and words: 0..7 and 0..255 survive the saturating packs.
    const __m256i rel = _mm256_sub_epi32(column, _mm256_set1_epi32(lo));
    const __m128i rel16 = _mm_packs_epi32(_mm256_castsi256_si128(rel), _mm256_extracti128_si256(rel, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p.rel), _mm_packus_epi16(rel16, rel16));
    // (255 - fx) | fx << 8 = 255 (fx + 1), at most 65280: kept by the unsigned pack.
    const __m256i wx = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_and_si256(at, k255), one), k255);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p.wx),
                     _mm_packus_epi32(_mm256_castsi256_si128(wx), _mm256_extracti128_si256(wx, 1)));
  }
}

// Group g's texels (a at the pixels' columns, b at the next) from its
// positions, addressed.
inline void AddressedTexels(const SpanTexture& tex, const SpanCoords& c, const BYTE* texels, int g, __m256i* a,
                            __m256i* b, __m256i* fx) {
  const __m256i at = PositionsAt(tex, c, g * 8);
  const __m256i column = _mm256_srai_epi32(at, 8);
  *fx = _mm256_and_si256(at, _mm256_set1_epi32(255));
  const __m256i xa = AddressAvx(column, tex.wrap_u, tex.wmask, tex.w);
  const __m256i xb = AddressAvx(_mm256_add_epi32(column, _mm256_set1_epi32(1)), tex.wrap_u, tex.wmask, tex.w);
  *a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), xa, 4);
  *b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), xb, 4);
}

// Groups g0 .. g1 of texel row `texels` filtered across into groups, by their
// plans; `ahead`: the texel row most likely filtered next, fetched into the
// cache.
void FilterAcross(const SpanTexture& tex, const SpanCoords& c, const AcrossPlan* plan, const BYTE* texels,
                  const BYTE* ahead, int g0, int g1, __m256i* groups) {
  const GroupPlan* plans = plan->groups;
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  const __m256i k128 = _mm256_set1_epi8(-128), first = _mm256_set1_epi16(1);
  __m256i k128w = _mm256_set1_epi16(128);
  // Hidden from the compiler, which would otherwise make it again each group.
  __asm__("" : "+x"(k128w));
  // A pixel's weights in each of its four channels: pixels 0 1 | 4 5 and 2 3 | 6 7.
  const __m256i low = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                       8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11);
  const __m256i high = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7,  //
                                        12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
  auto load = [](const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  auto group = [&](int g) __attribute__((always_inline)) {
    const GroupPlan& p = plans[g];
    __m256i a, b, wl, wh;
    if (p.lo >= 0) {
      const BYTE* at = texels + static_cast<std::ptrdiff_t>(p.lo) * 4;
      const __m256i rel = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.rel)));
      a = _mm256_permutevar8x32_epi32(load(at), rel);
      b = _mm256_permutevar8x32_epi32(load(at + 4), rel);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + static_cast<std::ptrdiff_t>(p.lo) * 4), _MM_HINT_T0);
      const __m256i wx = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.wx)));
      wl = _mm256_shuffle_epi8(wx, low);
      wh = _mm256_shuffle_epi8(wx, high);
    } else {
      __m256i fx;
      AddressedTexels(tex, c, texels, g, &a, &b, &fx);
      __m256i wx = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fx, 8), fx), _mm256_set1_epi32(255));
      wx = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
      wl = _mm256_unpacklo_epi32(wx, wx);
      wh = _mm256_unpackhi_epi32(wx, wx);
    }
    // The texels | alpha_or less 128 as signed bytes, each pixel's two
    // side by side channel by channel: c0 (256 - fx) + c1 fx - 32640 is
    // (c0 - 128) (255 - fx) + (c1 - 128) fx + (c0 - 128) + 128, and neither
    // sum leaves the signed 16 bits.
    a = _mm256_xor_si256(_mm256_or_si256(a, alpha_or), k128);
    b = _mm256_xor_si256(_mm256_or_si256(b, alpha_or), k128);
    const __m256i l = _mm256_unpacklo_epi8(a, b), h = _mm256_unpackhi_epi8(a, b);
    const __m256i kl = _mm256_add_epi16(_mm256_maddubs_epi16(first, l), k128w);
    const __m256i kh = _mm256_add_epi16(_mm256_maddubs_epi16(first, h), k128w);
    _mm256_store_si256(groups + 2 * g, _mm256_add_epi16(_mm256_maddubs_epi16(wl, l), kl));
    _mm256_store_si256(groups + 2 * g + 1, _mm256_add_epi16(_mm256_maddubs_epi16(wh, h), kh));
  };
  if (!tex.wide) {
    for (int g = g0; g <= g1; ++g) group(g);
    return;
  }
  // Runs of planned groups with 512-bit registers, the groups between them
  // from their positions. (Apart from the loop above: a call in a loop makes
  // it keep its constants in memory.)
  for (int g = g0; g <= g1;) {
    g = FilterPlannedAvx512(plans, plan->columns, texels, ahead, g, g1, tex.alpha_or, plan->bytes, groups);
    for (; g <= g1 && plans[g].lo < 0; ++g) group(g);
  }
}

// A filtered row's storage, each group on a cache line of its own: a group
// split across two lines costs the 512-bit kernels, which read and write it
// whole, a second access each time.
__m256i* AllocateGroups() {
  return static_cast<__m256i*>(::operator new[](2 * kAcrossGroups * sizeof(__m256i), std::align_val_t(64)));
}
void FreeGroups(__m256i* groups) {
  if (groups != nullptr) ::operator delete[](groups, std::align_val_t(64));
}

struct AcrossRows {
  static constexpr int kRows = 12;
  AcrossRow rows[kRows];
  std::uint64_t clock = 0;
  // The rows of a span not kept: made afresh for each span.
  AcrossRow loose[2];
  AcrossPlan plans[4];
  ~AcrossRows() {
    for (AcrossRow& r : rows) FreeGroups(r.groups);
    for (AcrossRow& r : loose) FreeGroups(r.groups);
    for (AcrossPlan& p : plans) {
      delete[] p.groups;
      delete[] p.columns;
    }
  }
};

AcrossRows& ThreadAcrossRows() {
  thread_local AcrossRows set;
  return set;
}

void MakeGroups(AcrossRow* r) {
  // Allocated on first use (most threads never draw): the vectors' alignment
  // from the allocation's.
  if (r->groups == nullptr) r->groups = AllocateGroups();
}

// Groups g0 .. g1 of a span planned into p, and widened where it is wide.
void PlanInto(const SpanTexture& tex, const SpanCoords& c, int g0, int g1, AcrossPlan* p) {
  PlanGroups(tex, c, g0, g1, p->groups);
  if (p->wide) WidenPlansAvx512(p->groups, g0, g1, tex.w, p->bytes, p->columns);
}

// The plans of groups g0 .. g1 of a span (and of those planned before).
AcrossPlan* PlanFor(const SpanTexture& tex, const SpanCoords& c, int g0, int g1) {
  AcrossRows& set = ThreadAcrossRows();
  AcrossPlan* p = nullptr;
  for (AcrossPlan& k : set.plans)
    if (k.w == tex.w && k.wide == tex.wide && k.bytes == (tex.wide && tex.wide_bytes) && SameBits(k.urow, c.urow) &&
        SameBits(k.ub, c.ub))
      p = &k;
  if (p == nullptr) {
    p = &set.plans[0];
    for (AcrossPlan& k : set.plans)
      if (k.used < p->used) p = &k;
    if (p->groups == nullptr) p->groups = new GroupPlan[kAcrossGroups];
    if (tex.wide && p->columns == nullptr) p->columns = new GroupColumns[kAcrossGroups];
    p->wide = tex.wide;
    p->bytes = tex.wide && tex.wide_bytes;
    p->urow = c.urow;
    p->ub = c.ub;
    p->w = tex.w;
    p->lo = 0;
    p->hi = -1;
    p->recent[0] = p->recent[1] = nullptr;
  }
  p->used = ++set.clock;
  if (p->hi < p->lo || g1 + 1 < p->lo || g0 > p->hi + 1) {
    PlanInto(tex, c, g0, g1, p);
    p->lo = g0;
    p->hi = g1;
  } else {
    if (g0 < p->lo) PlanInto(tex, c, g0, p->lo - 1, p);
    if (g1 > p->hi) PlanInto(tex, c, p->hi + 1, g1, p);
    p->lo = g0 < p->lo ? g0 : p->lo;
    p->hi = g1 > p->hi ? g1 : p->hi;
  }
  return p;
}

inline bool SameAcrossRow(const AcrossRow& k, const SpanTexture& tex, const SpanCoords& c, int y) {
  return k.row == y && k.batch == tex.kept_batch && k.bits == tex.bits && k.pitch == tex.pitch && k.w == tex.w &&
         k.wrap_u == tex.wrap_u && k.alpha_or == tex.alpha_or && SameBits(k.urow, c.urow) && SameBits(k.ub, c.ub);
}

// Texel row `y` (addressed) filtered across over groups g0 .. g1 by the
// plan's groups (which cover them): kept for the batch where it may be, else
// into loose slot `slot` (0 upper, 1 lower).
const __m256i* AcrossRowFor(const SpanTexture& tex, const SpanCoords& c, AcrossPlan* plan, int y, int g0, int g1,
                            int slot) {
  AcrossRows& set = ThreadAcrossRows();
  const BYTE* texels = tex.bits + static_cast<std::ptrdiff_t>(y) * tex.pitch;
  const BYTE* ahead =
      tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + 1, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  if (tex.kept_batch == 0) {
    AcrossRow& r = set.loose[slot];
    MakeGroups(&r);
    FilterAcross(tex, c, plan, texels, ahead, g0, g1, r.groups);
    return r.groups;
  }
  AcrossRow* r = nullptr;
  // Most spans take the rows of the span above them, or the lower as their upper.
  for (AcrossRow* k : plan->recent)
    if (r == nullptr && k != nullptr && SameAcrossRow(*k, tex, c, y)) r = k;
  // Else the row kept, looked for in one pass with the one to give up if it
  // is not: one of an earlier batch, else the one used longest ago.
  AcrossRow* oldest = &set.rows[0];
  if (r == nullptr) {
    for (AcrossRow& k : set.rows) {
      if (SameAcrossRow(k, tex, c, y)) {
        r = &k;
        break;
      }
      const bool stale = k.batch != tex.kept_batch, oldest_stale = oldest->batch != tex.kept_batch;
      if (stale != oldest_stale ? stale : k.used < oldest->used) oldest = &k;
    }
  }
  if (r == nullptr) {
    r = oldest;
    MakeGroups(r);
    r->batch = tex.kept_batch;
    r->bits = tex.bits;
    r->pitch = tex.pitch;
    r->w = tex.w;
    r->row = y;
    r->wrap_u = tex.wrap_u;
    r->alpha_or = tex.alpha_or;
    r->urow = c.urow;
    r->ub = c.ub;
    r->lo = 0;
    r->hi = -1;
  }
  r->used = ++set.clock;
  plan->recent[slot] = r;
  if (r->hi < r->lo || g1 + 1 < r->lo || g0 > r->hi + 1) {
    // Apart from the groups held: these instead.
    FilterAcross(tex, c, plan, texels, ahead, g0, g1, r->groups);
    r->lo = g0;
    r->hi = g1;
  } else {
    if (g0 < r->lo) FilterAcross(tex, c, plan, texels, ahead, g0, r->lo - 1, r->groups);
    if (g1 > r->hi) FilterAcross(tex, c, plan, texels, ahead, r->hi + 1, g1, r->groups);
    r->lo = g0 < r->lo ? g0 : r->lo;
    r->hi = g1 > r->hi ? g1 : r->hi;
  }
  return r->groups;
}

// Group g's eight pixels from the filtered rows h0 (weight 256 - fy) and h1
// (fy), in 16-bit channels: pixels 0 1 | 4 5 into lo, 2 3 | 6 7 into hi.
inline void DownWords(const __m256i* h0, const __m256i* h1, int g, __m256i wy, __m256i* lo, __m256i* hi) {
  const __m256i l0 = _mm256_load_si256(h0 + 2 * g), h0h = _mm256_load_si256(h0 + 2 * g + 1);
  const __m256i l1 = _mm256_load_si256(h1 + 2 * g), h1h = _mm256_load_si256(h1 + 2 * g + 1);
  // With both rows less 32640 the multiply-add's sum is its rounded sum less
  // 128 << 16: its high half is the channel less 128.
  const __m256i r0 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(l0, l1), wy), 16);
  const __m256i r1 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(l0, l1), wy), 16);
  const __m256i r2 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(h0h, h1h), wy), 16);
  const __m256i r3 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(h0h, h1h), wy), 16);
  // Each channel lies in 0..255 (its weights sum to 65536).
  const __m256i k128 = _mm256_set1_epi16(128);
  *lo = _mm256_add_epi16(_mm256_packs_epi32(r0, r1), k128);
  *hi = _mm256_add_epi16(_mm256_packs_epi32(r2, r3), k128);
}

// Group g's eight pixels from the filtered rows h0 (weight 256 - fy) and h1 (fy).
inline __m256i Down(const __m256i* h0, const __m256i* h1, int g, __m256i wy) {
  __m256i lo, hi;
  DownWords(h0, h1, g, wy, &lo, &hi);
  // Pixels 0 1 | 4 5 and 2 3 | 6 7 packed back into their order.
  return _mm256_packus_epi16(lo, hi);
}

// The span sampled through filtered rows: false (nothing written) where the
// span lies outside the pixels rows hold.
// Whether the span of a picture is sampled through filtered rows: LINEAR,
// enlarged or to scale, and within the pixels rows hold.
inline bool TakesAcrossRows(const SpanTexture& tex, const SpanCoords& c, int x0, int n) {
  const float step = c.ub * static_cast<float>(tex.w);
  return tex.linear && step <= 1.0f && step >= -1.0f && x0 >= 0 && n > 0 && n <= kAcrossPixels - x0;
}

// The span (TakesAcrossRows) sampled through filtered rows, eight pixels at a
// time: put(i, left, pixels) for pixels i .. i + 7 of the span, of which
// `left` remain. ty: the span's texel row position, in 1/256 texel.
// The two filtered rows of the span (TakesAcrossRows) whose groups cover it,
// upper and lower; ty: the span's texel row position, in 1/256 texel.
inline void FilteredRows(const SpanTexture& tex, const SpanCoords& c, int ty, int x0, int n, const __m256i** h0,
                  const __m256i** h1) {
  const int y = ty >> 8, fy = ty & 255;
  const int g0 = x0 >> 3, g1 = (x0 + n - 1) >> 3;
  AcrossPlan* plan = PlanFor(tex, c, g0, g1);
  *h0 = AcrossRowFor(tex, c, plan, AddressOne(y, tex.wrap_v, tex.hmask, tex.h), g0, g1, 0);
  // On a texel row the second row weighs nothing: it is not read.
  *h1 = fy == 0 ? *h0 : AcrossRowFor(tex, c, plan, AddressOne(y + 1, tex.wrap_v, tex.hmask, tex.h), g0, g1, 1);
}

// The span blended down from its filtered rows with 512-bit registers, put as
// `put` says.
void SampleAcrossRowsWide(const SpanTexture& tex, const SpanCoords& c, int ty, int x0, int n, std::uint32_t* dst,
                          DownPut put, const TexelRowForm& form) {
  const __m256i *h0, *h1;
  FilteredRows(tex, c, ty, x0, n, &h0, &h1);
  DownRowAvx512(h0, h1, ty & 255, x0, n, dst, put, form);
}

template <typename Put>
void SampleAcrossRows(const SpanTexture& tex, const SpanCoords& c, int ty, int x0, int n, Put&& put) {
  const int fy = ty & 255;
  const int g0 = x0 >> 3, g1 = (x0 + n - 1) >> 3;
  const __m256i *h0, *h1;
  FilteredRows(tex, c, ty, x0, n, &h0, &h1);
  const __m256i wy = _mm256_set1_epi32((256 - fy) | (fy << 16));
  int g = g0, i = 0;
  const int skip = x0 - g0 * 8;
  if (skip > 0) {
    // The first group from pixel x0 on: its lanes moved down to lane 0.
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i v = _mm256_permutevar8x32_epi32(Down(h0, h1, g, wy), _mm256_add_epi32(lanes, _mm256_set1_epi32(skip)));
    put(0, 8 - skip < n ? 8 - skip : n, v);
    i = 8 - skip;
    ++g;
  }
  for (; g <= g1; ++g, i += 8) put(i, n - i, Down(h0, h1, g, wy));
}

}  // namespace

void SetRowSpanSampling(bool on) { __atomic_store_n(&g_row_spans, on, __ATOMIC_RELAXED); }
bool RowSpanSampling() { return __atomic_load_n(&g_row_spans, __ATOMIC_RELAXED); }

bool SampleRowSpanAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* out) {
  if (c.perspective || c.vb != 0.0f || n <= 0) return false;
  // Shrunk to less than a quarter (or coordinates not finite): per pixel.
  if (!(c.ub * static_cast<float>(tex.w) <= 4.0f && c.ub * static_cast<float>(tex.w) >= -4.0f)) return false;
  const int ty = RowPosition(tex, c, x0);
  Positions p;
  if (!tex.linear) {
    const int ya = AddressOne(ty, tex.wrap_v, tex.hmask, tex.h);
    const BYTE* row = tex.bits + static_cast<std::ptrdiff_t>(ya) * tex.pitch;
    for (int i = 0; i < n; i += kPiece) {
      const int m = n - i < kPiece ? n - i : kPiece;
      LocateKept(tex, c, x0 + i, m, &p);
      PointPiece(tex, row, p, m, out + i);
    }
    return true;
  }
  // Enlarged or to scale: each texel row filtered across once.
  if (TakesAcrossRows(tex, c, x0, n)) {
    if (tex.wide) {
      SampleAcrossRowsWide(tex, c, ty, x0, n, out, DownPut::kStore, TexelRowForm());
      return true;
    }
    SampleAcrossRows(tex, c, ty, x0, n, [out](int i, int left, __m256i v) { Store(out + i, left, v); });
    return true;
  }
  const int y = ty >> 8, fy = ty & 255;
  const BYTE* row0 = tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  // On a texel row the second row weighs nothing: it is not read.
  const BYTE* row1 =
      fy == 0 ? row0
              : tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + 1, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  const BYTE* next0 =
      tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + 2, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  const BYTE* next1 =
      tex.bits + static_cast<std::ptrdiff_t>(AddressOne(y + 3, tex.wrap_v, tex.hmask, tex.h)) * tex.pitch;
  // Room for the columns rounded up to eight, and the 16-byte read of a last
  // column and its neighbour.
  alignas(32) std::uint64_t columns[kMaxColumns + 8];
  for (int i = 0; i < n; i += kPiece) {
    const int m = n - i < kPiece ? n - i : kPiece;
    QuarterStepRanges& quarter = QuarterSteps();
    int a0 = 0;
    if (quarter.Get(tex, c, x0 + i, m, &a0)) {
      // As before: the positions step from a0, the columns from a0's on.
      const int lo = a0 >> 8, count = ((a0 + 64 * (m - 1)) >> 8) - lo + 2;
      BlendColumns(tex, row0, row1, next0, next1, fy, lo, count, columns);
      QuarterStepPiece(a0, columns, count, m, out + i);
      continue;
    }
    LocateKept(tex, c, x0 + i, m, &p);
    const std::int64_t count = static_cast<std::int64_t>(p.hi) - p.lo + 2;
    if (count > kMaxColumns) return false;
    BlendColumns(tex, row0, row1, next0, next1, fy, p.lo, static_cast<int>(count), columns);
    if (StepsQuarterTexel(p, m)) {
      QuarterStepPiece(p.at[0], columns, static_cast<int>(count), m, out + i);
      quarter.Add(tex, c, x0 + i, m, p.at[0]);
    } else {
      AcrossPiece(p, columns, m, out + i);
    }
  }
  return true;
}

// ---- Texels drawn 1:1 onto a 32-bit target ----------------------------------------
//
// A row of texels read in place, modulated by a constant colour or not, then
// copied or blended by source alpha: the bytes of the modulate row followed by
// the blend row, in one pass and without the row buffer between them.

namespace {

// round(x * f / 255) per 16-bit lane: t = x * f + 128, (t + (t >> 8)) >> 8,
// which is (t * 257) >> 16 for every 16-bit t.
inline __m256i Mul255Lanes(__m256i x, __m256i f) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, f), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// The two constants of Mul255Lanes, made values the compiler does not know:
// a loop short of registers then reads them from its stack rather than
// making each again at every turn.
struct Mul255Constants {
  __m256i round = _mm256_set1_epi16(128), scale = _mm256_set1_epi16(257);
  Mul255Constants() { __asm__("" : "+x"(round), "+x"(scale)); }
};

inline __m256i Mul255Lanes(__m256i x, __m256i f, const Mul255Constants& k) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, f), k.round), k.scale);
}

// Each pixel's alpha (its fourth 16-bit lane) in all four of its lanes.
inline __m256i AlphaLanes(__m256i x) {
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_shuffle_epi8(x, spread);
}

// s over d by source alpha, on pixels widened to 16-bit lanes: each channel
// round(s a / 255) + round(d (255 - a) / 255), at most 255. The second term
// is d - round(d a / 255): d a / 255 never lies halfway between two whole
// numbers (255 is odd), so rounding d less it is d less its rounding, and
// no lanes of 255 - a are needed.
inline __m256i OverLanes(__m256i s, __m256i d, const Mul255Constants& k) {
  const __m256i a = AlphaLanes(s);
  return _mm256_sub_epi16(_mm256_add_epi16(Mul255Lanes(s, a, k), d), Mul255Lanes(d, a, k));
}

template <bool kModulate, bool kBlend>
struct TexelGroups {
  __m256i zero, tex_or, dst_or, dst_or16, mod, src_or16, either_or, amask;
  Mul255Constants k;
  bool keep_clear;  // a clear group leaves the target as it is

  explicit TexelGroups(const TexelRowForm& form)
      : zero(_mm256_setzero_si256()),
        tex_or(_mm256_set1_epi32(static_cast<int>(form.texel_or))),
        dst_or(_mm256_set1_epi32(static_cast<int>(form.target_or))),
        dst_or16(_mm256_unpacklo_epi8(dst_or, zero)),
        mod(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(form.modulate)), zero)),
        src_or16(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(form.source_or)), zero)),
        // Without modulation, the texel's or and the source's are one.
        either_or(_mm256_set1_epi32(static_cast<int>(form.texel_or | form.source_or))),
        amask(_mm256_set1_epi32(static_cast<int>(0xFF000000u))),
        keep_clear(form.target_or == 0) {}

  // The target's alpha bytes reach only its own alpha, which target_or
  // overwrites where it is set: the target is read as it is.
  __attribute__((always_inline)) void Group(std::uint32_t* dst, const std::uint32_t* src, const RowLanes& l) const {
    Put(dst, l.Load(src), l);
  }
  // The group's texels s.
  __attribute__((always_inline)) void Put(std::uint32_t* dst, __m256i s, const RowLanes& l) const {
    if constexpr (!kModulate) {
      s = _mm256_or_si256(s, either_or);
      if constexpr (kBlend) {
        // Opaque and clear groups, common in pictures, need no arithmetic.
        if (_mm256_testc_si256(s, amask)) {
          l.Store(dst, _mm256_or_si256(s, dst_or));
          return;
        }
        if (_mm256_testz_si256(s, amask)) {
          if (!keep_clear) l.Store(dst, _mm256_or_si256(l.Load(dst), dst_or));
          return;
        }
        const __m256i d = l.Load(dst);
        // Opaque and clear pixels mixed (the edges of shapes, blocks of a
        // dissolve): each is its texel or the target, as the arithmetic gives.
        const __m256i a = _mm256_and_si256(s, amask);
        const __m256i opaque = _mm256_cmpeq_epi32(a, amask);
        if (_mm256_movemask_epi8(_mm256_or_si256(opaque, _mm256_cmpeq_epi32(a, zero))) == -1) {
          l.Store(dst, _mm256_or_si256(_mm256_blendv_epi8(d, s, opaque), dst_or));
          return;
        }
        const __m256i lo = OverLanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), k);
        const __m256i hi = OverLanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), k);
        l.Store(dst, _mm256_or_si256(_mm256_packus_epi16(lo, hi), dst_or));
      } else {
        l.Store(dst, _mm256_or_si256(s, dst_or));
      }
    } else {
      s = _mm256_or_si256(s, tex_or);
      __m256i lo = _mm256_or_si256(Mul255Lanes(_mm256_unpacklo_epi8(s, zero), mod, k), src_or16);
      __m256i hi = _mm256_or_si256(Mul255Lanes(_mm256_unpackhi_epi8(s, zero), mod, k), src_or16);
      if constexpr (kBlend) {
        const __m256i d = l.Load(dst);
        lo = OverLanes(lo, _mm256_unpacklo_epi8(d, zero), k);
        hi = OverLanes(hi, _mm256_unpackhi_epi8(d, zero), k);
      }
      l.Store(dst, _mm256_or_si256(_mm256_packus_epi16(lo, hi), dst_or));
    }
  }
};

// ahead: the texels of a row drawn soon, fetched into the cache a line (16
// pixels) at a time as the row goes; null: none.
template <bool kModulate, bool kBlend>
void TexelRow(std::uint32_t* dst, const std::uint32_t* src, int n, const TexelRowForm& form,
              const std::uint32_t* ahead) {
  const TexelGroups<kModulate, kBlend> g(form);
  const RowLanes whole;
  int i = 0;
  if (ahead != nullptr) {
    for (; i + 16 <= n; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      g.Group(dst + i, src + i, whole);
      g.Group(dst + i + 8, src + i + 8, whole);
    }
    if (i < n) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
  }
  for (; i + 8 <= n; i += 8) g.Group(dst + i, src + i, whole);
  if (i < n) {
    const RowLanes last(i, n);
    g.Group(dst + i, src + i, last);
  }
}

// The texels s of a blending group as the blend takes them, in 16-bit
// lanes (the low and high halves of unpacking their bytes), modulated.
template <bool kModulate>
__attribute__((always_inline)) inline void SourceHalves(const TexelGroups<kModulate, true>& g, __m256i s,
                                                        const Mul255Constants& k, __m256i* lo, __m256i* hi) {
  if constexpr (kModulate) {
    *lo = _mm256_or_si256(Mul255Lanes(_mm256_unpacklo_epi8(s, _mm256_setzero_si256()), g.mod, k), g.src_or16);
    *hi = _mm256_or_si256(Mul255Lanes(_mm256_unpackhi_epi8(s, _mm256_setzero_si256()), g.mod, k), g.src_or16);
  } else {
    *lo = _mm256_unpacklo_epi8(s, _mm256_setzero_si256());
    *hi = _mm256_unpackhi_epi8(s, _mm256_setzero_si256());
  }
}

// The pixels a blending group of texels s leaves over the target's pixels,
// those given in 16-bit lanes (d_lo, d_hi) and d, the same packed, made only
// where a group without modulation is clear. k: the constants of any
// TexelGroups (a pass of two shares one set).
template <bool kModulate, typename PackedFn>
__attribute__((always_inline)) inline __m256i OverHalvesValue(const TexelGroups<kModulate, true>& g, __m256i s,
                                                              __m256i d_lo, __m256i d_hi, PackedFn d,
                                                              const Mul255Constants& k) {
  if constexpr (kModulate) {
    s = _mm256_or_si256(s, g.tex_or);
  } else {
    s = _mm256_or_si256(s, g.either_or);
    // Groups of opaque and clear pixels both are one test (one flag each) away.
    if (!_mm256_testnzc_si256(s, g.amask))
      return _mm256_or_si256(_mm256_testc_si256(s, g.amask) ? s : d(), g.dst_or);
  }
  __m256i lo, hi;
  SourceHalves(g, s, k, &lo, &hi);
  lo = OverLanes(lo, d_lo, k);
  hi = OverLanes(hi, d_hi, k);
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi), g.dst_or);
}

// The pixels a blending group of texels s leaves over the target's pixels d.
template <bool kModulate>
__attribute__((always_inline)) inline __m256i OverValue(const TexelGroups<kModulate, true>& g, __m256i s, __m256i d) {
  return OverHalvesValue(g, s, _mm256_unpacklo_epi8(d, g.zero), _mm256_unpackhi_epi8(d, g.zero), [d] { return d; },
                         g.k);
}

// OverValue in 16-bit lanes, unpacked as SourceHalves gives them: every
// lane of a blend lies in 0..255, so these are the lanes of unpacking
// OverValue's bytes. kCovered: without the target's or (see TargetOrCovers).
template <bool kModulate, bool kCovered>
__attribute__((always_inline)) inline void OverHalves(const TexelGroups<kModulate, true>& g, __m256i s, __m256i d,
                                                      __m256i* lo, __m256i* hi) {
  auto target_or = [&g](__m256i v) __attribute__((always_inline)) {
    return kCovered ? v : _mm256_or_si256(v, g.dst_or16);
  };
  if constexpr (kModulate) {
    s = _mm256_or_si256(s, g.tex_or);
  } else {
    s = _mm256_or_si256(s, g.either_or);
    // Opaque or clear: the texels or the target, unpacked.
    if (!_mm256_testnzc_si256(s, g.amask)) {
      const __m256i v = _mm256_testc_si256(s, g.amask) ? s : d;
      *lo = target_or(_mm256_unpacklo_epi8(v, g.zero));
      *hi = target_or(_mm256_unpackhi_epi8(v, g.zero));
      return;
    }
  }
  SourceHalves(g, s, g.k, lo, hi);
  *lo = target_or(OverLanes(*lo, _mm256_unpacklo_epi8(d, g.zero), g.k));
  *hi = target_or(OverLanes(*hi, _mm256_unpackhi_epi8(d, g.zero), g.k));
}

// A blended row drawn over the texels of an opaque copy that the same row
// draws first (a picture over its background): the target's pixels there are
// those texels | under_or, so they are read from the copy's row instead, and
// the target is written once. kCovered: the target's or covers under_or
// (TargetOrCovers), which is then left out.
template <bool kModulate, bool kCovered>
void TexelOverRow(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                  const TexelRowForm& form, std::uint32_t under_or, const std::uint32_t* ahead,
                  const std::uint32_t* under_ahead) {
  const TexelGroups<kModulate, true> g(form);
  const __m256i uor = _mm256_set1_epi32(static_cast<int>(under_or));
  auto group = [&](int i, const RowLanes& l) __attribute__((always_inline)) {
    const __m256i d = kCovered ? l.Load(under + i) : _mm256_or_si256(l.Load(under + i), uor);
    l.Store(dst + i, OverValue(g, l.Load(src + i), d));
  };
  const RowLanes whole;
  int i = 0;
  if (ahead != nullptr && under_ahead != nullptr) {
    for (; i + 16 <= n; i += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
      group(i, whole);
      group(i + 8, whole);
    }
    if (i < n) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
    }
  }
  for (; i + 8 <= n; i += 8) group(i, whole);
  if (i < n) {
    const RowLanes last(i, n);
    group(i, last);
  }
}

// Two blended rows over the texels of an opaque copy, where the first lies
// over the copy alone and the second over the first: as TexelOverRow and
// then TexelRow over its pixels, the target written once. kCovered: the
// upper row's target or covers under_or and the lower row's (TargetOrCovers), which
// are then left out.
template <bool kModulate, bool kTopModulate, bool kCovered>
void TexelOver2Row(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* top, const std::uint32_t* under,
                   int n, const TexelRowForm& form, const TexelRowForm& top_form, std::uint32_t under_or,
                   const std::uint32_t* ahead, const std::uint32_t* top_ahead, const std::uint32_t* under_ahead) {
  const TexelGroups<kModulate, true> g(form);
  const TexelGroups<kTopModulate, true> h(top_form);
  const __m256i uor = _mm256_set1_epi32(static_cast<int>(under_or));
  auto group = [&](int i, const RowLanes& l) __attribute__((always_inline)) {
    // The first blend stays in 16-bit lanes for the second.
    __m256i d_lo, d_hi;
    const __m256i d = kCovered ? l.Load(under + i) : _mm256_or_si256(l.Load(under + i), uor);
    OverHalves<kModulate, kCovered>(g, l.Load(src + i), d, &d_lo, &d_hi);
    l.Store(dst + i, OverHalvesValue(
                         h, l.Load(top + i), d_lo, d_hi, [&] { return _mm256_packus_epi16(d_lo, d_hi); }, g.k));
  };
  const RowLanes whole;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(top_ahead + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(under_ahead + i), _MM_HINT_T0);
    group(i, whole);
    group(i + 8, whole);
  }
  for (; i + 8 <= n; i += 8) group(i, whole);
  if (i < n) {
    const RowLanes last(i, n);
    group(i, last);
  }
}

}  // namespace

TexelOver2RowKernel TexelOver2RowKernelAvx2(const TexelRowForm& form, const TexelRowForm& top_form,
                                            std::uint32_t under_or) {
  const bool mod = form.modulate != 0xFFFFFFFFu, top_mod = top_form.modulate != 0xFFFFFFFFu;
  static constexpr TexelOver2RowKernel kKernels[2][2][2] = {
      {{TexelOver2Row<false, false, false>, TexelOver2Row<false, false, true>},
       {TexelOver2Row<false, true, false>, TexelOver2Row<false, true, true>}},
      {{TexelOver2Row<true, false, false>, TexelOver2Row<true, false, true>},
       {TexelOver2Row<true, true, false>, TexelOver2Row<true, true, true>}}};
  return kKernels[mod][top_mod][TargetOrCovers(top_form.target_or, under_or | form.target_or)];
}

// A texel times 255 is the texel: 0xFFFFFFFF leaves only the ors.
TexelRowKernel TexelRowKernelAvx2(const TexelRowForm& form) {
  static constexpr TexelRowKernel kKernels[2][2] = {{TexelRow<false, false>, TexelRow<false, true>},
                                                    {TexelRow<true, false>, TexelRow<true, true>}};
  return kKernels[form.modulate != 0xFFFFFFFFu][form.blend];
}

TexelOverRowKernel TexelOverRowKernelAvx2(const TexelRowForm& form, std::uint32_t under_or) {
  static constexpr TexelOverRowKernel kKernels[2][2] = {{TexelOverRow<false, false>, TexelOverRow<false, true>},
                                                        {TexelOverRow<true, false>, TexelOverRow<true, true>}};
  return kKernels[form.modulate != 0xFFFFFFFFu][TargetOrCovers(form.target_or, under_or)];
}

namespace {

// Opaque texels modulated by white at alpha A (a fade), blended by source
// alpha: the modulation leaves each colour channel and makes the alpha A, so
// each channel is round(s A / 255) + round(d (255 - A) / 255), as TexelGroups
// works it out.
struct FadeGroups {
  __m256i zero, a, inv, a_byte, color, dst_or;
  FadeGroups(std::uint32_t alpha, std::uint32_t target_or)
      : zero(_mm256_setzero_si256()),
        a(_mm256_set1_epi16(static_cast<short>(alpha))),
        inv(_mm256_set1_epi16(static_cast<short>(255 - alpha))),
        a_byte(_mm256_set1_epi32(static_cast<int>(alpha << 24))),
        color(_mm256_set1_epi32(0x00FFFFFF)),
        dst_or(_mm256_set1_epi32(static_cast<int>(target_or))) {}
  // The same from pixels in 16-bit channels (s, d: low and high halves, as
  // unpacking their bytes gives them): s's alpha replaced by A.
  __attribute__((always_inline)) __m256i OverWords(__m256i s_lo, __m256i s_hi, __m256i d_lo, __m256i d_hi) const {
    s_lo = _mm256_blend_epi16(s_lo, a, 0x88);
    s_hi = _mm256_blend_epi16(s_hi, a, 0x88);
    const __m256i lo = _mm256_add_epi16(Mul255Lanes(s_lo, a), Mul255Lanes(d_lo, inv));
    const __m256i hi = _mm256_add_epi16(Mul255Lanes(s_hi, a), Mul255Lanes(d_hi, inv));
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), dst_or);
  }
  // s faded over the target's pixels d.
  __attribute__((always_inline)) __m256i Over(__m256i s, __m256i d) const {
    s = _mm256_or_si256(_mm256_and_si256(s, color), a_byte);
    const __m256i lo = _mm256_add_epi16(Mul255Lanes(_mm256_unpacklo_epi8(s, zero), a),
                                        Mul255Lanes(_mm256_unpacklo_epi8(d, zero), inv));
    const __m256i hi = _mm256_add_epi16(Mul255Lanes(_mm256_unpackhi_epi8(s, zero), a),
                                        Mul255Lanes(_mm256_unpackhi_epi8(d, zero), inv));
    return _mm256_or_si256(_mm256_packus_epi16(lo, hi), dst_or);
  }
  __attribute__((always_inline)) void Put(std::uint32_t* dst, __m256i s, const RowLanes& l) const {
    l.Store(dst, Over(s, l.Load(dst)));
  }
};

template <typename Groups>
void SampleAcrossRowsOnto(const SpanTexture& tex, const SpanCoords& c, int ty, int x0, int n, std::uint32_t* dst,
                          const Groups& g) {
  SampleAcrossRows(tex, c, ty, x0, n, [&](int i, int left, __m256i v) __attribute__((always_inline)) {
    if (left >= 8)
      g.Put(dst + i, v, RowLanes());
    else
      g.Put(dst + i, v, RowLanes(0, left));
  });
}

// Whether a span would go through filtered rows in SampleRowSpanAvx2 and
// SampleRowSpanOntoAvx2, with its rows kept for the batch.
inline bool KeptAcrossSpan(const SpanTexture& tex, const SpanCoords& c, int x0, int n) {
  return !c.perspective && c.vb == 0.0f && tex.kept_batch != 0 && RowSpanSampling() && TakesAcrossRows(tex, c, x0, n);
}

// Opaque texels, faded by a white colour and blended (FadeGroups' form).
inline bool FadeForm(const SpanTexture& tex, const TexelRowForm& form) {
  return form.blend && ((tex.alpha_or | form.texel_or) >> 24) == 255 &&
         (form.modulate & 0x00FFFFFFu) == 0x00FFFFFFu && form.source_or == 0;
}

}  // namespace

bool SampleRowSpanOverAvx2(const SpanTexture& under, const SpanCoords& uc, const SpanTexture& tex,
                           const SpanCoords& c, int x0, int n, std::uint32_t* dst, const TexelRowForm& form) {
  if (!KeptAcrossSpan(under, uc, x0, n) || !KeptAcrossSpan(tex, c, x0, n) || !FadeForm(tex, form)) return false;
  const int uty = RowPosition(under, uc, x0), ty = RowPosition(tex, c, x0);
  // Both pictures' rows are kept for the batch, so finding the upper
  // picture's leaves the lower's where they are.
  const __m256i *u0, *u1, *h0, *h1;
  FilteredRows(under, uc, uty, x0, n, &u0, &u1);
  FilteredRows(tex, c, ty, x0, n, &h0, &h1);
  if (tex.wide) {
    DownOverRowAvx512(u0, u1, uty & 255, h0, h1, ty & 255, x0, n, dst, form);
    return true;
  }
  const FadeGroups fade(form.modulate >> 24, form.target_or);
  const __m256i uwy = _mm256_set1_epi32((256 - (uty & 255)) | ((uty & 255) << 16));
  const __m256i wy = _mm256_set1_epi32((256 - (ty & 255)) | ((ty & 255) << 16));
  // Each pixel by itself, in 16-bit channels from the blend down to the
  // fade: the bytes of packing each picture's pixels and unpacking them.
  auto group = [&](int g) __attribute__((always_inline)) {
    __m256i s_lo, s_hi, d_lo, d_hi;
    DownWords(h0, h1, g, wy, &s_lo, &s_hi);
    DownWords(u0, u1, g, uwy, &d_lo, &d_hi);
    return fade.OverWords(s_lo, s_hi, d_lo, d_hi);
  };
  const int g0 = x0 >> 3, g1 = (x0 + n - 1) >> 3;
  int g = g0, i = 0;
  const int skip = x0 - g0 * 8;
  if (skip > 0) {
    // The first group from pixel x0 on: its lanes moved down to lane 0.
    const __m256i lanes = _mm256_add_epi32(_mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0), _mm256_set1_epi32(skip));
    const RowLanes l(0, 8 - skip < n ? 8 - skip : n);
    l.Store(dst, _mm256_permutevar8x32_epi32(group(g), lanes));
    i = 8 - skip;
    ++g;
  }
  for (; g < g1; ++g, i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), group(g));
  if (i < n) {
    const RowLanes l(0, n - i);
    l.Store(dst + i, group(g));
  }
  return true;
}

bool SampleRowSpanOntoAvx2(const SpanTexture& tex, const SpanCoords& c, int x0, int n, std::uint32_t* dst,
                           const TexelRowForm& form) {
  if (c.perspective || c.vb != 0.0f || !RowSpanSampling() || !TakesAcrossRows(tex, c, x0, n)) return false;
  const int ty = RowPosition(tex, c, x0);
  const bool opaque_texels = ((tex.alpha_or | form.texel_or) >> 24) == 255;
  const bool fade = form.blend && opaque_texels && (form.modulate & 0x00FFFFFFu) == 0x00FFFFFFu && form.source_or == 0;
  if (tex.wide)
    SampleAcrossRowsWide(tex, c, ty, x0, n, dst, fade ? DownPut::kFade : DownPut::kForm, form);
  else if (fade)
    SampleAcrossRowsOnto(tex, c, ty, x0, n, dst, FadeGroups(form.modulate >> 24, form.target_or));
  else if (form.modulate != 0xFFFFFFFFu)
    form.blend ? SampleAcrossRowsOnto(tex, c, ty, x0, n, dst, TexelGroups<true, true>(form))
               : SampleAcrossRowsOnto(tex, c, ty, x0, n, dst, TexelGroups<true, false>(form));
  else
    form.blend ? SampleAcrossRowsOnto(tex, c, ty, x0, n, dst, TexelGroups<false, true>(form))
               : SampleAcrossRowsOnto(tex, c, ty, x0, n, dst, TexelGroups<false, false>(form));
  return true;
}

}  // namespace platform::raster_simd
#endif
