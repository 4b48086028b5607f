// What the software rasteriser's files share (internal to the software
// device): the colour and sampling helpers every row loop inlines, the
// triangle, its set-up planes and its row walker, the shading context, the
// prepared draws, and the functions one section calls in another.
//   d3d8_rasterizer.cpp          the entry points
//   d3d8_row_kernels.cpp         the row kernels' choice
//   d3d8_raster_blending.cpp     blending and writing spans
//   d3d8_raster_setup.cpp        triangle set-up and its fast-path choice
//   d3d8_raster_shading.cpp      shading rows
//   d3d8_raster_bands.cpp        the band threads
//   d3d8_raster_prepared.cpp     prepared draws
//   d3d8_raster_rows.cpp         the rows of a batch's prepared draws
//   d3d8_raster_batches.cpp      batches of draws
//   programs/                    rows of the pixel programs, blur passes, masks
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/d3d8_pixel_format.h"
#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/raster/d3d8_rasterizer_simd.h"
#include "platform/d3d8/raster/d3d8_row_kernels.h"
#include "platform/d3d8/raster/d3d8_texel_rows.h"
#include "platform/d3d8/raster/programs/d3d8_mask_rows.h"
#include "platform/d3d8/raster/programs/d3d8_program_rows.h"

namespace platform::raster {

// ---- Colour helpers ---------------------------------------------------------

using raster_simd::Ch;
using raster_simd::Mul255;
using raster_simd::Pack;

// ---- Instruction sets ---------------------------------------------------------

// The row kernels' variant: RowKernels() (d3d8_row_kernels.h).

// A 1:1 row of texels onto the target through the widest kernel the
// processor runs (where the AVX2 rows run): the same bytes from each.
inline void TexelRowWidest(std::uint32_t* dst, const std::uint32_t* src, int n, const raster_simd::TexelRowForm& form,
                           const std::uint32_t* ahead) {
  const RowKernelSet k = RowKernels();
  if (k.avx512_vbmi)
    raster_simd::TexelRowAvx512Vbmi(dst, src, n, form, ahead);
  else if (k.avx512)
    raster_simd::TexelRowAvx512(dst, src, n, form, ahead);
  else
    raster_simd::TexelRowAvx2(dst, src, n, form, ahead);
}
// The same for a row of texels over a copy's row (TexelOverRowAvx2).
inline void TexelOverRowWidest(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* under, int n,
                               const raster_simd::TexelRowForm& form, std::uint32_t under_or,
                               const std::uint32_t* ahead, const std::uint32_t* under_ahead) {
  const RowKernelSet k = RowKernels();
  if (k.avx512_vbmi)
    raster_simd::TexelOverRowAvx512Vbmi(dst, src, under, n, form, under_or, ahead, under_ahead);
  else if (k.avx512)
    raster_simd::TexelOverRowAvx512(dst, src, under, n, form, under_or, ahead, under_ahead);
  else
    raster_simd::TexelOverRowAvx2(dst, src, under, n, form, under_or, ahead, under_ahead);
}

inline std::uint32_t RoundChannel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint32_t>(v + 0.5f);
}

// ---- Sampling ---------------------------------------------------------------

struct Sampler {
  const BYTE* bits = nullptr;
  int pitch = 0;
  int w = 1;
  int h = 1;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  int bpp = 0;
  bool wrap_u = false;
  bool wrap_v = false;
  bool linear = false;
  bool present = false;
  bool opaque = false;  // the device knows its alpha is 255 everywhere
  bool translucent = false;  // the device knows some alpha is below 255
  // A 32-bit texture with mask or clamp addressing: whole spans are sampled
  // eight pixels at a time where the processor has AVX2.
  bool span = false;
  raster_simd::SpanTexture span_texture;

  __attribute__((always_inline)) std::uint32_t Fetch(int x, int y) const {
    const BYTE* p = bits + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x) * bpp;
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return format == D3DFMT_X8R8G8B8 ? v | 0xFF000000u : v;
    }
    return texel::ReadPixel(format, p);
  }
  // Power-of-two sizes wrap with a mask.
  int wmask = -1;
  int hmask = -1;

  int AddrU(int i) const {
    if (wrap_u) {
      if (wmask >= 0) return i & wmask;
      i %= w;
      return i < 0 ? i + w : i;
    }
    return i < 0 ? 0 : (i >= w ? w - 1 : i);
  }
  int AddrV(int i) const {
    if (wrap_v) {
      if (hmask >= 0) return i & hmask;
      i %= h;
      return i < 0 ? i + h : i;
    }
    return i < 0 ? 0 : (i >= h ? h - 1 : i);
  }
  // u, v: normalised coordinates.
  __attribute__((always_inline)) std::uint32_t Sample(float u, float v) const {
    if (!present) return 0xFF000000u;
    float s = PinTexelCoordinate(u * static_cast<float>(w));
    float t = PinTexelCoordinate(v * static_cast<float>(h));
    if (!linear) return Fetch(AddrU(FloorToInt(s)), AddrV(FloorToInt(t)));
    int fs = LinearTexelPosition(s);
    int ft = LinearTexelPosition(t);
    int x0 = fs >> 8, y0 = ft >> 8;
    std::uint32_t fx = static_cast<std::uint32_t>(fs & 255), fy = static_cast<std::uint32_t>(ft & 255);
    int xa = AddrU(x0), ya = AddrV(y0);
    std::uint32_t c00 = Fetch(xa, ya);
    if (fx == 0 && fy == 0) return c00;
    int xb = AddrU(x0 + 1), yb = AddrV(y0 + 1);
    std::uint32_t c10 = Fetch(xb, ya), c01 = Fetch(xa, yb), c11 = Fetch(xb, yb);
    std::uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      std::uint32_t v8 = (Ch(c00, sh) * w00 + Ch(c10, sh) * w10 + Ch(c01, sh) * w01 + Ch(c11, sh) * w11 + 32768) >> 16;
      out |= v8 << sh;
    }
    return out;
  }
};

// ---- Texture stages ---------------------------------------------------------

inline std::uint32_t StageArg(DWORD arg, std::uint32_t diffuse, std::uint32_t current, std::uint32_t texel,
                              std::uint32_t factor) {
  std::uint32_t v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      v = diffuse;
      break;
    case D3DTA_CURRENT:
      v = current;
      break;
    case D3DTA_TEXTURE:
      v = texel;
      break;
    case D3DTA_TFACTOR:
      v = factor;
      break;
    default:
      v = 0;  // specular and temp registers are not kept: black
      break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  return v;
}

inline std::uint32_t StageOp(DWORD op, std::uint32_t a, std::uint32_t b) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a;
    case D3DTOP_SELECTARG2:
      return b;
    case D3DTOP_MODULATE2X:
      return std::min(255u, Mul255(a, b) * 2);
    case D3DTOP_MODULATE4X:
      return std::min(255u, Mul255(a, b) * 4);
    case D3DTOP_ADD:
      return std::min(255u, a + b);
    case D3DTOP_ADDSIGNED:
      return static_cast<std::uint32_t>(std::clamp(static_cast<int>(a + b) - 128, 0, 255));
    case D3DTOP_SUBTRACT:
      return a > b ? a - b : 0;
    case D3DTOP_ADDSMOOTH:
      return std::min(255u, a + b - Mul255(a, b));
    default:
      return Mul255(a, b);
  }
}

inline std::uint32_t StageOp4(DWORD op, std::uint32_t a, std::uint32_t b, int from, int to) {
  std::uint32_t out = 0;
  for (int sh = from; sh < to; sh += 8) out |= StageOp(op, Ch(a, sh), Ch(b, sh)) << sh;
  return out;
}

// ---- Blending (d3d8_raster_blending.cpp) ------------------------------------

inline __m128i Mul255Sse(__m128i x, __m128i f) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, f), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

void OrCopy(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m);

// Writes a span of source colours to the target row starting at x. src_or
// is ORed into every source pixel first (0xFF000000 for texels of a format
// without alpha, read straight from the texture).
void WriteSpan(const RasterState& st, int x, int y, const std::uint32_t* src, int n, std::uint32_t src_or);

// ---- Triangle setup (d3d8_raster_setup.cpp) -----------------------------------

// Stage 0 of a 1:1 copy with a constant diffuse colour: how the texel turns
// into the output. kIdentity: the texel itself; kModulate: texel times a
// constant per channel; kGeneric: the full stage evaluation (see CopyOfFacts).
enum class CopyMode { kIdentity, kModulate, kGeneric };

// Where a part (colour or alpha) of stage 0's result comes from when the
// stage reads only the texel and the diffuse colour.
enum DiffuseSource : std::uint8_t { kFromTexel, kFromDiffuse, kFromProduct, kFromOther };

struct Plane {
  float a = 0, b = 0, c = 0;
  float At(float row_base, float x) const { return row_base + b * x; }
  float Row(float y) const { return a + c * y; }
};

struct Edge {
  std::int64_t dx, dy, x0, y0, bias;
};

constexpr int kSubBits = 8;
constexpr double kSub = 256.0;
constexpr double kCoordLimit = 1 << 20;

struct Tri {
  Edge e[3];
  int y0 = 0, y1 = -1;  // rows, inclusive
  bool perspective = false;
  Plane q;
  Plane col[4];  // a r g b
  bool const_color = false;
  std::uint32_t color = 0xFFFFFFFFu;
  Plane tex[4][2];
  bool linear[8] = {};
  // Stage 0 maps texels 1:1 onto pixels: texel = (x + off_s, y + off_t).
  bool copy = false;
  int off_s = 0, off_t = 0;
  int copy_mode = 0;  // a CopyMode
  std::uint32_t copy_mod = 0xFFFFFFFFu;
  bool simple = false;
  // No stage reads a texture and the colour is constant: every pixel is
  // the diffuse colour.
  bool solid = false;
  ProgramRowPlan program_rows;  // rows of the blur-taps and rule-fade programs
  bool streak_rows = false;     // rows of the streak-noise program
  // Every stage selects or multiplies plain arguments and the colour is
  // constant: whole rows, one operation at a time.
  bool stage_rows = false;
  // Stages of stage_rows whose texels map 1:1 onto pixels (bit s for stage s):
  // texel = (x + stage_off[s][0], y + stage_off[s][1]), read as rows.
  std::uint8_t stage_copy = 0;
  int stage_off[4][2] = {};
  // A mask draw of stage_rows (see d3d8_mask_rows.h).
  MaskRowPlan mask_rows;
  // Stage 0 alone with an interpolated diffuse colour: how its colour and
  // alpha come from the texel and the diffuse colour (DiffuseSource).
  bool diffuse_rows = false;
  std::uint8_t diffuse_color = 0, diffuse_alpha = 0;
  // Its pixels do not depend on what lies below them (set by the batch).
  bool opaque = false;
  // Its filters are those of its state's prepared context (set by the batch).
  bool state_linear = false;
  int box_width = 1;  // pixels of its box within the clip, at least 1
  // A copy whose rows go from the texture's rows onto the target in place,
  // and how (set when its draw is prepared; see TexelRowInPlace).
  bool texel_rows = false;
  // A simple triangle (not a copy) whose sampled texels go onto the target
  // by texel_form in one pass.
  bool sampled_rows = false;
  raster_simd::TexelRowForm texel_form;
  // A simple turned or tilted row whose texels are sampled, modulated and
  // blended onto the target in one pass (SampleBlendSpanAvx2), with its
  // texture, coordinate set and steps (set when its draw is prepared; see
  // PlanBlendRows): what ShadeRow would do, without its choices at every row.
  bool blend_rows = false;
  // Such a triangle drawn upright (v the same along a row), whose rows
  // ShadeRow takes to the row sampler instead: blend_set, blend_texture
  // and blend_form are set for it all the same, for a quad's gathered rows
  // (BlendAlike), whose per-pixel sampling gives the row sampler's bytes.
  bool blend_upright = false;
  int blend_set = 0;
  raster_simd::SpanTexture blend_texture;
  raster_simd::SpanBlend blend_form;
  // Where a simple triangle's sampled texels are kept from run to run (its
  // layer of samples), or null.
  SampledTexels* samples = nullptr;
  std::size_t samples_layer = 0;
};

// Two simple triangles that shade any pixel alike: the same planes (bit for
// bit), colour, filters and kept samples (a quad's halves mapping a picture
// the same way, as the halves of an upright or turned quad mostly do).
bool ShadeAlike(const Tri& a, const Tri& b);
// What two simple triangles shade a pixel from, whether copied or sampled:
// the same planes (bit for bit), colour, filters, modulation and kept samples.
bool SameShading(const Tri& a, const Tri& b);

// The coordinate planes of stages 0..3 as {a, b, c} triples.
void TexPlanes(const Tri& t, float out[4][2][3]);

// Which coordinate set a stage reads.
int StageSet(const RasterState& st, int s);

bool StageUsesTexture(const RasterStage& s);

// Stages that take part in fixed-function shading.
int ActiveStages(const RasterState& st);

// Sets up a triangle against a state; false when it draws nothing.
bool SetupTri(const RasterState& st, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c, Tri* t);
// What setting a triangle up asks of its state alone, worked out once for
// all the triangles of a draw: the fixed-function stages that take part,
// whether none after the first reads a texture, the coordinate sets the
// pixels read, the stages with a texture, and the state's part of the row
// paths' choice.
struct SetupFacts {
  int active = 0;
  bool later_inert = true;
  unsigned used_sets = 0;        // bit s: coordinate set s is read
  unsigned textured_stages = 0;  // bit s: stage s has a texture
  bool fixed_textured = false;   // fixed function with stage 0 textured
  bool untextured = false;       // fixed function, no stage reads a texture
  bool diffuse_rows = false;
  DiffuseSource diffuse_color = kFromOther, diffuse_alpha = kFromOther;
  bool stage_rows = false;
  // The copy form of the state, whatever the diffuse colour: generic, or
  // the modulation copy_fixed | (diffuse & copy_diffuse) (see CopyOfFacts).
  bool copy_generic = true;
  std::uint32_t copy_fixed = 0, copy_diffuse = 0;
  // Of the textured stages, those whose minification and magnification
  // filters are alike (bit s), and of those the linear ones: their filter
  // needs no areas.
  unsigned filters_alike = 0, alike_linear = 0;
};
SetupFacts FactsOfState(const RasterState& st);
// The copy form (and its modulation, mod) of a one-colour triangle of the
// diffuse colour under the state whose facts these are.
inline CopyMode CopyOfFacts(const SetupFacts& f, std::uint32_t diffuse, std::uint32_t* mod) {
  if (f.copy_generic) return CopyMode::kGeneric;
  *mod = f.copy_fixed | (diffuse & f.copy_diffuse);
  return *mod == 0xFFFFFFFFu ? CopyMode::kIdentity : CopyMode::kModulate;
}
// SetupTri with the facts of st made beforehand; the caller counts the
// triangles planned for stage rows (CountStageRowPlan).
bool SetupTri(const RasterState& st, const SetupFacts& facts, const RasterVertex* a, const RasterVertex* b,
              const RasterVertex* c, Tri* t);

// Inclusive pixel range of each row inside a triangle, row after row. Edge i
// passes a pixel x when c - x * dy * 256 > 0 (c includes the top-left bias);
// instead of dividing on every row, each sloped edge keeps
// floor((c - 1) / (|dy| * 256)) with its remainder and steps both by the row
// increment of c.
class SpanWalker {
 public:
  SpanWalker() = default;
  SpanWalker(const Tri& t, int y) {
    std::int64_t Y = static_cast<std::int64_t>(y) << kSubBits;
    for (int i = 0; i < 3; ++i) {
      const Edge& e = t.e[i];
      std::int64_t c = (Y - e.y0) * e.dx + e.x0 * e.dy + e.bias;
      sign_[i] = e.dy > 0 ? 1 : e.dy < 0 ? -1 : 0;
      if (e.dy == 0) {
        c_[i] = c;
        cs_[i] = e.dx << kSubBits;
        continue;
      }
      std::int64_t d = (e.dy < 0 ? -e.dy : e.dy) << kSubBits;
      d_[i] = d;
      FloorDiv(c - 1, d, &q_[i], &r_[i]);
      FloorDiv(e.dx << kSubBits, d, &qs_[i], &rs_[i]);
    }
  }

  // Bounds of the current row within [*xl, *xr]; false when empty. Then
  // moves to the next row.
  bool Next(std::int64_t* xl, std::int64_t* xr) {
    std::int64_t lo = *xl, hi = *xr;
    bool empty = false;
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      if (sign_[i] > 0) {
        hi = std::min(hi, q_[i]);
      } else if (sign_[i] < 0) {
        lo = std::max(lo, -q_[i]);
      } else if (c_[i] <= 0) {
        empty = true;
      }
      Step(i);
    }
    if (empty || lo > hi) return false;
    *xl = lo;
    *xr = hi;
    return true;
  }

 private:
  static void FloorDiv(std::int64_t n, std::int64_t d, std::int64_t* q, std::int64_t* r) {
    std::int64_t a = n / d, b = n % d;
    if (b < 0) {
      b += d;
      --a;
    }
    *q = a;
    *r = b;
  }
  void Step(int i) {
    if (sign_[i] == 0) {
      c_[i] += cs_[i];
      return;
    }
    // Without a branch: whether the remainder carries follows the edge's
    // slope row by row, which a branch predicts poorly.
    const std::int64_t r = r_[i] + rs_[i];
    const std::int64_t carry = r >= d_[i] ? 1 : 0;
    r_[i] = r - (d_[i] & -carry);
    q_[i] += qs_[i] + carry;
  }

  // The walker keeps what it needs of the edges, so that a row does not
  // reach back into the triangle.
  std::int64_t q_[3] = {}, r_[3] = {}, qs_[3] = {}, rs_[3] = {}, d_[3] = {1, 1, 1}, c_[3] = {}, cs_[3] = {};
  int sign_[3] = {};  // of each edge's dy
};

// Two triangles' pieces row by row over rows a..b (a quad's pair): first()
// to last() are the rows either reaches; Next gives each row's pieces within
// the clip's columns, in row order.
class PairSpanWalker {
 public:
  PairSpanWalker(const Tri& t0, const Tri& t1, int a, int b) {
    const Tri* t[2] = {&t0, &t1};
    for (int k = 0; k < 2; ++k) {
      from_[k] = std::max(a, t[k]->y0);
      to_[k] = std::min(b, t[k]->y1);
      if (from_[k] <= to_[k]) walker_[k] = SpanWalker(*t[k], from_[k]);
    }
  }
  int first() const { return std::min(from_[0], from_[1]); }
  int last() const { return std::max(to_[0], to_[1]); }
  // Row y's pieces: has[k], and then l[k]..r[k], for each triangle.
  void Next(int y, const RECT& clip, bool has[2], std::int64_t l[2], std::int64_t r[2]) {
    for (int k = 0; k < 2; ++k) {
      l[k] = clip.left;
      r[k] = clip.right - 1;
      has[k] = y >= from_[k] && y <= to_[k] && walker_[k].Next(&l[k], &r[k]);
    }
  }
  // Whether a row's two pieces meet, side by side without sharing a pixel.
  static bool Meet(const bool has[2], const std::int64_t l[2], const std::int64_t r[2]) {
    return has[0] && has[1] && (r[0] + 1 == l[1] || r[1] + 1 == l[0]);
  }

 private:
  int from_[2] = {}, to_[2] = {};
  SpanWalker walker_[2];
};

// PairSpanWalker's rows for two triangles that share a sloped edge (the same
// two corners, each triangle's edge running the other way: a quad's
// diagonal), with that edge walked once. Its two copies' biases add up to
// one (a sloped edge is left in exactly one of them), so a pixel passes the
// edge in one triangle exactly where it fails it in the other: where one
// triangle's row ends at q, the other's begins at q + 1. The other edges
// (sloped, none flat) keep their side of the row from the set-up, so a row
// takes no branch on them.
class QuadSpanWalker {
 public:
  // False (and unusable) where the triangles share no sloped edge or either
  // has a flat one.
  bool Init(const Tri& t0, const Tri& t1, int a, int b) {
    const Tri* t[2] = {&t0, &t1};
    for (int k = 0; k < 2; ++k) {
      from_[k] = std::max(a, t[k]->y0);
      to_[k] = std::min(b, t[k]->y1);
      for (int i = 0; i < 3; ++i)
        if (t[k]->e[i].dy == 0) return false;
    }
    int shared[2] = {-1, -1};
    for (int i = 0; i < 3 && shared[0] < 0; ++i)
      for (int j = 0; j < 3; ++j) {
        const Edge &e = t0.e[i], &f = t1.e[j];
        if (f.dx == -e.dx && f.dy == -e.dy && f.x0 == e.x0 + e.dx && f.y0 == e.y0 + e.dy) {
          shared[0] = i;
          shared[1] = j;
          break;
        }
      }
    if (shared[0] < 0) return false;
    const int y = first();
    const std::int64_t Y = static_cast<std::int64_t>(y) << kSubBits;
    // Slot 0: the shared edge, as t0 has it; slots 1, 2: t0's others; 3, 4: t1's.
    const Edge* edges[5] = {&t0.e[shared[0]], nullptr, nullptr, nullptr, nullptr};
    for (int k = 0, slot = 1; k < 2; ++k)
      for (int i = 0; i < 3; ++i)
        if (i != shared[k]) edges[slot++] = &t[k]->e[i];
    std::int64_t c[5], d[5], dc[5];
    // The same as floor((c - 1 + i dc) / d) row by row, in doubles where
    // every numerator of the rows (and so every q d) lies within 2^51.
    constexpr std::int64_t kExact = std::int64_t{1} << 51;
    // -kExact < v < kExact, without a branch: v + kExact - 1 below
    // 2 kExact - 1, in unsigned arithmetic (where what lies outside wraps
    // to beyond it).
    // (An int, so that the tests below join with & and no branch.)
    auto within = [](std::int64_t v) {
      return static_cast<int>(static_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(kExact - 1) <
                              static_cast<std::uint64_t>(2 * kExact - 1));
    };
    const std::int64_t rows = last() - y;
    bool exact = RowKernels().avx2;
    at_ = 0;
    src_ = nullptr;
    for (int s = 0; s < 5; ++s) {
      const Edge& e = *edges[s];
      c[s] = (Y - e.y0) * e.dx + e.x0 * e.dy + e.bias;
      d[s] = (e.dy < 0 ? -e.dy : e.dy) << kSubBits;
      dc[s] = e.dx << kSubBits;
      n_[s] = c[s] - 1;
      dn_[s] = dc[s];
      exact &= within(c[s] - 1) & within(dc[s] * (rows + kBlock)) & within(c[s] - 1 + dc[s] * rows) &
               (d[s] < kExact);
      // An edge going down bounds the row on the right (x <= q), one going
      // up on the left (x >= -q).
      edges_.right[s] = e.dy > 0;
    }
    exact_ = exact;
    for (int s = 0; s < 5; ++s) {
      if (exact_) {
        edges_.n[s] = static_cast<double>(c[s] - 1);
        edges_.dn[s] = static_cast<double>(dc[s]);
        edges_.d[s] = static_cast<double>(d[s]);
        edges_.inv[s] = 1.0 / static_cast<double>(d[s]);
        continue;
      }
      // Else each keeps its bound itself, stepped with its remainder.
      std::int64_t q, qs;
      FloorDiv(c[s] - 1, d[s], &q, &r_[s]);
      FloorDiv(dc[s], d[s], &qs, &rs_[s]);
      d_[s] = d[s];
      flip_[s] = edges_.right[s] ? 0 : -1;
      v_[s] = edges_.right[s] ? q : -q;
      vs_[s] = edges_.right[s] ? qs : -qs;
    }
    // Which triangle the shared edge bounds on the right.
    left_ = t0.e[shared[0]].dy > 0 ? 0 : 1;
    return true;
  }
  int first() const { return std::min(from_[0], from_[1]); }
  int last() const { return std::max(to_[0], to_[1]); }
  // The triangle whose pieces lie left of the shared edge.
  int left() const { return left_; }

  // The walker `whole`, set up by Init and not walked since, moved to rows
  // a..b of its own (a band of a quad set up once for all its rows): as
  // Init(t0, t1, a, b) would leave it, but for whether the doubles are
  // taken, which Init decided for all its rows. Only what the walk reads is
  // copied.
  void Narrow(const QuadSpanWalker& whole, int a, int b) {
    left_ = whole.left_;
    exact_ = whole.exact_;
    for (int k = 0; k < 2; ++k) {
      from_[k] = std::max(whole.from_[k], a);
      to_[k] = std::min(whole.to_[k], b);
    }
    const std::int64_t rows = std::max(0, first() - whole.first());
    if (exact_) {
      // Exact: every numerator of Init's rows lies within 2^51. The edges
      // stay whole's, read from the row `rows` on.
      src_ = whole.src_ != nullptr ? whole.src_ : &whole.edges_;
      at_ = whole.at_ + static_cast<int>(rows);
      return;
    }
    for (int s = 0; s < 5; ++s) {
      std::int64_t q;
      FloorDiv(whole.n_[s] + whole.dn_[s] * rows, whole.d_[s], &q, &r_[s]);
      v_[s] = whole.edges_.right[s] ? q : -q;
      vs_[s] = whole.vs_[s];
      rs_[s] = whole.rs_[s];
      d_[s] = whole.d_[s];
      flip_[s] = whole.flip_[s];
    }
  }

  // The next n rows (at most kBlock) from y at once, rows in order from
  // first(): triangle k's piece of row y + i is lo[k][i] .. hi[k][i] within
  // the clip's columns, empty where lo > hi (as PairSpanWalker::Next gives
  // them where it has a piece; an empty row's bounds then lie within a
  // column of the clip's). Four rows a step through QuadRowBoundsAvx2 where
  // the edges' numbers allow; else each edge walked down the rows on its
  // own, its state kept in registers.
  static constexpr int kBlock = raster_simd::kQuadRows;
  void Rows(int y, int n, const RECT& clip, std::int32_t (*lo)[kBlock], std::int32_t (*hi)[kBlock]) {
    if (exact_) {
      (RowKernels().avx512 ? raster_simd::QuadRowBoundsAvx512 : raster_simd::QuadRowBoundsAvx2)(
          src_ != nullptr ? *src_ : edges_, at_, n, clip.left, clip.right - 1, lo, hi);
      at_ += n;
    } else {
      WalkRows(n, clip, lo, hi);
    }
    // Rows beyond a triangle's own are empty.
    for (int k = 0; k < 2; ++k) {
      const int before = std::min(n, std::max(0, from_[k] - y)), after = std::max(before, std::min(n, to_[k] - y + 1));
      for (int i = 0; i < before; ++i) lo[k][i] = 1, hi[k][i] = 0;
      for (int i = after; i < n; ++i) lo[k][i] = 1, hi[k][i] = 0;
    }
  }

 private:
  // Rows' bounds with the edges' integer steps.
  void WalkRows(int n, const RECT& clip, std::int32_t (*lo)[kBlock], std::int32_t (*hi)[kBlock]) {
    const std::int64_t cl = clip.left, cr = clip.right - 1;
    std::int64_t wlo[2][kBlock], whi[2][kBlock];
    const int left = left_, right = 1 - left_;
    {
      // The shared edge: the left triangle ends at its bound, the right one
      // begins one after.
      std::int64_t v = v_[0], r = r_[0];
      const std::int64_t d = d_[0], rs = rs_[0], vs = vs_[0], f = flip_[0];
      for (int i = 0; i < n; ++i) {
        const std::int64_t split = v + f;
        whi[left][i] = std::min(cr, split);
        wlo[right][i] = std::max(cl, split + 1);
        wlo[left][i] = cl;
        whi[right][i] = cr;
        Step(d, rs, vs, f, &r, &v);
      }
      v_[0] = v;
      r_[0] = r;
    }
    for (int s = 1; s < 5; ++s) {
      const int k = s < 3 ? 0 : 1;
      std::int64_t v = v_[s], r = r_[s];
      const std::int64_t d = d_[s], rs = rs_[s], vs = vs_[s];
      if (flip_[s] == 0) {
        for (int i = 0; i < n; ++i) {
          whi[k][i] = std::min(whi[k][i], v);
          Step(d, rs, vs, 0, &r, &v);
        }
      } else {
        for (int i = 0; i < n; ++i) {
          wlo[k][i] = std::max(wlo[k][i], v);
          Step(d, rs, vs, -1, &r, &v);
        }
      }
      v_[s] = v;
      r_[s] = r;
    }
    // Empty rows kept within a column of the clip's, in 32 bits.
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < n; ++i) {
        lo[k][i] = static_cast<std::int32_t>(std::min(wlo[k][i], cr + 1));
        hi[k][i] = static_cast<std::int32_t>(std::max(whi[k][i], cl - 1));
      }
  }
  static void FloorDiv(std::int64_t n, std::int64_t d, std::int64_t* q, std::int64_t* r) {
    std::int64_t a = n / d, b = n % d;
    if (b < 0) {
      b += d;
      --a;
    }
    *q = a;
    *r = b;
  }
  // One row down: the remainder steps, and the bound by the whole step and
  // the carry, negated for a left bound (f -1; 0 for a right one).
  __attribute__((always_inline)) static void Step(std::int64_t d, std::int64_t rs, std::int64_t vs, std::int64_t f,
                                                  std::int64_t* r, std::int64_t* v) {
    const std::int64_t rem = *r + rs;
    const std::int64_t carry = rem >= d ? 1 : 0;
    *r = rem - (d & -carry);
    *v += vs + ((carry ^ f) - f);
  }

  int from_[2] = {}, to_[2] = {};
  int left_ = 0;
  // The edges in doubles for QuadRowBoundsAvx2, where they are exact there
  // (and the processor has AVX2).
  bool exact_ = false;
  // The edges below are left as they are when made: Init and Narrow write
  // whichever of them the walk then reads (a band's walker is made for each
  // draw over the band, and zeroing them cost about as much as narrowing).
  raster_simd::QuadEdges edges_;
  // The walk's rows so far from the first of the edges' numerators, and
  // the edges: edges_, or those of the walker a narrowed one was narrowed
  // from (which outlives it).
  int at_ = 0;
  const raster_simd::QuadEdges* src_ = nullptr;
  // Each edge's bound (q, or -q for a left bound), its step, the remainder
  // and its step against the divisor d, and 0 for a right bound, -1 for a left.
  std::int64_t v_[5], vs_[5], r_[5], rs_[5], d_[5], flip_[5];
  // Each edge's numerator at Init's first row and its step a row.
  std::int64_t n_[5], dn_[5];
};

// ---- Shading (d3d8_raster_shading.cpp) ----------------------------------------

struct DrawContext {
  const RasterState* st;
  Sampler samplers[8];
  int active = 0;
};

constexpr int kChunk = 256;

// Shades pixels xl..xr of row y of a triangle through buf.
void ShadeRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf);

// Pixels xl..xr of row y of an opaque upright picture (u, whose row spans
// ua..ub, around xl..xr) and a faded upright picture (o) drawn over it, both
// enlarged or to scale under LINEAR (a zoom's two pictures), in one pass
// (SampleRowSpanOverAvx2): the bytes ShadeRow gives drawing u's pixels and
// then o's. False, with nothing drawn, where either row goes another way.
bool FadeOverAcrossRow(const DrawContext& udc, const Tri& u, int ua, int ub, const DrawContext& odc, const Tri& o,
                       int xl, int xr, int y);

// Whether a simple row's texels, not known to be opaque, may go onto the
// target through SampleBlendSpanAvx2.
bool BlendsOntoTarget(const RasterState& st, const Sampler& smp);
// Whether a row kernel may sample smp and write the target in one pass: a
// 32-bit target, and a texture apart from the target's memory (the row's
// later pixels would otherwise read texels it has just written).
bool ApartFromTarget(const RasterState& st, const Sampler& smp);

// Where ShadeRow's rows of triangle t are short rows added by their own
// colour (SampleAddSpanAvx2): true, with the texture, the modulation and the
// source's or-ed bits they are drawn with; false for a triangle drawn
// another way.
constexpr int kShortAddRow = 32;
bool AddsShortRows(const DrawContext& dc, const Tri& t, raster_simd::SpanTexture* tex, raster_simd::SpanBlend* blend,
                   std::uint32_t* src_or);

// Short rows added by their own colour (AddsShortRows), gathered in their
// drawing order and drawn in one pass (SampleAddRowsAvx2) while they read one
// texture onto one target: Take answers whether it took row y, pixels lo..hi,
// of t (context dc); a row it does not take is left to the caller, after the
// rows gathered before it are drawn. Flush draws the rows gathered.
class AddRowGather {
 public:
  explicit AddRowGather(std::vector<raster_simd::AddRowSpan>* rows) : rows_(*rows) { rows_.clear(); }
  bool Take(const DrawContext& dc, const Tri& t, int y, int lo, int hi);
  void Flush();

 private:
  std::vector<raster_simd::AddRowSpan>& rows_;
  // The last triangle asked about, and how its rows are drawn.
  const Tri* tri_ = nullptr;
  bool adds_ = false;
  bool fits_ = false;  // the rows gathered read its texture onto its target
  raster_simd::SpanTexture tex_;
  raster_simd::SpanBlend blend_;
  std::uint32_t src_or_ = 0;
  // What the rows gathered read and write.
  raster_simd::SpanTexture rows_tex_;
  std::uint32_t rows_dst_or_ = 0;
};

// Pixels x .. x + n - 1 of target row y (if there is one) into the cache.
void PrefetchTargetRow(const RasterSurface& target, int y, int x, int n);

// ---- Band threads (d3d8_raster_bands.cpp) ---------------------------------------

// Runs job(0 .. count-1), spread over the band threads and the caller.
void RunBands(int count, const std::function<void(int)>& job);
// Starts job(0 .. count-1) on the band threads and returns at once, for
// FinishBands with the number returned to take the caller's share and wait
// for the rest (0: nothing started). job must stay alive until then. A run
// started is finished first by the next run (RunBands or StartBands), on
// whatever thread that comes from.
std::uint64_t StartBands(int count, const std::function<void(int)>* job);
void FinishBands(std::uint64_t started);

// A run of rows (first .. end - 1, none negative) drawn from the top by the
// thread that owns it, a few rows at a time, while threads that have run out
// of rows of their own take the lower part of what is left. The owner goes
// on down the rows it started, the rows it fetched ahead of it being its
// next ones, and the threads still finish close together.
class SharedRows {
 public:
  void Reset(int first, int end) { rows_.store(Pack(first, end), std::memory_order_relaxed); }
  // The rows not taken yet (first >= end when none is left).
  void Left(int* first, int* end) const { Unpack(rows_.load(std::memory_order_acquire), first, end); }
  // The owner's next rows: up to `count` from the first not taken, or with
  // `part` the part-th of those left where that is more, [*first, *end);
  // false when none is left.
  bool Take(int count, int* first, int* end, int part = 0) {
    std::uint64_t w = rows_.load(std::memory_order_acquire);
    for (;;) {
      int a, b;
      Unpack(w, &a, &b);
      if (a >= b) return false;
      const int n = part > 0 ? std::max(count, (b - a) / part) : count;
      const int e = b - a > n ? a + n : b;
      if (rows_.compare_exchange_weak(w, Pack(e, b), std::memory_order_acq_rel, std::memory_order_acquire)) {
        *first = a;
        *end = e;
        return true;
      }
    }
  }
  // Another thread's share: the rows from split(first, end) on (a row in
  // first .. end - 1) to the end, [*first, *end); false when none is left.
  template <typename Split>
  bool Steal(const Split& split, int* first, int* end) {
    std::uint64_t w = rows_.load(std::memory_order_acquire);
    for (;;) {
      int a, b;
      Unpack(w, &a, &b);
      if (a >= b) return false;
      const int s = std::clamp(static_cast<int>(split(a, b)), a, b - 1);
      if (rows_.compare_exchange_weak(w, Pack(a, s), std::memory_order_acq_rel, std::memory_order_acquire)) {
        *first = s;
        *end = b;
        return true;
      }
    }
  }

 private:
  static std::uint64_t Pack(int first, int end) {
    return std::uint64_t{static_cast<std::uint32_t>(first)} << 32 | static_cast<std::uint32_t>(end);
  }
  static void Unpack(std::uint64_t w, int* first, int* end) {
    *first = static_cast<int>(w >> 32);
    *end = static_cast<int>(w & 0xFFFFFFFFu);
  }
  // Its own cache line: the owner writes it every few rows.
  alignas(64) std::atomic<std::uint64_t> rows_{0};
};

// The runs of a pass taken so far (at most 32): each thread that joins the
// pass takes one, the one it drew the last time when that is free, so that
// a frame drawn again and again is shared out the same way every time.
class RunClaims {
 public:
  void Reset() { taken_.store(0, std::memory_order_relaxed); }
  // A run of 0 .. count - 1 no one has taken: `preferred` if it is one and
  // free, else the first free one from `given` on; -1 when all are taken
  // (each of count calls gets one of its own).
  int Claim(int preferred, int given, int count) {
    if (preferred >= 0 && preferred < count && TryClaim(preferred)) return preferred;
    for (int i = 0; i < count; ++i)
      if (const int r = (given + i) % count; TryClaim(r)) return r;
    return -1;
  }

 private:
  bool TryClaim(int r) {
    const std::uint32_t bit = 1u << r;
    return (taken_.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
  }
  alignas(64) std::atomic<std::uint32_t> taken_{0};
};

// ---- Prepared draws -------------------------------------------------------------------

// The state of one or more draws, clipped to the target, with its samplers.
// The blend factors' part in whether a draw overwrites what lies below it
// (ReplacingBlend).
struct Replacing {
  bool copy = false;
  bool alpha_blend = false;
};

struct PreparedState {
  RasterState source;  // as given
  RasterState st;
  DrawContext dc;  // its filters those of the first triangle prepared against it
  bool linear_set = false;
  bool linear[8] = {};  // the filters of dc's samplers, side by side
  int opaque_texture = -1;  // stage 0 reads alpha 255 everywhere: 1, not: 0, not known yet: -1
  // What its triangles' set-up asks of it alone, and the row-path switches
  // they were worked out under.
  SetupFacts facts;
  bool facts_diffuse_rows = false, facts_stage_rows = false;
  // What the row plans and the batch ask of the state alone, worked out
  // once for its triangles (PrepareState): the blend factors as WriteSpan
  // reads them (ReplacingBlend's, and source alpha over its inverse),
  // 32-bit texels of stage 0 onto a 32-bit target, and BlendsOntoTarget for
  // stage 0's sampler.
  Replacing replacing;
  bool source_alpha = false;
  bool texel_formats = false;
  bool blends_onto_target = false;
  // The copy of its state the setup keys of its draws share, made when the
  // first of them is kept and let go when it is prepared again: a key
  // holding this one holds a state equal to this one's.
  std::shared_ptr<const RasterState> key_state;
};

// The plans setting up triangles counts (the tests' counters): diffuse
// rows, stage rows, stage copies, program rows, mask rows and their doubles.
struct SetupPlans {
  int counts[6] = {};
  static SetupPlans Now();
  SetupPlans Since(const SetupPlans& before) const;
  // Counts these plans again (a kept set-up taken for its draw).
  void CountAgain() const;
};

// A draw ready for its rows: triangles set up against a state, or a fill.
struct PreparedDraw {
  const PreparedState* state = nullptr;  // null for a fill
  std::vector<Tri> tris;
  RECT fill{};
  D3DCOLOR color = 0;
  int top = 0, bottom = -1;  // rows, inclusive
  int left = 0, right = -1;  // columns of its box, inclusive
  std::int64_t work = 0;     // about the pixels it touches
  // Two triangles that make a quad (see quad below); a blend_pair whose
  // texels are modulated by a colour of alpha 0, which blends to nothing.
  bool quad_walk = false, blends_to_nothing = false;
  // Where tris[k] and tris[k + 1] together shade a rectangle, each pixel
  // alike whichever of them shades it (see CopyRectOfPair): its columns and rows, found when the draw is
  // prepared; left > right where they do not.
  struct PairRect {
    int left = 0, right = -1, top = 0, bottom = -1;
  };
  std::vector<PairRect> pair_rects;
  // Two triangles that sample and blend alike (BlendAlike: a turned quad),
  // found when the draw is prepared.
  bool blend_pair = false;
  // The quad's walker over all its rows (QuadSpanWalker), which each band
  // narrows to its own, where quad_walk says the triangles make one.
  QuadSpanWalker quad;
  // What the triangles were last set up from. The batch keeps its draws'
  // slots from batch to batch, so a draw of the same state and vertices in
  // the same slot (a layer drawn again the next frame) takes its triangles
  // as they are, set up the same way, instead of setting them up again.
  struct SetupKey {
    bool valid = false;
    unsigned paths = 0;  // the row paths and kernels they were planned for (SetupPaths)
    // A byte copy of the state, shared by the draws of one prepared state
    // kept in the same batch (PreparedState::key_state).
    std::shared_ptr<const RasterState> state;
    std::vector<RasterVertex> vertices;  // in index order, three a triangle
    std::int64_t work = 0;               // as PrepareTriangles left it
    SetupPlans plans;                    // what setting them up counted
    // A draw of the same picture with other vertices (one that moves every
    // frame) is set up without keeping it for this many draws of the slot.
    const BYTE* picture = nullptr;
    int wait = 0;
  } setup_key;
};

struct RowPiece;
struct BandEntry;
struct RowTexels;

// The kernel calls CopyUnderBlends made for a row, kept for the rows after
// it while its pieces stay as they are: each call's texel rows step down by
// their pitch from one row to the next, and the rows two further down are
// fetched on the way. Under a cache line a call: a band's first row writes
// them anew after the band before has streamed through the cache.
struct CopyUnderPlan {
  struct Call {
    int x, n;
    const std::uint32_t* src;
    const std::uint32_t* under;  // null: src drawn in place by tx's form
    const RowTexels* tx;         // src's texture (its pitch) and form
    // Set: a second picture blended over src's in the same pass.
    const std::uint32_t* top = nullptr;
    const RowTexels* top_tx = nullptr;
    // For the rows after the first, what they read of tx and top_tx: the
    // pitches, and the forms where they lie.
    std::ptrdiff_t pitch = 0, top_pitch = 0;
    const raster_simd::TexelRowForm* form = nullptr;
    const raster_simd::TexelRowForm* top_form = nullptr;
    // The kernel the rows after the first are drawn with, picked for the
    // call's forms: the one of in place, over the copy or two over it.
    raster_simd::TexelRowKernel row_kernel = nullptr;
    raster_simd::TexelOverRowKernel over_kernel = nullptr;
    raster_simd::TexelOver2RowKernel over2_kernel = nullptr;
  };
  bool valid = false;
  std::size_t k = 0, drawn = 0;
  int y = 0, last = 0;  // the row the calls' pointers are at, the last row they hold for
  std::uint32_t under_or = 0;
  std::ptrdiff_t under_pitch = 0;
  std::vector<Call> calls;
};

// What a band keeps from draw to draw: the context of the last state, which
// the draws of a run that share a state reuse, and the row buffer.
struct BandScratch {
  const PreparedState* state = nullptr;
  DrawContext dc;
  std::uint32_t buf[kChunk];
  // The rows of a batch with hidden spans.
  std::vector<BandEntry> entries;
  std::vector<SpanWalker> walkers;  // of the walked entries over the band, by entry
  std::vector<std::uint32_t> starts, active;
  std::vector<std::pair<int, int>> cover;
  std::vector<RowPiece> pieces;
  CopyUnderPlan copy_plan;
  // The run of a pass on several threads this thread drew last (RunClaims).
  int run = -1;
  // The short rows of a quad's two triangles, drawn together.
  std::vector<raster_simd::PairRowSpan> pair_rows;
  // The short rows of a quad added by its own colour, drawn together.
  std::vector<raster_simd::AddRowSpan> add_rows;
  // The rows of the band being drawn known to hold the target's unused byte
  // in every pixel of columns left..right (each read once, where many of the
  // band's draws only set that byte, all within those columns), while bits
  // is the target's: known[y - top] is 0 for a row not read yet, 1 for one
  // that holds it throughout, 2 for one that does not; unset counts the
  // rows not at 1. A draw that might clear the byte forgets its rows.
  struct {
    const BYTE* bits = nullptr;
    int top = 0, left = 0, right = -1, unset = 0;
    std::vector<std::uint8_t> known;
  } set_rows;
};

// What a triangle with texel_rows reads for its rows: stage 0's texture as
// its draw's state samples it, where the triangle reads it and how it draws
// its texels (texels null for other triangles and fills). Kept with the
// entries of a band, so that a row drawn from its pieces alone
// (CopyUnderBlends) reads nothing else: the draws' data lie far apart, and
// the texel rows streaming through evict them from one row to the next.
struct RowTexels {
  const BYTE* texels = nullptr;
  int pitch = 0, width = 0, height = 0, off_s = 0, off_t = 0;
  raster_simd::TexelRowForm form;
  friend bool operator==(const RowTexels&, const RowTexels&) = default;
};

// A piece of a row left to shade: pixels a..b of a triangle, or of a fill
// when tri is null; tx: its entry's RowTexels.
struct RowPiece {
  const PreparedDraw* d;
  const Tri* tri;
  int a, b;
  const RowTexels* tx;
};

// One triangle, pair of triangles or fill of the draws over a band, walked
// row by row. Read only once made: a batch's entries serve every band and
// thread at once, and a walked triangle's walker is the band's own
// (BandScratch::walkers, by the entry's index).
struct BandEntry {
  const PreparedDraw* d;
  const Tri* tri;   // null for a fill
  int top, bottom;  // its rows (within the rows it was collected for)
  int left, right;  // its columns: the fill's, the rectangle's, or the clip's for a walked triangle
  bool opaque;
  bool walks;  // a triangle whose columns change from row to row
  RowTexels tx;
  friend bool operator==(const BandEntry&, const BandEntry&) = default;
};

bool SameState(const RasterState& a, const RasterState& b);

// The state clipped to its target, with the samplers of its stages; false
// when nothing of the target can be drawn.
bool PrepareState(const RasterState& state, PreparedState* ps);

// Sets up the triangles of a draw; false when none covers a pixel. samples:
// where their sampled texels are kept (see SampledTexels), or null.
bool PrepareTriangles(const PreparedState& ps, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, PreparedDraw* d, SampledTexels* samples = nullptr);

bool PrepareFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color, PreparedDraw* d);

// The switchable row paths and the row kernels' variant, which decide how
// triangles are set up, as bits.
unsigned SetupPaths();

// Before the draws list[0 .. count - 1] of a batch (those from index
// `first` on) go onto rows row0..row1 of target: where many of them only set
// the target's unused byte (blends_to_nothing), the band's rows are read
// whole for it as those draws reach them (scratch->set_rows), and a draw
// over rows that all hold it reads nothing. ForgetSetRows ends it.
void KnowSetRows(const PreparedDraw* draws, const std::uint32_t* list, std::size_t count, std::size_t first,
                 const RasterSurface& target, int row0, int row1, BandScratch* scratch);
inline void ForgetSetRows(BandScratch* scratch) { scratch->set_rows.bits = nullptr; }

// Draws the rows row0..row1 (inclusive) of a prepared draw.
void DrawRows(const PreparedDraw& d, const RasterSurface& target, int row0, int row1, BandScratch* scratch);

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
// all (or null): the entries of the draws over all rows of the batch
// (CollectBandEntries), for a batch cut into many bands. shared (or null):
// the rows row0..row1 are taken from it an eighth of those left at a time,
// and at least a few (its first row row0), and the drawing stops where no
// row is left to take.
void DrawRowsHidden(const PreparedDraw* draws, std::size_t count, const RasterSurface& target, int row0, int row1,
                    BandScratch* scratch, const std::vector<BandEntry>* all = nullptr, SharedRows* shared = nullptr);

// The context a triangle is shaded with: its state's, or a copy with the
// triangle's own filters.
const DrawContext& TriContext(const PreparedState& ps, const Tri& t, BandScratch* scratch);

// The rows row0..row1 of the draws list[0 .. count - 1] of a band when they
// are the quads of a blur pass (each one triangle through the blur taps'
// rows): row by row, all the quads at once where they cover the same pixels
// (BlurPassOntoTarget), else each quad's row in turn; the pixels are those
// of drawing the draws one after the other. False (nothing drawn) when they
// are not such quads.
bool DrawBlurPassRows(const PreparedDraw* draws, const std::uint32_t* list, std::size_t count, int row0, int row1,
                      BandScratch* scratch);

// The entries of the draws over rows row0..row1, in draw order.
void CollectBandEntries(const PreparedDraw* draws, std::size_t count, int row0, int row1,
                        std::vector<BandEntry>* out);

// The entries of a batch's draws over rows row0..row1, walked down row by
// row: at each row those past their last row leave and those starting there
// join, the entries over the row kept in draw order. They are collected into
// scratch's, or read where they lie in `all` (collected over more rows: the
// draws' triangles, far apart in memory, are read once for a batch, not
// again for each band, and no band copies them).
class ActiveEntries {
 public:
  ActiveEntries(const PreparedDraw* draws, std::size_t count, int row0, int row1, BandScratch* scratch,
                const std::vector<BandEntry>* all = nullptr)
      : walkers_(scratch->walkers), starts_(scratch->starts), active_(scratch->active), first_row_(row0),
        last_row_(row1 + 1), end_row_(row1 + 1) {
    if (all == nullptr) {
      CollectBandEntries(draws, count, row0, row1, &scratch->entries);
      all = &scratch->entries;
    }
    entries_ = all->data();
    if (walkers_.size() < all->size()) walkers_.resize(all->size());
    // Those over the rows, by their first row there, draw order among
    // equals (sorted in place: a stable sort would take a buffer for every
    // band).
    starts_.clear();
    for (std::size_t k = 0; k < all->size(); ++k) {
      const BandEntry& e = entries_[k];
      if (e.top <= row1 && e.bottom >= row0) starts_.push_back(static_cast<std::uint32_t>(k));
    }
    std::sort(starts_.begin(), starts_.end(), [&](std::uint32_t l, std::uint32_t r) {
      const int tl = Top(entries_[l]), tr = Top(entries_[r]);
      return tl != tr ? tl < tr : l < r;
    });
    active_.clear();
    next_top_ = starts_.empty() ? INT_MAX : Top(entries_[starts_[0]]);
  }

  // Moves to row y (the rows one after the other); whether an entry left or
  // joined. Most rows neither end an entry nor start one.
  bool Advance(int y) { return y >= last_row_ || y >= next_top_ ? Move(y) : false; }

  // No entry over the current row.
  bool Empty() const { return active_.empty(); }
  // No entry over the current row nor any later one.
  bool Done() const { return active_.empty() && next_ == starts_.size(); }
  // Some entry over the current row is a walked triangle.
  bool Walking() const { return walking_ > 0; }
  const BandEntry* Entries() const { return entries_; }
  // The walkers of the walked entries, by entry.
  SpanWalker* Walkers() { return walkers_.data(); }
  const std::vector<std::uint32_t>& Active() const { return active_; }

 private:
  int Top(const BandEntry& e) const { return std::max(e.top, first_row_); }

  // Advance where some entry may leave or join at row y.
  bool Move(int y) {
    bool changed = false;
    if (y >= last_row_) {
      std::size_t kept = 0;
      last_row_ = end_row_;
      for (std::uint32_t k : active_) {
        const BandEntry& e = entries_[k];
        if (e.bottom >= y) {
          active_[kept++] = k;
          last_row_ = std::min(last_row_, e.bottom + 1);
        } else {
          walking_ -= e.walks;
          changed = true;
        }
      }
      active_.resize(kept);
    }
    for (; next_ < starts_.size() && Top(entries_[starts_[next_]]) == y; ++next_) {
      const std::uint32_t k = starts_[next_];
      const BandEntry& e = entries_[k];
      if (e.walks) {
        walkers_[k] = SpanWalker(*e.tri, y);
        ++walking_;
      }
      active_.insert(std::upper_bound(active_.begin(), active_.end(), k), k);
      last_row_ = std::min(last_row_, e.bottom + 1);
      changed = true;
    }
    next_top_ = next_ < starts_.size() ? Top(entries_[starts_[next_]]) : INT_MAX;
    return changed;
  }

  const BandEntry* entries_ = nullptr;
  std::vector<SpanWalker>& walkers_;
  std::vector<std::uint32_t>& starts_;
  std::vector<std::uint32_t>& active_;
  std::size_t next_ = 0;
  int walking_ = 0;  // active entries that are walked
  const int first_row_;
  int last_row_;  // the first row after some active entry's last
  const int end_row_;
  int next_top_ = INT_MAX;  // the first row of the next entry to join
};

// The pieces of the current row left to shade, last draw first (the
// walked entries move on to the next row); returns their number. Only
// columns from..to count: an entry outside them is passed over (but walked).
std::size_t HiddenRowPieces(const BandEntry* entries, SpanWalker* walkers, const std::vector<std::uint32_t>& active,
                            std::vector<std::pair<int, int>>& cover, std::vector<RowPiece>& pieces,
                            int from = INT_MIN, int to = INT_MAX);

// The draws of a batch over the pixels of spans only (d3d8_frame_reuse_rows.cpp):
// with hidden, row by row as DrawRowsHidden, else draw after draw.
void DrawRowSpans(const PreparedDraw* draws, std::size_t count, const RasterSurface& target, const RowSpans& spans,
                  bool hidden, BandScratch* scratch);

// Whether a state's pixels replace the target's: blending off (or ONE, ZERO)
// copies; source-alpha blending replaces where the source alpha is 255.
Replacing ReplacingBlend(const RasterState& st);

// Whether a triangle's pixels do not depend on the target's: always, never,
// or when stage 0's picture holds alpha 255 everywhere.
enum class Overwrites { kNo, kYes, kIfPictureOpaque };
// Inline: the batch asks it of every triangle it takes.
inline Overwrites TriOverwrites(const Replacing& r, const Tri& t) {
  if (r.copy || (r.alpha_blend && t.solid && (t.color >> 24) == 255)) return Overwrites::kYes;
  if (r.alpha_blend && t.simple &&
      (t.copy_mode == static_cast<int>(CopyMode::kIdentity) || (t.copy_mod >> 24) == 255))
    return Overwrites::kIfPictureOpaque;
  return Overwrites::kNo;
}

}  // namespace platform::raster
