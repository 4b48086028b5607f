// The AVX2 row kernels of the pixel programs: eight pixels at a time with the
// float steps of the one-pixel code (d3d8_program_rows.h and the rasteriser's
// sampler), so the bytes are the same. Only this file of the program rows is
// compiled with AVX2; it runs where the processor probe reports AVX2.
#include "platform/d3d8/raster/d3d8_texel_avx2.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::raster_simd {
namespace {

// ---- The sampler's steps (see the rasteriser's one-pixel sampler) ----------

// Eight plain reads: on processors whose gather is microcoded (the
// mitigated ones) they cost a fraction of one gather instruction.
inline __m256i Gather(const BYTE* bits, __m256i offsets) {
  alignas(32) std::int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  alignas(32) std::uint32_t v[8];
  for (int i = 0; i < 8; ++i) std::memcpy(&v[i], bits + o[i], 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// The texels at normalised coordinates (u, v), eight pixels.
inline __m256i SampleAvx(const SpanTexture& tex, __m256 u, __m256 v) {
  const __m256 s = PinAvx(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(tex.w))));
  const __m256 t = PinAvx(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(tex.h))));
  const __m256i pitch = _mm256_set1_epi32(tex.pitch);
  const __m256i alpha_or = _mm256_set1_epi32(static_cast<int>(tex.alpha_or));
  if (!tex.linear) {
    const __m256i xa = AddressAvx(FloorAvx(s), tex.wrap_u, tex.wmask, tex.w);
    const __m256i ya = AddressAvx(FloorAvx(t), tex.wrap_v, tex.hmask, tex.h);
    return _mm256_or_si256(
        Gather(tex.bits, _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), _mm256_slli_epi32(xa, 2))), alpha_or);
  }
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
  const __m256i fs = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(s, half), k256), half));
  const __m256i ft = FloorAvx(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, half), k256), half));
  const __m256i x = _mm256_srai_epi32(fs, 8), y = _mm256_srai_epi32(ft, 8);
  const __m256i one = _mm256_set1_epi32(1), k255 = _mm256_set1_epi32(255);
  const __m256i xa = _mm256_slli_epi32(AddressAvx(x, tex.wrap_u, tex.wmask, tex.w), 2);
  const __m256i xb = _mm256_slli_epi32(AddressAvx(_mm256_add_epi32(x, one), tex.wrap_u, tex.wmask, tex.w), 2);
  const __m256i ya = _mm256_mullo_epi32(AddressAvx(y, tex.wrap_v, tex.hmask, tex.h), pitch);
  const __m256i yb = _mm256_mullo_epi32(AddressAvx(_mm256_add_epi32(y, one), tex.wrap_v, tex.hmask, tex.h), pitch);
  const __m256i fx = _mm256_and_si256(fs, k255), fy = _mm256_and_si256(ft, k255);
  return BilinearTexels(tex.bits, xa, xb, ya, yb, alpha_or, fx, fy, Gather);
}

// x < -1 ? -1 : (x > 1 ? 1 : x), NaN kept.
inline __m256 Clamp1Avx(__m256 x) {
  const __m256 one = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
  x = _mm256_blendv_ps(x, one, _mm256_cmp_ps(x, one, _CMP_GT_OQ));
  return _mm256_blendv_ps(x, minus, _mm256_cmp_ps(x, minus, _CMP_LT_OQ));
}

inline float Clamp1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

namespace {

// The texel offsets of POINT reads at normalised coordinates (u, v), eight
// pixels, as the sampler finds them.
inline __m256i PointOffsetsAvx(const SpanTexture& tex, __m256 u, __m256 v) {
  const __m256 s = PinAvx(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(tex.w))));
  const __m256 t = PinAvx(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(tex.h))));
  const __m256i xa = AddressAvx(FloorAvx(s), tex.wrap_u, tex.wmask, tex.w);
  const __m256i ya = AddressAvx(FloorAvx(t), tex.wrap_v, tex.hmask, tex.h);
  return _mm256_add_epi32(_mm256_mullo_epi32(ya, _mm256_set1_epi32(tex.pitch)), _mm256_slli_epi32(xa, 2));
}

// Eight POINT texels at the offsets: one read where they lie side by side
// (a texture drawn one texel a pixel), else eight.
inline __m256i PointTexels(const BYTE* bits, __m256i offsets, __m256i lanes4) {
  const int first = _mm256_cvtsi256_si32(offsets);
  const __m256i row = _mm256_add_epi32(_mm256_set1_epi32(first), lanes4);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(offsets, row)) == -1)
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits + first));
  return Gather(bits, offsets);
}

// Fetches into the cache the picture texels a later row may read: its
// undisplaced coordinates over pixels x0..x1, widened by displacements of
// c0 (2 n - 1) for the noise bytes n in [lo, hi] of each axis.
void PrefetchStreakPicture(const SpanTexture& picture, const SpanCoords& at, int x0, int x1, const float c0[2],
                           const int lo[2], const int hi[2]) {
  float d[2][2];
  for (int j = 0; j < 2; ++j) {
    const float a = c0[j] * (2.0f * (static_cast<float>(lo[j]) / 255.0f) - 1.0f);
    const float b = c0[j] * (2.0f * (static_cast<float>(hi[j]) / 255.0f) - 1.0f);
    d[j][0] = std::min(a, b);
    d[j][1] = std::max(a, b);
  }
  const float u0 = at.urow + at.ub * static_cast<float>(x0), u1 = at.urow + at.ub * static_cast<float>(x1);
  const float v0 = at.vrow + at.vb * static_cast<float>(x0), v1 = at.vrow + at.vb * static_cast<float>(x1);
  auto texel = [](float coord, int size) {
    if (!(coord == coord)) return 0;
    const float s = std::min(std::max(coord * static_cast<float>(size), -1.0f), static_cast<float>(size));
    return std::min(std::max(static_cast<int>(std::floor(s)), 0), size - 1);
  };
  const int xa = texel(std::min(u0, u1) + d[0][0], picture.w);
  const int xb = std::min(texel(std::max(u0, u1) + d[0][1], picture.w) + 1, picture.w - 1);
  const int ya = texel(std::min(v0, v1) + d[1][0], picture.h);
  const int yb = std::min(texel(std::max(v0, v1) + d[1][1], picture.h) + 1, picture.h - 1);
  auto row = [&](int y) {
    const BYTE* p = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.pitch;
    const BYTE* end = p + static_cast<std::ptrdiff_t>(xb) * 4;
    p += static_cast<std::ptrdiff_t>(xa) * 4;
    // A prefetch that misses the address cache may be dropped: one plain
    // read a page brings the row's pages in first (a far pitch puts each
    // row on pages of its own).
    auto touch = [](const BYTE* where) {
      BYTE touched;
      std::memcpy(&touched, where, 1);
      asm volatile("" : : "r"(touched));
    };
    for (const BYTE* page = p; page < end; page += 4096) touch(page);
    touch(end);
    for (; p < end; p += 64) _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(end), _MM_HINT_T0);
  };
  if (yb - ya <= 3) {
    for (int y = ya; y <= yb; ++y) row(y);
    return;
  }
  // A tall window moves a row a row: only its edges are new.
  row(ya);
  row(ya + 1);
  row(yb - 1);
  row(yb);
}

// What a streak row needs of each column that does not change from row to
// row when neither stage's coordinates move along a row's v (the quad is not
// turned): the picture coordinate clamped as the program's first step, and
// the noise texel's column. Worked out once per column with the row code's
// own float steps; two sets, one for each triangle of the quad.
struct StreakColumns {
  float urow = 0, ub = 0, nurow = 0, nub = 0;
  int nw = 0, nwmask = 0;
  bool nwrap = false;
  bool used = false;
  int count = 0;           // columns [0, count) worked out
  int shift = 0;           // noise column - column, where one_to_one
  bool one_to_one = true;  // every column so far reads the noise one to one
  std::uint64_t age = 0;
  std::vector<float> r0u;
  std::vector<std::int32_t> nx;  // noise column, times 4 (a byte offset)

  bool Matches(const SpanCoords& pc, const SpanCoords& nc, const SpanTexture& noise) const {
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    return used && same(urow, pc.urow) && same(ub, pc.ub) && same(nurow, nc.urow) && same(nub, nc.ub) &&
           nw == noise.w && nwmask == noise.wmask && nwrap == noise.wrap_u;
  }
  void Reset(const SpanCoords& pc, const SpanCoords& nc, const SpanTexture& noise) {
    urow = pc.urow;
    ub = pc.ub;
    nurow = nc.urow;
    nub = nc.ub;
    nw = noise.w;
    nwmask = noise.wmask;
    nwrap = noise.wrap_u;
    used = true;
    count = 0;
    shift = 0;
    one_to_one = true;
  }
  // Works out columns up to `end` (a multiple of 8 past it).
  void Fill(int end) {
    if (end <= count) return;
    const int to = (end + 7) & ~7;
    r0u.resize(static_cast<std::size_t>(to));
    nx.resize(static_cast<std::size_t>(to));
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256 vurow = _mm256_set1_ps(urow), vub = _mm256_set1_ps(ub);
    const __m256 vnurow = _mm256_set1_ps(nurow), vnub = _mm256_set1_ps(nub);
    const __m256 wf = _mm256_set1_ps(static_cast<float>(nw));
    for (int x = count; x < to; x += 8) {
      const __m256i xi = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
      const __m256 fx = _mm256_cvtepi32_ps(xi);
      _mm256_storeu_ps(r0u.data() + x, Clamp1Avx(_mm256_add_ps(vurow, _mm256_mul_ps(vub, fx))));
      const __m256 su = PinAvx(_mm256_mul_ps(_mm256_add_ps(vnurow, _mm256_mul_ps(vnub, fx)), wf));
      const __m256i col = AddressAvx(FloorAvx(su), nwrap, nwmask, nw);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(nx.data() + x), _mm256_slli_epi32(col, 2));
      if (x == 0) shift = _mm256_cvtsi256_si32(col);
      const __m256i expected = _mm256_add_epi32(xi, _mm256_set1_epi32(shift));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(col, expected)) != -1) one_to_one = false;
    }
    count = to;
  }
};

constexpr int kStreakColumnsMax = 8192;

StreakColumns& StreakColumnsFor(const SpanCoords& pc, const SpanCoords& nc, const SpanTexture& noise) {
  thread_local StreakColumns sets[2];
  thread_local std::uint64_t clock = 0;
  ++clock;
  StreakColumns* pick = &sets[0];
  for (StreakColumns& set : sets) {
    if (set.Matches(pc, nc, noise)) {
      set.age = clock;
      return set;
    }
    if (set.age < pick->age) pick = &set;
  }
  pick->Reset(pc, nc, noise);
  pick->age = clock;
  return *pick;
}

// The streak program on whole groups of eight pixels with both stages read
// POINT and neither stage's coordinates moving along the row's v: the
// column work comes from StreakColumns, and the picture row from the noise's
// green byte, worked out once while it stays the same. With finite constants
// the program's clamps are plain min/max and the test c1 - m >= 0 is c1 >= m.
// The same bytes as the general loop below. Returns the pixels done (a
// multiple of 8, or 0 when this path does not apply).
//
// A block of pixels is done in two passes: first every pixel's texel offset
// (no reads of the picture, no branch that depends on a texel, so the
// processor overlaps the groups' long chains of float steps), then the reads.
int StreakRowPointAvx2(const SpanTexture& picture, const SpanTexture& noise, const SpanCoords& nc,
                       const SpanCoords& pc, const float c[8][4], int x0, int n, std::uint32_t* out) {
  n &= ~7;
  if (n <= 0 || x0 < 0 || x0 + n > kStreakColumnsMax) return 0;
  for (const float f : {c[0][0], c[1][0], c[2][0], c[3][0], pc.urow, pc.ub})
    if (!std::isfinite(f)) return 0;
  StreakColumns& columns = StreakColumnsFor(pc, nc, noise);
  columns.Fill(x0 + n);
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256i k255 = _mm256_set1_epi32(255);
  const __m256i picture_or = _mm256_set1_epi32(static_cast<int>(picture.alpha_or));
  const __m256 fx0 = _mm256_set1_ps(static_cast<float>(x0));
  // The noise row (its v is the same along the row).
  const __m256 nt = PinAvx(_mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(nc.vrow), _mm256_mul_ps(_mm256_set1_ps(nc.vb), fx0)),
                                         _mm256_set1_ps(static_cast<float>(noise.h))));
  const int noise_row = _mm256_cvtsi256_si32(AddressAvx(FloorAvx(nt), noise.wrap_v, noise.hmask, noise.h));
  const BYTE* noise_bits = noise.bits + static_cast<std::ptrdiff_t>(noise_row) * noise.pitch;
  // The picture's v before displacement, the same along the row.
  const __m256 r0v = Clamp1Avx(_mm256_add_ps(_mm256_set1_ps(pc.vrow), _mm256_mul_ps(_mm256_set1_ps(pc.vb), fx0)));
  const __m256 c0u = _mm256_set1_ps(c[0][0]), c1u = _mm256_set1_ps(c[1][0]), c2u = _mm256_set1_ps(c[2][0]);
  const __m256 r2u = _mm256_set1_ps(Clamp1(c[1][0] - c[3][0]));
  const __m256 c0v = _mm256_set1_ps(c[0][1]), c1v = _mm256_set1_ps(c[1][1]), c2v = _mm256_set1_ps(c[2][1]);
  const __m256 r2v = _mm256_set1_ps(Clamp1(c[1][1] - c[3][1]));
  const __m256 pw = _mm256_set1_ps(static_cast<float>(picture.w)), ph = _mm256_set1_ps(static_cast<float>(picture.h));
  const __m256i pitch = _mm256_set1_epi32(picture.pitch);
  // The picture row's offset for each lane's green byte (the general steps).
  auto row_offsets = [&](__m256i texels) {
    __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 8), k255)), k);
    v = _mm256_sub_ps(_mm256_mul_ps(two, v), one);
    v = Clamp1Avx(_mm256_add_ps(_mm256_mul_ps(c0v, v), r0v));
    const __m256 d = Clamp1Avx(_mm256_sub_ps(c1v, v));
    v = _mm256_blendv_ps(r2v, v, _mm256_cmp_ps(d, zero, _CMP_GE_OQ));
    v = _mm256_blendv_ps(c2v, v, _mm256_cmp_ps(v, zero, _CMP_GE_OQ));
    const __m256i y = AddressAvx(FloorAvx(PinAvx(_mm256_mul_ps(v, ph))), picture.wrap_v, picture.hmask, picture.h);
    return _mm256_mullo_epi32(y, pitch);
  };
  const bool pin = !(std::fabs(c[2][0]) * static_cast<float>(picture.w) < 1.0e6f);
  const __m256 lo_pin = _mm256_set1_ps(pin ? -4.0e6f : -INFINITY), hi_pin = _mm256_set1_ps(pin ? 4.0e6f : INFINITY);
  const bool wrap_u = picture.wrap_u;
  const __m256i col_mask = _mm256_set1_epi32(picture.wmask), col_last = _mm256_set1_epi32(picture.w - 1);
  const __m256i green_mask = _mm256_set1_epi32(0x0000FF00);
  const __m256i seven4 = _mm256_set1_epi32(28);
  const bool contiguous = columns.one_to_one;
  const int shift4 = columns.shift * 4;
  const std::int32_t row_bytes = picture.w * 4;
  __m256i green = _mm256_set1_epi32(-1);  // no green byte yet
  __m256i yoff = _mm256_setzero_si256();
  std::int32_t row = -1;  // the offset of the row every lane reads, or -1
  constexpr int kBlock = 256;
  alignas(32) std::int32_t offsets[kBlock];
  std::int32_t rows[kBlock / 8];
  // With c2 >= 0 every m is >= 0 (the selects leave c2 in place of a
  // negative), so the floor is the truncation and only the top clamp acts; a
  // c2 that is not far leaves the pinning out.
  const bool plain = !pin && c[2][0] >= 0.0f;
  // The red byte of each noise texel in its lane's low byte.
  const __m256i red_bytes = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1,
                                             -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
  auto offsets_of = [&]<bool kPlain>(int from, int count) {
    for (int i = 0; i < count; i += 8) {
      const int x = from + i;
      __m256i texels;
      if (contiguous) {
        texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(noise_bits + static_cast<std::ptrdiff_t>(x) * 4 + shift4));
      } else {
        texels = Gather(noise_bits, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.nx.data() + x)));
      }
      // The noise's alpha (or-ed in by the sampler) is not read.
      const __m256i g = _mm256_and_si256(texels, green_mask);
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(g, green)) != -1) {
        yoff = row_offsets(texels);
        // Kept while the next groups have the same green byte in every lane.
        const __m256i g0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(g));
        const bool same = _mm256_movemask_epi8(_mm256_cmpeq_epi32(g, g0)) == -1;
        green = same ? g0 : _mm256_set1_epi32(-1);
        row = same ? _mm256_cvtsi256_si32(yoff) : -1;
      }
      rows[i / 8] = row;
      __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(texels, red_bytes)), k);
      v = _mm256_sub_ps(_mm256_mul_ps(two, v), one);
      v = _mm256_add_ps(_mm256_mul_ps(c0u, v), _mm256_loadu_ps(columns.r0u.data() + x));
      v = _mm256_min_ps(_mm256_max_ps(v, minus), one);
      v = _mm256_blendv_ps(r2u, v, _mm256_cmp_ps(c1u, v, _CMP_GE_OQ));
      v = _mm256_blendv_ps(c2u, v, _mm256_cmp_ps(v, zero, _CMP_GE_OQ));
      __m256i col;
      if constexpr (kPlain) {
        col = _mm256_cvttps_epi32(_mm256_mul_ps(v, pw));
        col = wrap_u ? _mm256_and_si256(col, col_mask) : _mm256_min_epi32(col, col_last);
      } else {
        // Every m lies in [-1, 1] or is c2, so the sampler's pinning of far
        // coordinates changes nothing unless c2 is far.
        const __m256 su = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, pw), lo_pin), hi_pin);
        col = FloorAvx(su);
        col = wrap_u ? _mm256_and_si256(col, col_mask)
                     : _mm256_min_epi32(_mm256_max_epi32(col, _mm256_setzero_si256()), col_last);
      }
      const __m256i at = _mm256_add_epi32(yoff, _mm256_slli_epi32(col, 2));
      _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + i), at);
      // The reads come a block later: fetched now, they have arrived by then
      // (the first lane's: the next group's first lane is past any jump).
      _mm_prefetch(reinterpret_cast<const char*>(picture.bits + _mm256_cvtsi256_si32(at)), _MM_HINT_T0);
    }
  };
  for (int b = 0; b < n; b += kBlock) {
    const int bn = std::min(kBlock, n - b);
    std::uint32_t* const block_out = out + b;
    // Pass 1: the texel offsets.
    if (plain)
      offsets_of.template operator()<true>(x0 + b, bn);
    else
      offsets_of.template operator()<false>(x0 + b, bn);
    // Pass 2: the reads. Neighbouring pixels read neighbouring texels (the
    // noise ramps step the displacement by about a texel): one read of the
    // eight around the first lane's texel, shuffled, where every lane's texel
    // lies among them on one row.
    for (int i = 0; i < bn; i += 8) {
      const __m256i o = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets + i));
      const std::int32_t r = rows[i / 8];
      const std::int32_t base = offsets[i] - 16;
      const __m256i index = _mm256_sub_epi32(o, _mm256_set1_epi32(base));
      __m256i result;
      if (r >= 0 && base >= r && base + 32 <= r + row_bytes &&
          _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(index, seven4), index)) == -1) {
        const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picture.bits + base));
        result = _mm256_permutevar8x32_epi32(eight, _mm256_srli_epi32(index, 2));
      } else {
        result = Gather(picture.bits, o);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(block_out + i), _mm256_or_si256(result, picture_or));
    }
  }
  return n;
}

}  // namespace

void StreakRowAvx2(const SpanTexture& picture, const SpanTexture& noise, const SpanCoords& noise_coords,
                   const SpanCoords& picture_coords, const float c[8][4], int x0, int n, std::uint32_t* out,
                   const SpanCoords* ahead) {
  // The smallest and largest noise bytes met (red and green), for the fetch ahead.
  __m256i nmin = _mm256_set1_epi32(-1), nmax = _mm256_setzero_si256();
  int done = 0;
  if (!picture.linear && !noise.linear && picture_coords.vb == 0.0f && noise_coords.vb == 0.0f &&
      !picture_coords.perspective && !noise_coords.perspective)
    done = StreakRowPointAvx2(picture, noise, noise_coords, picture_coords, c, x0, n, out);
  // A filtered noise is read with the sampler's own span code first.
  if (noise.linear) SampleSpanAvx2(noise, noise_coords, x0 + done, n - done, out + done);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i lanes4 = _mm256_slli_epi32(lanes, 2);
  const __m256 ub = _mm256_set1_ps(picture_coords.ub), vb = _mm256_set1_ps(picture_coords.vb);
  const __m256 urow = _mm256_set1_ps(picture_coords.urow), vrow = _mm256_set1_ps(picture_coords.vrow);
  const __m256 nub = _mm256_set1_ps(noise_coords.ub), nvb = _mm256_set1_ps(noise_coords.vb);
  const __m256 nurow = _mm256_set1_ps(noise_coords.urow), nvrow = _mm256_set1_ps(noise_coords.vrow);
  const __m256i noise_or = _mm256_set1_epi32(static_cast<int>(noise.alpha_or));
  const __m256i picture_or = _mm256_set1_epi32(static_cast<int>(picture.alpha_or));
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256i k255 = _mm256_set1_epi32(255);
  __m256 c0[2], c1[2], c2[2], r2[2];
  for (int i = 0; i < 2; ++i) {
    c0[i] = _mm256_set1_ps(c[0][i]);
    c1[i] = _mm256_set1_ps(c[1][i]);
    c2[i] = _mm256_set1_ps(c[2][i]);
    r2[i] = _mm256_set1_ps(Clamp1(c[1][i] - c[3][i]));
  }
  for (int i = done; i < n; i += 8) {
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), lanes));
    const bool full = n - i >= 8;
    const __m256i lane_mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    __m256i texels;
    if (noise.linear) {
      texels = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i))
                    : _mm256_maskload_epi32(reinterpret_cast<const int*>(out + i), lane_mask);
    } else {
      // Lanes past the row read the row's last texel.
      const __m256 lx = full ? fx : _mm256_min_ps(fx, _mm256_set1_ps(static_cast<float>(x0 + n - 1)));
      const __m256i offsets = PointOffsetsAvx(noise, _mm256_add_ps(nurow, _mm256_mul_ps(nub, lx)),
                                              _mm256_add_ps(nvrow, _mm256_mul_ps(nvb, lx)));
      texels = _mm256_or_si256(full ? PointTexels(noise.bits, offsets, lanes4) : Gather(noise.bits, offsets), noise_or);
    }
    const __m256i rg = _mm256_blendv_epi8(texels, _mm256_set1_epi32(-1), _mm256_xor_si256(lane_mask, _mm256_set1_epi32(-1)));
    nmin = _mm256_min_epu8(nmin, rg);
    nmax = _mm256_max_epu8(nmax, _mm256_and_si256(texels, lane_mask));
    const __m256 r0[2] = {Clamp1Avx(_mm256_add_ps(urow, _mm256_mul_ps(ub, fx))),
                          Clamp1Avx(_mm256_add_ps(vrow, _mm256_mul_ps(vb, fx)))};
    const __m256 nz[2] = {
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 16), k255)), k),
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 8), k255)), k)};
    __m256 m[2];
    for (int j = 0; j < 2; ++j) {
      __m256 v = _mm256_sub_ps(_mm256_mul_ps(two, nz[j]), one);
      v = Clamp1Avx(_mm256_add_ps(_mm256_mul_ps(c0[j], v), r0[j]));
      const __m256 d = Clamp1Avx(_mm256_sub_ps(c1[j], v));
      v = _mm256_blendv_ps(r2[j], v, _mm256_cmp_ps(d, zero, _CMP_GE_OQ));
      m[j] = _mm256_blendv_ps(c2[j], v, _mm256_cmp_ps(v, zero, _CMP_GE_OQ));
    }
    __m256i result;
    if (picture.linear) {
      result = SampleAvx(picture, m[0], m[1]);
    } else {
      // Every offset lies inside the texture (clamped or wrapped), lanes past the row's end too.
      result = _mm256_or_si256(Gather(picture.bits, PointOffsetsAvx(picture, m[0], m[1])), picture_or);
    }
    if (full)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
    else
      _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), lane_mask, result);
  }
  // The whole-row path reads in an order the hardware's own fetching follows.
  if (ahead != nullptr && done == 0 && n > 0) {
    alignas(32) std::uint8_t lo[32], hi[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), nmin);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), nmax);
    int nlo[2] = {255, 255}, nhi[2] = {0, 0};
    for (int l = 0; l < 8; ++l)
      for (int j = 0; j < 2; ++j) {
        nlo[j] = std::min<int>(nlo[j], lo[l * 4 + 2 - j]);
        nhi[j] = std::max<int>(nhi[j], hi[l * 4 + 2 - j]);
      }
    const float cc[2] = {c[0][0], c[0][1]};
    PrefetchStreakPicture(picture, *ahead, x0, x0 + n - 1, cc, nlo, nhi);
  }
}

void RuleFadeRowAvx2(const std::uint32_t* picture, std::uint32_t picture_or, const std::uint32_t* rule,
                     std::uint32_t rule_or, float c0a, int n, std::uint32_t* out) {
  const __m256 c = _mm256_set1_ps(c0a), k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  const __m256i por = _mm256_set1_epi32(static_cast<int>(picture_or));
  const __m256i ror = _mm256_set1_epi32(static_cast<int>(rule_or));
  const __m256i color = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (int i = 0; i < n; i += 8) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    const __m256i t0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(picture + i), mask), por);
    const __m256i t1 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(rule + i), mask), ror);
    // 1 - saturate(saturate±1(c0a - a1) + c0a), as the program's one-pixel steps.
    __m256 r = _mm256_sub_ps(c, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(t1, 24)), k));
    r = _mm256_min_ps(_mm256_max_ps(r, minus), one);
    r = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(r, c), zero), one);
    __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(one, r), zero), one);
    a = _mm256_add_ps(_mm256_mul_ps(a, k255), half);
    const __m256i alpha = _mm256_slli_epi32(_mm256_cvttps_epi32(a), 24);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask,
                           _mm256_or_si256(_mm256_and_si256(t0, color), alpha));
  }
}

namespace {

// The program's sum for two pixels, channel by channel, with its float steps:
// the taps in order, each texel c / 255 times its weight, then clamped to
// [0, 1], times 255, plus 0.5 (truncated by the caller).
struct BlurTapsFloat {
  __m256 w[4];
  __m128i aor[4];
  BlurTapsFloat(const std::uint32_t alpha_or[4], const float weights[4][4]) {
    for (int s = 0; s < 4; ++s) {
      const __m128 ws = _mm_loadu_ps(weights[s]);
      w[s] = _mm256_set_m128(ws, ws);
      aor[s] = _mm_set1_epi32(static_cast<int>(alpha_or[s]));
    }
  }
  __m256i Two(const std::uint32_t* const rows[4], int j) const {
    const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
    __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s) {
      const __m128i texels = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[s] + j)), aor[s]);
      const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(texels)), k);
      acc = _mm256_add_ps(_mm256_mul_ps(t, w[s]), acc);
    }
    acc = _mm256_min_ps(_mm256_max_ps(acc, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(acc, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
  }
  // Pixels j..j+3 as bytes, in order.
  __m128i Four(const std::uint32_t* const rows[4], int j) const {
    const __m256i words = _mm256_packs_epi32(Two(rows, j), Two(rows, j + 2));  // 0 2 | 1 3
    const __m256i bytes = _mm256_packus_epi16(words, words);                    // 0 2 0 2 | 1 3 1 3
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
  }
};

// The same bytes from an integer sum. Let S = sum of c_s w_s over the taps
// (c the texel channel, w its float weight; real arithmetic) and X = S + 0.5.
//
// The float steps give V = fl(fl(a 255) + 0.5) with a the float sum of
// fl(fl(c k) w), k = fl(1 / 255), and the byte floor(V) (a clamped to 1 gives
// 255, and so does floor(X) there). With u = 2^-24 and every term positive,
// each of the four products carries at most six roundings (k, c k, times w,
// up to three additions), so |a - S / 255| <= ((1 + u)^6 - 1) S / 255 <= 6.001 u S / 255;
// the last two roundings add u 255 a and u (255 a + 0.5), so
// |V - X| <= 8.003 u S + 0.5 u + (subnormal products: far below u)
//         <= E1 = 9 u (Smax + 1), Smax = 255 times the weights' sum.
// The integer sum I = sum of c_s W_s with W_s = round(w_s 2^N) gives
// |I / 2^N - S| <= E2 = 255 sum |W_s - w_s 2^N| / 2^N. With T = I + 2^(N-1),
// f = T mod 2^N and an integer margin M > (E1 + E2) 2^N: when M <= f <= 2^N - M,
// V lies strictly between floor(T / 2^N) and the next integer, so the
// byte is floor(T / 2^N) (saturated at 255), exactly. Lanes nearer a
// rounding step than M (a few in a thousand) take the float steps.
struct BlurTapsInteger {
  bool usable = false;
  int shift = 0;
  __m256i w01, w23;  // per channel: W of taps 0 and 1 (2 and 3) side by side, two pixels
  __m256i bias, margin, twice_margin, mask;
  __m128i aor[4];

  BlurTapsInteger(const std::uint32_t alpha_or[4], const float weights[4][4]) {
    const int n = TapWeightBits(weights);
    const double scale = static_cast<double>(1 << n);
    double worst = 0.0;
    std::int16_t w[4][4];
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0, error = 0.0;
      for (int s = 0; s < 4; ++s) {
        const double scaled = static_cast<double>(weights[s][c]) * scale;  // exact
        const double rounded = std::nearbyint(scaled);
        w[s][c] = static_cast<std::int16_t>(rounded);
        error += std::fabs(rounded - scaled);
        sum += weights[s][c];
      }
      const double e1 = 9.0 * 0x1p-24 * (255.0 * sum * (1.0 + 1e-9) + 1.0) * scale;
      worst = std::max(worst, e1 + 255.0 * error);
    }
    const double m = std::floor(worst) + 2.0;
    if (!(2.0 * m < scale)) return;
    shift = n;
    w01 = raster_simd::PairedWeights(w, 0, 1);
    w23 = raster_simd::PairedWeights(w, 2, 3);
    bias = _mm256_set1_epi32(1 << (n - 1));
    margin = _mm256_set1_epi32(static_cast<int>(m));
    twice_margin = _mm256_set1_epi32(static_cast<int>(2.0 * m));
    mask = _mm256_set1_epi32(static_cast<int>((1u << n) - 1u));
    for (int s = 0; s < 4; ++s) aor[s] = _mm_set1_epi32(static_cast<int>(alpha_or[s]));
    usable = true;
  }

  // T for pixels j, j+1 (first) and j+2, j+3 (second), four channels each.
  void Sums(const std::uint32_t* const rows[4], int j, __m256i* first, __m256i* second) const {
    auto load = [&](int s) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[s] + j)), aor[s]);
    };
    const __m128i t0 = load(0), t1 = load(1), t2 = load(2), t3 = load(3);
    // Channel bytes of two taps side by side, widened to 16 bits.
    const __m256i a = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(t0, t1));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(t0, t1));
    const __m256i c = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(t2, t3));
    const __m256i d = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(t2, t3));
    *first = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(a, w01), _mm256_madd_epi16(c, w23)), bias);
    *second = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(b, w01), _mm256_madd_epi16(d, w23)), bias);
  }
  // Whether a lane lies within the margin of a rounding step.
  __m256i Near(__m256i t) const {
    return _mm256_cmpgt_epi32(twice_margin, _mm256_and_si256(_mm256_add_epi32(t, margin), mask));
  }
};

}  // namespace

void BlurTapsRowAvx2(const std::uint32_t* const rows[4], const std::uint32_t alpha_or[4], const float weights[4][4],
                     int n, std::uint32_t* out) {
  const BlurTapsFloat exact(alpha_or, weights);
  // The integer form's set-up, kept while the weights stay (every row of a draw).
  thread_local float kept_weights[4][4] = {};
  thread_local std::uint32_t kept_or[4] = {};
  thread_local BlurTapsInteger fast(kept_or, kept_weights);
  if (std::memcmp(kept_weights, weights, sizeof(kept_weights)) != 0 || std::memcmp(kept_or, alpha_or, sizeof(kept_or)) != 0) {
    std::memcpy(kept_weights, weights, sizeof(kept_weights));
    std::memcpy(kept_or, alpha_or, sizeof(kept_or));
    fast = BlurTapsInteger(kept_or, kept_weights);
  }
  const __m128i shift = _mm_cvtsi32_si128(fast.shift);
  int i = 0;
  if (fast.usable) {
    for (; i + 4 <= n; i += 4) {
      __m256i first, second;
      fast.Sums(rows, i, &first, &second);
      __m128i four;
      if (_mm256_testz_si256(_mm256_or_si256(fast.Near(first), fast.Near(second)), _mm256_set1_epi32(-1))) {
        const __m256i words = _mm256_packus_epi32(_mm256_srl_epi32(first, shift), _mm256_srl_epi32(second, shift));
        const __m256i bytes = _mm256_packus_epi16(words, words);  // 0 2 0 2 | 1 3 1 3
        four = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
      } else {
        four = exact.Four(rows, i);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
    }
  }
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), exact.Four(rows, i));
  for (; i < n; ++i) {
    __m128 acc = _mm_setzero_ps();
    for (int s = 0; s < 4; ++s) {
      const __m128i texel = _mm_cvtsi32_si128(static_cast<int>(rows[s][i] | alpha_or[s]));
      const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(texel)), _mm_set1_ps(1.0f / 255.0f));
      acc = _mm_add_ps(_mm_mul_ps(t, _mm_loadu_ps(weights[s])), acc);
    }
    acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(acc, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    v = _mm_packs_epi32(v, v);
    out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
}

void BilinearRowAvx2(const std::uint32_t* row0, const std::uint32_t* row1, std::uint32_t alpha_or, std::uint32_t fx,
                     std::uint32_t fy, int n, std::uint32_t* out) {
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i aor = _mm256_set1_epi32(static_cast<int>(alpha_or));
  const __m256i vfx = _mm256_set1_epi32(static_cast<int>(fx)), vfy = _mm256_set1_epi32(static_cast<int>(fy));
  if (fx == 0) {
    // Down only: (c0 (256 - fy) + c1 fy + 128) >> 8, the mix with fx = 0;
    // the sum stays below 65536, so 16-bit lanes hold it exactly.
    const __m256i w0 = _mm256_set1_epi16(static_cast<short>(256 - fy)), w1 = _mm256_set1_epi16(static_cast<short>(fy));
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    auto down = [&](__m256i c0, __m256i c1) {
      const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c0, zero), w0),
                                          _mm256_mullo_epi16(_mm256_unpacklo_epi8(c1, zero), w1));
      const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c0, zero), w0),
                                          _mm256_mullo_epi16(_mm256_unpackhi_epi8(c1, zero), w1));
      return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(lo, half), 8),
                                 _mm256_srli_epi16(_mm256_add_epi16(hi, half), 8));
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m256i c0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + i)), aor);
      const __m256i c1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + i)), aor);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), down(c0, c1));
    }
    if (i < n) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
      const __m256i c0 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(row0 + i), mask), aor);
      const __m256i c1 = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(row1 + i), mask), aor);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, down(c0, c1));
    }
    return;
  }
  const BilinearConstants k;
  int i = 0;
  // Whole groups with plain loads and stores; the last, if short, masked.
  for (; i + 8 <= n; i += 8) {
    auto load = [&](const std::uint32_t* p) {
      return _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), aor);
    };
    const __m256i c = Bilinear(load(row0 + i), load(row0 + i + 1), load(row1 + i), load(row1 + i + 1), vfx, vfy, k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), c);
  }
  if (i < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    auto load = [&](const std::uint32_t* p) {
      return _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask), aor);
    };
    const __m256i c = Bilinear(load(row0 + i), load(row0 + i + 1), load(row1 + i), load(row1 + i + 1), vfx, vfy, k);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, c);
  }
}

}  // namespace platform::raster_simd
#endif
