// The software rasteriser.
//
// Coverage: Direct3D 8 rules. Pixel centres sit at integer coordinates;
// vertices are snapped to 1/256 pixel; a pixel is drawn when its centre is
// inside the triangle, or exactly on a top or left edge (top-left rule), so
// triangles that share an edge never both draw, nor both miss, a pixel on it.
//
// Colour rounding (every step works on 8-bit channels 0..255):
// - diffuse: interpolated as a float, then rounded to nearest (x + 0.5,
//   truncated) and clamped;
// - MODULATE and every blend product: round(a * b / 255), computed exactly as
//   t = a * b + 128, (t + (t >> 8)) >> 8;
// - blending: round(src * srcFactor / 255) + round(dst * dstFactor / 255),
//   each product rounded on its own, the sum clamped to 255;
// - LINEAR filtering: the sample position (s * size - 0.5) is rounded to
//   1/256 texel (halves upwards); with fractions fx, fy in 0..255 a channel is
//   (c00 (256 - fx) (256 - fy) + c10 fx (256 - fy) + c01 (256 - fx) fy +
//   c11 fx fy + 32768) >> 16, so a position on a texel centre reads it exactly;
// - pixel programs compute in floats clamped to [-1, 1] at every register
//   write; their result is clamped to [0, 1] and rounded to nearest 8-bit.
// Writing keeps the top bits of each channel for the smaller formats.
#include "platform/d3d8/d3d8_rasterizer.h"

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

#include "platform/d3d8/d3d8_hooks.h"
#include "platform/d3d8/d3d8_mask_rows.h"
#include "platform/d3d8/d3d8_pixel_format.h"
#include "platform/d3d8/d3d8_program_rows.h"
#include "platform/d3d8/d3d8_rasterizer_simd.h"
#include "platform/win32/processor.h"

namespace platform {
namespace {

// ---- Colour helpers ---------------------------------------------------------

using raster_simd::Ch;
using raster_simd::Mul255;
using raster_simd::Pack;

// ---- Instruction sets ---------------------------------------------------------

// The row kernels' variant (AVX2 or the SSE2 baseline), chosen once from the
// processor's bits rather than per row.
std::atomic<bool> g_RowsAvx2{false};

void ChooseRowKernels(unsigned features) {
  g_RowsAvx2.store((features & kProcessorAVX2) != 0, std::memory_order_relaxed);
}

const bool kRowKernelsChosen = ChooseKernels(ChooseRowKernels);

inline bool RowsAvx2() { return g_RowsAvx2.load(std::memory_order_relaxed); }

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

// ---- Blending ---------------------------------------------------------------

inline std::uint32_t Factor(DWORD f, std::uint32_t s, std::uint32_t d, std::uint32_t sa, std::uint32_t da, bool alpha) {
  switch (f) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - s;
    case D3DBLEND_SRCALPHA:
      return sa;
    case D3DBLEND_INVSRCALPHA:
      return 255 - sa;
    case D3DBLEND_DESTALPHA:
      return da;
    case D3DBLEND_INVDESTALPHA:
      return 255 - da;
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return 255 - d;
    case D3DBLEND_SRCALPHASAT:
      return alpha ? 255 : std::min(sa, 255 - da);
    default:
      return 255;
  }
}

inline std::uint32_t BlendPixel(DWORD sf, DWORD df, std::uint32_t s, std::uint32_t d) {
  std::uint32_t sa = s >> 24, da = d >> 24, out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    bool alpha = sh == 24;
    std::uint32_t sc = Ch(s, sh), dc = Ch(d, sh);
    std::uint32_t v = Mul255(sc, Factor(sf, sc, dc, sa, da, alpha)) + Mul255(dc, Factor(df, sc, dc, sa, da, alpha));
    out |= std::min(v, 255u) << sh;
  }
  return out;
}

template <DWORD F>
inline __m128i FactorSse(__m128i s, __m128i d) {
  const __m128i k255 = _mm_set1_epi16(255);
  auto alpha = [](__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  };
  if constexpr (F == D3DBLEND_ZERO) {
    return _mm_setzero_si128();
  } else if constexpr (F == D3DBLEND_ONE) {
    return k255;
  } else if constexpr (F == D3DBLEND_SRCCOLOR) {
    return s;
  } else if constexpr (F == D3DBLEND_INVSRCCOLOR) {
    return _mm_sub_epi16(k255, s);
  } else if constexpr (F == D3DBLEND_SRCALPHA) {
    return alpha(s);
  } else if constexpr (F == D3DBLEND_INVSRCALPHA) {
    return _mm_sub_epi16(k255, alpha(s));
  } else if constexpr (F == D3DBLEND_DESTALPHA) {
    return alpha(d);
  } else if constexpr (F == D3DBLEND_INVDESTALPHA) {
    return _mm_sub_epi16(k255, alpha(d));
  } else if constexpr (F == D3DBLEND_DESTCOLOR) {
    return d;
  } else if constexpr (F == D3DBLEND_INVDESTCOLOR) {
    return _mm_sub_epi16(k255, d);
  } else if constexpr (F == D3DBLEND_SRCALPHASAT) {
    __m128i f = _mm_min_epi16(alpha(s), _mm_sub_epi16(k255, alpha(d)));
    const __m128i amask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(amask, f), _mm_and_si128(amask, k255));
  } else {
    return k255;
  }
}

inline __m128i Mul255Sse(__m128i x, __m128i f) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, f), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

template <DWORD SF, DWORD DF>
inline __m128i BlendHalf(__m128i s, __m128i d) {
  return _mm_add_epi16(Mul255Sse(s, FactorSse<SF>(s, d)), Mul255Sse(d, FactorSse<DF>(s, d)));
}

// Blends n source pixels onto an A8R8G8B8 or X8R8G8B8 row.
template <DWORD SF, DWORD DF>
void BlendRow8888(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t dst_or, std::uint32_t src_or) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i or_mask = _mm_set1_epi32(static_cast<int>(dst_or));
  const __m128i src_mask = _mm_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), src_mask);
    __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), or_mask);
    __m128i lo = BlendHalf<SF, DF>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = BlendHalf<SF, DF>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), or_mask));
  }
  for (; i < n; ++i) dst[i] = BlendPixel(SF, DF, src[i] | src_or, dst[i] | dst_or) | dst_or;
}

using BlendRowFn = void (*)(std::uint32_t*, const std::uint32_t*, int, std::uint32_t, std::uint32_t);

template <std::size_t... I>
constexpr std::array<BlendRowFn, 144> MakeBlendTable(std::index_sequence<I...>) {
  return {&BlendRow8888<static_cast<DWORD>(I / 12), static_cast<DWORD>(I % 12)>...};
}
const std::array<BlendRowFn, 144> kBlendRows = MakeBlendTable(std::make_index_sequence<144>{});

void OrCopy(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t m) {
  if (m == 0) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * 4);
    return;
  }
  if (RowsAvx2()) {
    raster_simd::OrCopyAvx2(dst, src, n, m);
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(m));
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), v));
  for (; i < n; ++i) dst[i] = src[i] | m;
}

// Writes a span of source colours to the target row starting at x. src_or
// is ORed into every source pixel first (0xFF000000 for texels of a format
// without alpha, read straight from the texture).
void WriteSpan(const RasterState& st, int x, int y, const std::uint32_t* src, int n, std::uint32_t src_or) {
  const RasterSurface& t = st.target;
  BYTE* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  // An opaque source over source-alpha blending is a plain copy.
  if ((src_or >> 24) == 255 && sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA) {
    sf = D3DBLEND_ONE;
    df = D3DBLEND_ZERO;
  }
  if (t.format == D3DFMT_A8R8G8B8 || t.format == D3DFMT_X8R8G8B8) {
    auto* dst = reinterpret_cast<std::uint32_t*>(row) + x;
    std::uint32_t dst_or = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    if (sf == D3DBLEND_ONE && df == D3DBLEND_ZERO) {
      OrCopy(dst, src, n, dst_or | src_or);
      return;
    }
    if (RowsAvx2())
      raster_simd::BlendRowAvx2(sf, df)(dst, src, n, dst_or, src_or);
    else
      kBlendRows[sf * 12 + df](dst, src, n, dst_or, src_or);
    return;
  }
  int bpp = D3DFormatBytes(t.format);
  BYTE* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
  for (int i = 0; i < n; ++i, p += bpp) {
    std::uint32_t c = src[i] | src_or;
    if (!(sf == D3DBLEND_ONE && df == D3DBLEND_ZERO)) c = BlendPixel(sf, df, c, texel::ReadPixel(t.format, p));
    texel::WritePixel(t.format, p, c);
  }
}

// ---- Triangle setup -----------------------------------------------------------

enum class CopyMode { kIdentity, kModulate, kGeneric };
CopyMode ClassifyCopy(const RasterState& st, std::uint32_t diffuse, std::uint32_t* mod);

// Where a part (colour or alpha) of stage 0's result comes from when the
// stage reads only the texel and the diffuse colour.
enum DiffuseSource : std::uint8_t { kFromTexel, kFromDiffuse, kFromProduct, kFromOther };

DiffuseSource ClassifyDiffusePart(DWORD op, DWORD arg1, DWORD arg2) {
  // At stage 0 the current colour is the diffuse one.
  auto which = [](DWORD arg) -> int {
    if (arg == D3DTA_TEXTURE) return 0;
    if (arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT) return 1;
    return 2;
  };
  const int a = which(arg1), b = which(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a == 0 ? kFromTexel : a == 1 ? kFromDiffuse : kFromOther;
    case D3DTOP_SELECTARG2:
      return b == 0 ? kFromTexel : b == 1 ? kFromDiffuse : kFromOther;
    case D3DTOP_MODULATE:
      return (a == 0 && b == 1) || (a == 1 && b == 0) ? kFromProduct : kFromOther;
    default:
      return kFromOther;
  }
}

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
};

Plane MakePlane(const RasterVertex* v[3], double a0, double a1, double a2) {
  double x0 = v[0]->x, y0 = v[0]->y;
  double dx1 = v[1]->x - x0, dy1 = v[1]->y - y0, dx2 = v[2]->x - x0, dy2 = v[2]->y - y0;
  double det = dx1 * dy2 - dx2 * dy1;
  Plane p;
  if (det == 0) {
    p.a = static_cast<float>(a0);
    return p;
  }
  double d1 = a1 - a0, d2 = a2 - a0;
  double b = (d1 * dy2 - d2 * dy1) / det;
  double c = (d2 * dx1 - d1 * dx2) / det;
  p.a = static_cast<float>(a0 - b * x0 - c * y0);
  p.b = static_cast<float>(b);
  p.c = static_cast<float>(c);
  return p;
}

// The coordinate planes of stages 0..3 as {a, b, c} triples.
void TexPlanes(const Tri& t, float out[4][2][3]) {
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) {
      out[s][k][0] = t.tex[s][k].a;
      out[s][k][1] = t.tex[s][k].b;
      out[s][k][2] = t.tex[s][k].c;
    }
}

// Which coordinate set a stage reads.
int StageSet(const RasterState& st, int s) {
  if (st.program != RasterPixelProgram::kNone) return s;
  return static_cast<int>(st.stages[s].tex_coord_index & 3);
}

bool StageUsesTexture(const RasterStage& s) { return s.has_texture && s.sampler.bits != nullptr; }

// Stages that take part in fixed-function shading.
int ActiveStages(const RasterState& st) {
  int n = 0;
  while (n < st.stage_limit && n < 8 && st.stages[n].color_op != D3DTOP_DISABLE) ++n;
  return n;
}

// The corners in 1/256 pixels, wound clockwise, with the triangle's doubled
// area (positive) and its rows.
struct TriCorners {
  std::int64_t X[3], Y[3];
  std::int64_t area;
  std::int64_t ymin, ymax;
};

// Corners, culling and edges: false when the triangle draws nothing (a corner
// out of range, no area, culled, or no row inside the clip). Swaps v[1] and
// v[2] to wind the corners clockwise.
bool SetupEdges(const RasterState& st, const RasterVertex* v[3], Tri* t, TriCorners* k) {
  std::int64_t* X = k->X;
  std::int64_t* Y = k->Y;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || std::fabs(v[i]->x) > kCoordLimit ||
        std::fabs(v[i]->y) > kCoordLimit)
      return false;
    X[i] = std::llround(static_cast<double>(v[i]->x) * kSub);
    Y[i] = std::llround(static_cast<double>(v[i]->y) * kSub);
  }
  std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  // Positive area is clockwise on the screen (y grows downwards).
  if (st.cull == D3DCULL_CCW && area < 0) return false;
  if (st.cull == D3DCULL_CW && area > 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  k->area = area < 0 ? -area : area;
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    Edge& e = t->e[i];
    e.x0 = X[i];
    e.y0 = Y[i];
    e.dx = X[j] - X[i];
    e.dy = Y[j] - Y[i];
    e.bias = (e.dy < 0 || (e.dy == 0 && e.dx > 0)) ? 1 : 0;  // left and top edges are inclusive
  }
  k->ymin = std::min({Y[0], Y[1], Y[2]});
  k->ymax = std::max({Y[0], Y[1], Y[2]});
  // Rows whose centre can be inside: ceil(ymin) .. floor(ymax).
  std::int64_t r0 = (k->ymin + 255) >> kSubBits, r1 = k->ymax >> kSubBits;
  t->y0 = static_cast<int>(std::max<std::int64_t>(r0, st.clip.top));
  t->y1 = static_cast<int>(std::min<std::int64_t>(r1, st.clip.bottom - 1));
  return t->y1 >= t->y0;
}

// The planes of 1/w, the colour channels (unless constant) and the
// coordinate sets the pixels read.
void SetupPlanes(const RasterState& st, const RasterVertex* v[3], Tri* t) {
  t->perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = t->perspective ? static_cast<double>(v[i]->rhw) : 1.0;
  t->q = MakePlane(v, q[0], q[1], q[2]);
  auto channel = [&](int i, int ch) -> double {
    const RasterVertex* p = v[i];
    return ch == 0 ? p->a : ch == 1 ? p->r : ch == 2 ? p->g : p->b;
  };
  std::uint32_t rounded[3];
  for (int i = 0; i < 3; ++i)
    rounded[i] = Pack(RoundChannel(v[i]->a), RoundChannel(v[i]->r), RoundChannel(v[i]->g), RoundChannel(v[i]->b));
  t->const_color = rounded[0] == rounded[1] && rounded[1] == rounded[2] && v[0]->a == v[1]->a &&
                   v[1]->a == v[2]->a && v[0]->r == v[1]->r && v[1]->r == v[2]->r && v[0]->g == v[1]->g &&
                   v[1]->g == v[2]->g && v[0]->b == v[1]->b && v[1]->b == v[2]->b;
  t->color = rounded[0];
  if (!t->const_color)
    for (int ch = 0; ch < 4; ++ch)
      t->col[ch] = MakePlane(v, channel(0, ch) * q[0], channel(1, ch) * q[1], channel(2, ch) * q[2]);
  // The coordinate sets the pixels read: every one under a program, else
  // those of the textured stages (the others stay zero, never read).
  bool used[4] = {true, true, true, true};
  if (st.program == RasterPixelProgram::kNone) {
    used[0] = used[1] = used[2] = used[3] = false;
    for (int s = 0; s < ActiveStages(st); ++s)
      if (StageUsesTexture(st.stages[s])) used[st.stages[s].tex_coord_index & 3] = true;
  }
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k)
      t->tex[s][k] = used[s] ? MakePlane(v, v[0]->tex[s][k] * q[0], v[1]->tex[s][k] * q[1], v[2]->tex[s][k] * q[2])
                             : Plane{};
}

// Minification or magnification per stage, from the texel area a pixel covers.
void ChooseStageFilters(const RasterState& st, const RasterVertex* v[3], const TriCorners& k, Tri* t) {
  double screen_area = static_cast<double>(k.area) / (kSub * kSub);
  for (int s = 0; s < 8; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!rs.has_texture) continue;
    int set = StageSet(st, s) & 3;
    double du1 = v[1]->tex[set][0] - v[0]->tex[set][0], dv1 = v[1]->tex[set][1] - v[0]->tex[set][1];
    double du2 = v[2]->tex[set][0] - v[0]->tex[set][0], dv2 = v[2]->tex[set][1] - v[0]->tex[set][1];
    double tex_area = std::fabs(du1 * dv2 - du2 * dv1) * rs.sampler.width * rs.sampler.height;
    bool minify = tex_area > screen_area;
    DWORD f = minify ? rs.sampler.min_filter : rs.sampler.mag_filter;
    t->linear[s] = f == D3DTEXF_LINEAR || f == D3DTEXF_ANISOTROPIC;
  }
}

// No fixed-function stage after the first reads a texture.
bool LaterStagesInert(const RasterState& st) {
  for (int s = 1; s < ActiveStages(st); ++s)
    if (StageUsesTexture(st.stages[s])) return false;
  return true;
}

// The row paths of the pixel programs.
void ClassifyProgramRows(const RasterState& st, const TriCorners& k, Tri* t) {
  t->program_rows.usable = false;
  if ((st.program == RasterPixelProgram::kBlurTaps || st.program == RasterPixelProgram::kRuleFade) &&
      !t->perspective) {
    float planes[4][2][3];
    TexPlanes(*t, planes);
    const std::int64_t xmin = std::min({k.X[0], k.X[1], k.X[2]}) >> kSubBits;
    const std::int64_t xmax = (std::max({k.X[0], k.X[1], k.X[2]}) + 255) >> kSubBits;
    PlanProgramRows(st, planes, t->linear, static_cast<int>(std::max<std::int64_t>(xmin, st.clip.left)),
                    static_cast<int>(std::min<std::int64_t>(xmax, st.clip.right - 1)), &t->program_rows);
  }

  t->streak_rows = st.program == RasterPixelProgram::kStreakNoise && !t->perspective && D3DProgramRowPath();
  if (t->streak_rows) CountProgramRowPlan();
}

bool RowStageOp(DWORD op) { return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE; }
bool RowStageArg(DWORD arg) { return arg == D3DTA_TEXTURE || arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; }
bool RowStagePart(DWORD op, DWORD arg1, DWORD arg2) {
  if (!RowStageOp(op)) return false;
  if (op != D3DTOP_SELECTARG2 && !RowStageArg(arg1)) return false;
  return op == D3DTOP_SELECTARG1 || RowStageArg(arg2);
}

// Fixed-function stages that only select or multiply textures, the constant
// diffuse colour and the current colour, without argument modifiers.
void ClassifyStageRows(const RasterState& st, Tri* t) {
  t->stage_rows = false;
  if (st.program != RasterPixelProgram::kNone || !t->const_color || t->perspective || !D3DStageRowPath()) return;
  const int n = ActiveStages(st);
  if (n < 1 || n > 4) return;
  for (int s = 0; s < n; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!RowStagePart(rs.color_op, rs.color_arg1, rs.color_arg2)) return;
    if (rs.alpha_op != D3DTOP_DISABLE && !RowStagePart(rs.alpha_op, rs.alpha_arg1, rs.alpha_arg2)) return;
  }
  t->stage_rows = true;
  CountStageRowPlan();
}

// 1:1 texel copies on stage 0 (fixed function, affine, later stages inert).
// One textured stage with a constant colour: the texel needs at most a
// constant multiply, whatever the mapping.
void ClassifySimple(const RasterState& st, Tri* t) {
  t->simple = false;
  if (st.program == RasterPixelProgram::kNone && t->const_color && ActiveStages(st) >= 1 &&
      StageUsesTexture(st.stages[0])) {
    t->copy_mode = static_cast<int>(ClassifyCopy(st, t->color, &t->copy_mod));
    t->simple = LaterStagesInert(st) && t->copy_mode != static_cast<int>(CopyMode::kGeneric);
  }
}

// Stage 0 with an interpolated diffuse colour, later stages without a
// texture (they pass the colour on).
void ClassifyDiffuseRows(const RasterState& st, Tri* t) {
  t->diffuse_rows = false;
  if (st.program == RasterPixelProgram::kNone && !t->const_color && ActiveStages(st) >= 1 &&
      StageUsesTexture(st.stages[0]) && st.stages[0].sampler.width > 0 && st.stages[0].sampler.height > 0 &&
      D3DDiffuseRowPath()) {
    const bool later_inert = LaterStagesInert(st);
    const RasterStage& s0 = st.stages[0];
    const DiffuseSource color = ClassifyDiffusePart(s0.color_op, s0.color_arg1, s0.color_arg2);
    const DiffuseSource alpha =
        s0.alpha_op == D3DTOP_DISABLE ? kFromDiffuse : ClassifyDiffusePart(s0.alpha_op, s0.alpha_arg1, s0.alpha_arg2);
    if (later_inert && color != kFromOther && alpha != kFromOther) {
      t->diffuse_rows = true;
      t->diffuse_color = color;
      t->diffuse_alpha = alpha;
      CountDiffuseRowPlan();
    }
  }
}

// No stage reads a texture and the colour is constant.
void ClassifySolid(const RasterState& st, Tri* t) {
  t->solid = false;
  if (st.program == RasterPixelProgram::kNone && t->const_color) {
    bool textured = false;
    for (int s = 0; s < ActiveStages(st); ++s) {
      const RasterStage& rs = st.stages[s];
      if (StageUsesTexture(rs) && rs.sampler.width > 0 && rs.sampler.height > 0) textured = true;
    }
    t->solid = !textured;
  }
}

// The texels of coordinate set `set` at a sampler of w x h map 1:1 onto
// pixels, to within 1/2048 texel over the box: texel = (x + *off_s, y + *off_t).
bool TexelsOneToOne(const Tri& t, const TriCorners& k, int set, double W, double H, int* off_s, int* off_t) {
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  double sb = pu.b * W, sc = pu.c * W, tb = pv.b * H, tc = pv.c * H;
  double xspan = static_cast<double>(std::max({k.X[0], k.X[1], k.X[2]}) - std::min({k.X[0], k.X[1], k.X[2]})) / kSub + 2;
  double yspan = static_cast<double>(k.ymax - k.ymin) / kSub + 2;
  double drift = std::fabs(sb - 1) * xspan + std::fabs(sc) * yspan + std::fabs(tb) * xspan + std::fabs(tc - 1) * yspan;
  double so = pu.a * W - 0.5, to = pv.a * H - 0.5;
  double ks = std::nearbyint(so), kt = std::nearbyint(to);
  if (!(drift < 1.0 / 2048 && std::fabs(so - ks) < 1.0 / 2048 && std::fabs(to - kt) < 1.0 / 2048 &&
        std::fabs(ks) < 1e6 && std::fabs(kt) < 1e6))
    return false;
  *off_s = static_cast<int>(ks);
  *off_t = static_cast<int>(kt);
  return true;
}

// Stage 0 maps texels 1:1 onto pixels, to within 1/2048 texel over the box.
void ClassifyTexelCopy(const RasterState& st, const TriCorners& k, Tri* t) {
  t->copy = false;
  if (st.program == RasterPixelProgram::kNone && !t->perspective && ActiveStages(st) >= 1 &&
      StageUsesTexture(st.stages[0])) {
    const bool later_inert = LaterStagesInert(st);
    int set = StageSet(st, 0);
    const Plane& pu = t->tex[set][0];
    const Plane& pv = t->tex[set][1];
    double W = st.stages[0].sampler.width, H = st.stages[0].sampler.height;
    double sb = pu.b * W, sc = pu.c * W, tb = pv.b * H, tc = pv.c * H;
    double xspan =
        static_cast<double>(std::max({k.X[0], k.X[1], k.X[2]}) - std::min({k.X[0], k.X[1], k.X[2]})) / kSub + 2;
    double yspan = static_cast<double>(k.ymax - k.ymin) / kSub + 2;
    double drift = std::fabs(sb - 1) * xspan + std::fabs(sc) * yspan + std::fabs(tb) * xspan + std::fabs(tc - 1) * yspan;
    double so = pu.a * W - 0.5, to = pv.a * H - 0.5;
    double ks = std::nearbyint(so), kt = std::nearbyint(to);
    if (later_inert && drift < 1.0 / 2048 && std::fabs(so - ks) < 1.0 / 2048 && std::fabs(to - kt) < 1.0 / 2048 &&
        std::fabs(ks) < 1e6 && std::fabs(kt) < 1e6) {
      t->copy = t->const_color;
      t->off_s = static_cast<int>(ks);
      t->off_t = static_cast<int>(kt);
      t->copy_mode = static_cast<int>(ClassifyCopy(st, t->color, &t->copy_mod));
    }
  }
}

// The stages of stage_rows that read 32-bit texels 1:1 (see TexelsOneToOne).
void ClassifyStageCopies(const RasterState& st, const TriCorners& k, Tri* t) {
  t->stage_copy = 0;
  if (!t->stage_rows) return;
  const int n = ActiveStages(st);
  for (int s = 0; s < n && s < 4; ++s) {
    const RasterStage& rs = st.stages[s];
    const RasterSampler& smp = rs.sampler;
    if (!StageUsesTexture(rs) || smp.width <= 0 || smp.height <= 0) continue;
    if (smp.format != D3DFMT_A8R8G8B8 && smp.format != D3DFMT_X8R8G8B8) continue;
    if (!TexelsOneToOne(*t, k, StageSet(st, s), smp.width, smp.height, &t->stage_off[s][0], &t->stage_off[s][1]))
      continue;
    t->stage_copy = static_cast<std::uint8_t>(t->stage_copy | (1u << s));
    CountStageCopyPlan();
  }
}

// A mask draw (see d3d8_mask_rows.h): stage_rows over two textured stages,
// the second read 1:1.
void ClassifyMaskRows(const RasterState& st, const TriCorners& k, Tri* t) {
  t->mask_rows = MaskRowPlan{};
  if (!t->stage_rows || !(t->stage_copy & 2u) || ActiveStages(st) != 2) return;
  for (int s = 0; s < 2; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!StageUsesTexture(rs) || rs.sampler.width <= 0 || rs.sampler.height <= 0) return;
  }
  const int set = StageSet(st, 0);
  const Plane& pu = t->tex[set][0];
  const Plane& pv = t->tex[set][1];
  const float u[3] = {pu.a, pu.b, pu.c}, v[3] = {pv.a, pv.b, pv.c};
  const std::int64_t xmin = std::min({k.X[0], k.X[1], k.X[2]}) >> kSubBits;
  const std::int64_t xmax = (std::max({k.X[0], k.X[1], k.X[2]}) + 255) >> kSubBits;
  PlanMaskRows(st, t->color, u, v, t->linear[0], static_cast<int>(std::max<std::int64_t>(xmin, st.clip.left)),
               static_cast<int>(std::min<std::int64_t>(xmax, st.clip.right - 1)), &t->mask_rows);
}

bool SetupTri(const RasterState& st, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c, Tri* t) {
  const RasterVertex* v[3] = {a, b, c};
  TriCorners corners{};
  if (!SetupEdges(st, v, t, &corners)) return false;
  SetupPlanes(st, v, t);
  ChooseStageFilters(st, v, corners, t);
  // The fast paths, from the most special.
  ClassifyProgramRows(st, corners, t);
  ClassifySimple(st, t);
  ClassifyDiffuseRows(st, t);
  ClassifySolid(st, t);
  ClassifyTexelCopy(st, corners, t);
  ClassifyStageRows(st, t);
  ClassifyStageCopies(st, corners, t);
  ClassifyMaskRows(st, corners, t);
  return true;
}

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
    q_[i] += qs_[i];
    r_[i] += rs_[i];
    if (r_[i] >= d_[i]) {
      r_[i] -= d_[i];
      ++q_[i];
    }
  }

  // The walker keeps what it needs of the edges, so that a row does not
  // reach back into the triangle.
  std::int64_t q_[3] = {}, r_[3] = {}, qs_[3] = {}, rs_[3] = {}, d_[3] = {1, 1, 1}, c_[3] = {}, cs_[3] = {};
  int sign_[3] = {};  // of each edge's dy
};

// ---- Shading ----------------------------------------------------------------------

struct DrawContext {
  const RasterState* st;
  Sampler samplers[8];
  int active = 0;
};

// One pixel of a recognised pixel program. tc: coordinate sets 0..3.
std::uint32_t RunProgram(const DrawContext& dc, const float tc[4][2]) {
  const RasterState& st = *dc.st;
  const auto& c = st.ps_const;
  switch (st.program) {
    case RasterPixelProgram::kRuleFade:
      return RuleFadeOutput(dc.samplers[0].Sample(tc[0][0], tc[0][1]), dc.samplers[1].Sample(tc[1][0], tc[1][1]),
                            c[0][3]);
    case RasterPixelProgram::kStreakNoise: {
      float mu, mv;
      StreakNoiseCoords(c, tc[0][0], tc[0][1], dc.samplers[1].Sample(tc[1][0], tc[1][1]), &mu, &mv);
      return dc.samplers[0].Sample(mu, mv);
    }
    case RasterPixelProgram::kBlurTaps: {
      __m128 r0 = _mm_setzero_ps();
      for (int k = 0; k < 4; ++k) {
        const float u = std::min(std::max(tc[k][0], st.tap_min[0]), st.tap_max[0]);
        const float v = std::min(std::max(tc[k][1], st.tap_min[1]), st.tap_max[1]);
        r0 = BlurTapsStep(r0, BlurTapsTexel(dc.samplers[k].Sample(u, v)), BlurTapsWeight(c[k]), k == 0);
      }
      return BlurTapsOutput(r0);
    }
    default:
      return 0;
  }
}

// Fixed-function texture stages for one pixel.
inline std::uint32_t RunStages(const DrawContext& dc, std::uint32_t diffuse, const float tc[4][2]) {
  const RasterState& st = *dc.st;
  std::uint32_t current = diffuse;
  for (int s = 0; s < dc.active; ++s) {
    const RasterStage& rs = st.stages[s];
    if (!dc.samplers[s].present) continue;  // a stage without its texture passes the colour on
    int set = static_cast<int>(rs.tex_coord_index & 3);
    std::uint32_t texel = dc.samplers[s].Sample(tc[set][0], tc[set][1]);
    std::uint32_t color = StageOp4(rs.color_op, StageArg(rs.color_arg1, diffuse, current, texel, st.texture_factor),
                                   StageArg(rs.color_arg2, diffuse, current, texel, st.texture_factor), 0, 24);
    std::uint32_t alpha = current & 0xFF000000u;
    if (rs.alpha_op != D3DTOP_DISABLE)
      alpha = StageOp4(rs.alpha_op, StageArg(rs.alpha_arg1, diffuse, current, texel, st.texture_factor),
                       StageArg(rs.alpha_arg2, diffuse, current, texel, st.texture_factor), 24, 32);
    current = alpha | color;
  }
  return current;
}

constexpr int kChunk = 256;

// Stage 0 of a 1:1 copy with a constant diffuse colour: how the texel turns
// into the output. kIdentity: the texel itself; kModulate: texel times a
// constant per channel; kGeneric: the full stage evaluation.

CopyMode ClassifyCopy(const RasterState& st, std::uint32_t diffuse, std::uint32_t* mod) {
  const RasterStage& s = st.stages[0];
  auto arg_const = [&](DWORD arg, std::uint32_t* out) {
    if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    DWORD a = arg & D3DTA_SELECTMASK;
    if (a == D3DTA_DIFFUSE || a == D3DTA_CURRENT) {
      *out = diffuse;
      return true;
    }
    if (a == D3DTA_TFACTOR) {
      *out = st.texture_factor;
      return true;
    }
    return false;
  };
  auto is_tex = [](DWORD arg) { return arg == D3DTA_TEXTURE; };
  // Colour channels.
  std::uint32_t cm, am;
  if (s.color_op == D3DTOP_SELECTARG1 && is_tex(s.color_arg1)) {
    cm = 0x00FFFFFFu;
  } else if (s.color_op == D3DTOP_SELECTARG2 && is_tex(s.color_arg2)) {
    cm = 0x00FFFFFFu;
  } else if (s.color_op == D3DTOP_MODULATE && is_tex(s.color_arg1) && arg_const(s.color_arg2, &cm)) {
    cm &= 0x00FFFFFFu;
  } else if (s.color_op == D3DTOP_MODULATE && is_tex(s.color_arg2) && arg_const(s.color_arg1, &cm)) {
    cm &= 0x00FFFFFFu;
  } else {
    return CopyMode::kGeneric;
  }
  if (s.alpha_op == D3DTOP_SELECTARG1 && is_tex(s.alpha_arg1)) {
    am = 0xFF000000u;
  } else if (s.alpha_op == D3DTOP_SELECTARG2 && is_tex(s.alpha_arg2)) {
    am = 0xFF000000u;
  } else if (s.alpha_op == D3DTOP_MODULATE && is_tex(s.alpha_arg1) && arg_const(s.alpha_arg2, &am)) {
    am &= 0xFF000000u;
  } else if (s.alpha_op == D3DTOP_MODULATE && is_tex(s.alpha_arg2) && arg_const(s.alpha_arg1, &am)) {
    am &= 0xFF000000u;
  } else {
    return CopyMode::kGeneric;
  }
  *mod = cm | am;
  return *mod == 0xFFFFFFFFu ? CopyMode::kIdentity : CopyMode::kModulate;
}

void ModulateRow(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t mod, std::uint32_t src_or) {
  if (RowsAvx2()) {
    raster_simd::ModulateRowAvx2(dst, src, n, mod, src_or);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(mod)), zero);
  const __m128i sor = _mm_set1_epi32(static_cast<int>(src_or));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), sor);
    __m128i lo = Mul255Sse(_mm_unpacklo_epi8(s, zero), m);
    __m128i hi = Mul255Sse(_mm_unpackhi_epi8(s, zero), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    std::uint32_t c = src[i] | src_or, out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= Mul255(Ch(c, sh), Ch(mod, sh)) << sh;
    dst[i] = out;
  }
}

// Draws one row of a 1:1 copy; false when the texels leave the texture (the
// general path then handles the row with its addressing rules).
bool CopyRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  int sx = xl + t.off_s, sy = y + t.off_t, n = xr - xl + 1;
  if (sx < 0 || sy < 0 || sy >= smp.h || sx + n > smp.w) return false;
  const std::uint32_t mod = t.copy_mod;
  const CopyMode mode = static_cast<CopyMode>(t.copy_mode);
  const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(sy) * smp.pitch;
  if (mode == CopyMode::kIdentity && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8)) {
    // Texels go straight from the texture row to the target.
    WriteSpan(st, xl, y, reinterpret_cast<const std::uint32_t*>(row) + sx, n,
              smp.format == D3DFMT_X8R8G8B8 || smp.opaque ? 0xFF000000u : 0u);
    return true;
  }
  bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
  bool opaque = opaque_format && (mode == CopyMode::kIdentity || (mod >> 24) == 255);
  for (int x0 = 0; x0 < n; x0 += kChunk) {
    int m = std::min(kChunk, n - x0);
    const std::uint32_t* src;
    {
      if (mode == CopyMode::kModulate && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8)) {
        // One pass from the texture row: no copy into the buffer first.
        ModulateRow(buf, reinterpret_cast<const std::uint32_t*>(row) + sx + x0, m, mod,
                    smp.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u);
        WriteSpan(st, xl + x0, y, buf, m, opaque ? 0xFF000000u : 0u);
        continue;
      }
      if (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8) {
        std::memcpy(buf, reinterpret_cast<const std::uint32_t*>(row) + sx + x0, static_cast<std::size_t>(m) * 4);
        if (smp.format == D3DFMT_X8R8G8B8)
          for (int i = 0; i < m; ++i) buf[i] |= 0xFF000000u;
      } else {
        for (int i = 0; i < m; ++i)
          buf[i] = texel::ReadPixel(smp.format, row + static_cast<std::ptrdiff_t>(sx + x0 + i) * smp.bpp);
      }
      if (mode == CopyMode::kModulate) {
        ModulateRow(buf, buf, m, mod, 0u);
      } else if (mode == CopyMode::kGeneric) {
        for (int i = 0; i < m; ++i) {
          std::uint32_t texel = buf[i];
          const RasterStage& rs = st.stages[0];
          std::uint32_t d = t.color;
          std::uint32_t color = StageOp4(rs.color_op, StageArg(rs.color_arg1, d, d, texel, st.texture_factor),
                                         StageArg(rs.color_arg2, d, d, texel, st.texture_factor), 0, 24);
          std::uint32_t alpha = d & 0xFF000000u;
          if (rs.alpha_op != D3DTOP_DISABLE)
            alpha = StageOp4(rs.alpha_op, StageArg(rs.alpha_arg1, d, d, texel, st.texture_factor),
                             StageArg(rs.alpha_arg2, d, d, texel, st.texture_factor), 24, 32);
          buf[i] = alpha | color;
        }
      }
      src = buf;
    }
    WriteSpan(st, xl + x0, y, src, m, opaque ? 0xFF000000u : 0u);
  }
  return true;
}

// dst[i] = a[i] times b[i], channel by channel (the stages' MODULATE); dst
// may be a.
void MultiplyPixels(std::uint32_t* dst, const std::uint32_t* a, const std::uint32_t* b, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = Mul255Sse(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = Mul255Sse(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) dst[i] = StageOp4(D3DTOP_MODULATE, a[i], b[i], 0, 32);
}

// The interpolated diffuse colour of pixel fx: as the per-pixel path rounds
// each channel (max and min keep NaN at 0), four channels at once.
inline std::uint32_t DiffuseAt(__m128 row, __m128 step, float fx, float inv, bool perspective) {
  __m128 v = _mm_add_ps(row, _mm_mul_ps(step, _mm_set1_ps(fx)));
  if (perspective) v = _mm_mul_ps(v, _mm_set1_ps(inv));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  i = _mm_packs_epi32(i, i);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(i, i)));
}

// A row of a triangle with diffuse_rows: the texels sampled a span at a time,
// the diffuse colour and the stage's result worked out with the per-pixel
// path's steps.
void DiffuseRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, float qrow, const float crow[4],
                const float trow[4][2], std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& smp = dc.samplers[0];
  const int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
  const Plane& pu = t.tex[set][0];
  const Plane& pv = t.tex[set][1];
  const float urow = trow[set][0], vrow = trow[set][1];
  // Lanes b g r a, the order of the bytes of a pixel.
  const __m128 row = _mm_setr_ps(crow[3], crow[2], crow[1], crow[0]);
  const __m128 step = _mm_setr_ps(t.col[3].b, t.col[2].b, t.col[1].b, t.col[0].b);
  const std::uint32_t color_mask = 0x00FFFFFFu;
  raster_simd::SpanCoords sc;
  if (smp.span) sc = {urow, pu.b, vrow, pv.b, qrow, t.q.b, t.perspective, pu.c, pv.c};
  std::uint32_t diffuse[kChunk], product[kChunk];
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    if (smp.span) {
      raster_simd::SpanTexture tex = smp.span_texture;
      tex.linear = smp.linear;
      raster_simd::SampleSpanAvx2(tex, sc, x0, m, buf);
    } else {
      for (int i = 0; i < m; ++i) {
        const float fx = static_cast<float>(x0 + i);
        const float inv = t.perspective ? 1.0f / t.q.At(qrow, fx) : 1.0f;
        buf[i] = smp.Sample(pu.At(urow, fx) * inv, pv.At(vrow, fx) * inv);
      }
    }
    for (int i = 0; i < m; ++i) {
      const float fx = static_cast<float>(x0 + i);
      const float inv = t.perspective ? 1.0f / t.q.At(qrow, fx) : 1.0f;
      diffuse[i] = DiffuseAt(row, step, fx, inv, t.perspective);
    }
    if (t.diffuse_color == kFromProduct && t.diffuse_alpha == kFromProduct) {
      MultiplyPixels(buf, buf, diffuse, m);
    } else {
      if (t.diffuse_color == kFromProduct || t.diffuse_alpha == kFromProduct) MultiplyPixels(product, buf, diffuse, m);
      for (int i = 0; i < m; ++i) {
        auto part = [&](std::uint8_t source) {
          return source == kFromTexel ? buf[i] : source == kFromDiffuse ? diffuse[i] : product[i];
        };
        buf[i] = (part(t.diffuse_color) & color_mask) | (part(t.diffuse_alpha) & ~color_mask);
      }
    }
    WriteSpan(st, x0, y, buf, m, 0u);
  }
}

// dst[i] = the colour of c[i] with the alpha of a[i].
void MergeColorAlpha(std::uint32_t* dst, const std::uint32_t* c, const std::uint32_t* a, int n) {
  const __m128i color = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(x, color), _mm_andnot_si128(color, y)));
  }
  for (; i < n; ++i) dst[i] = (c[i] & 0x00FFFFFFu) | (a[i] & 0xFF000000u);
}

// The texels of stage s for pixels x0 .. x0 + m - 1 of row y: straight from
// the texture's row when the stage reads it 1:1 and the span stays inside,
// else sampled into `scratch`.
const std::uint32_t* StageTexels(const DrawContext& dc, const Tri& t, int s, int y, int x0, int m,
                                 const float trow[4][2], std::uint32_t* scratch) {
  const Sampler& smp = dc.samplers[s];
  if (t.stage_copy & (1u << s)) {
    const int sx = x0 + t.stage_off[s][0], sy = y + t.stage_off[s][1];
    if (sx >= 0 && sy >= 0 && sy < smp.h && sx + m <= smp.w) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(smp.bits + static_cast<std::ptrdiff_t>(sy) * smp.pitch) + sx;
      if (smp.span_texture.alpha_or == 0) return row;
      OrCopy(scratch, row, m, smp.span_texture.alpha_or);
      return scratch;
    }
  }
  const int set = static_cast<int>(dc.st->stages[s].tex_coord_index & 3);
  raster_simd::SpanTexture tex = smp.span_texture;
  tex.linear = smp.linear;
  const raster_simd::SpanCoords sc{trow[set][0], t.tex[set][0].b, trow[set][1], t.tex[set][1].b, 1.0f, 0.0f,
                                   false,         t.tex[set][0].c, t.tex[set][1].c};
  raster_simd::SampleSpanAvx2(tex, sc, x0, m, scratch);
  return scratch;
}

// A row of a triangle with stage_rows: each stage's texels sampled a span at
// a time (or read as rows where they map 1:1), then its operations done over
// the whole span with the per-pixel path's byte arithmetic. False (nothing
// drawn) when a texture cannot be read by spans.
bool StageRows(const DrawContext& dc, const Tri& t, int y, int xl, int xr, const float trow[4][2],
               std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  for (int s = 0; s < dc.active; ++s)
    if (dc.samplers[s].present && !dc.samplers[s].span) return false;
  std::uint32_t scratch[kChunk], diffuse[kChunk], color[kChunk], alpha[kChunk], next[kChunk];
  const __m128i fill = _mm_set1_epi32(static_cast<int>(t.color));
  for (int i = 0; i < std::min(kChunk, xr - xl + 1); i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(diffuse + i), fill);  // kChunk is a multiple of 4
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    // The current colour; it only ever points at diffuse, buf or next.
    const std::uint32_t* current = diffuse;
    for (int s = 0; s < dc.active; ++s) {
      if (!dc.samplers[s].present) continue;  // a stage without its texture passes the colour on
      const RasterStage& rs = st.stages[s];
      const std::uint32_t* texel = StageTexels(dc, t, s, y, x0, m, trow, scratch);
      auto arg = [&](DWORD a) -> const std::uint32_t* {
        return a == D3DTA_TEXTURE ? texel : (a == D3DTA_DIFFUSE ? diffuse : current);
      };
      auto part = [&](DWORD op, DWORD a1, DWORD a2, std::uint32_t* out) -> const std::uint32_t* {
        if (op == D3DTOP_SELECTARG1) return arg(a1);
        if (op == D3DTOP_SELECTARG2) return arg(a2);
        MultiplyPixels(out, arg(a1), arg(a2), m);
        return out;
      };
      const std::uint32_t* c = part(rs.color_op, rs.color_arg1, rs.color_arg2, color);
      const std::uint32_t* a = rs.alpha_op == D3DTOP_DISABLE ? current : part(rs.alpha_op, rs.alpha_arg1, rs.alpha_arg2, alpha);
      // Into the buffer the current colour does not occupy.
      std::uint32_t* out = current == buf ? next : buf;
      MergeColorAlpha(out, c, a, m);
      current = out;
    }
    if (current != buf) std::copy(current, current + m, buf);
    WriteSpan(st, x0, y, buf, m, 0u);
  }
  return true;
}

// Pixels x .. x + n - 1 of target row y (if there is one) into the cache.
void PrefetchTargetRow(const RasterSurface& target, int y, int x, int n) {
  if (y < target.height && D3DFormatBytes(target.format) == 4)
    raster_simd::PrefetchPixels(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch + x * 4, n);
}

// A row of a triangle with mask_rows: the mask's alpha along the row (the row
// form, or sampled), put on the picture's colour straight from its texture row
// and blended, a piece at a time. False (nothing drawn) when the picture's
// span leaves its texture or the mask cannot be read by spans.
bool MaskRows(const DrawContext& dc, const Tri& t, int y, int xl, int xr, const float trow[4][2],
              std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  const Sampler& mask = dc.samplers[0];
  const Sampler& picture = dc.samplers[1];
  const int sx = xl + t.stage_off[1][0], sy = y + t.stage_off[1][1], n = xr - xl + 1;
  if (!mask.span || sx < 0 || sy < 0 || sy >= picture.h || sx + n > picture.w) return false;
  const auto* colors =
      reinterpret_cast<const std::uint32_t*>(picture.bits + static_cast<std::ptrdiff_t>(sy) * picture.pitch) + sx;
  const MaskRowPlan& plan = t.mask_rows;
  const int set = StageSet(st, 0);
  raster_simd::SpanTexture tex = mask.span_texture;
  tex.linear = mask.linear;
  const bool doubled = plan.doubled && plan.linear == mask.linear && xl >= plan.first_x && xr <= plan.last_x;
  int ft = 0;
  if (doubled) {
    // The row's position with the one-pixel sampler's float steps.
    const float v =
        PinTexelCoordinate(t.tex[set][1].At(trow[set][1], static_cast<float>(xl)) * static_cast<float>(mask.h));
    ft = mask.linear ? LinearTexelPosition(v) : FloorToInt(v) * 256;
  }
  const raster_simd::SpanCoords sc{trow[set][0], t.tex[set][0].b, trow[set][1], t.tex[set][1].b, 1.0f, 0.0f, false};
  const RasterSurface& target = st.target;
  const bool fused = st.blend && st.src_blend == D3DBLEND_SRCALPHA && st.dst_blend == D3DBLEND_INVSRCALPHA &&
                     (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8);
  auto* dst = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch);
  const std::uint32_t dst_or = target.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  alignas(32) std::uint32_t alpha[kChunk];
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    const int m = std::min(kChunk, xr - x0 + 1);
    if (doubled)
      raster_simd::DoubledAlphaRowAvx2(tex, ft, plan.first_pos + 128 * (x0 - plan.first_x), m, alpha);
    else
      raster_simd::SampleSpanAvx2(tex, sc, x0, m, alpha);
    const std::uint32_t* c = colors + (x0 - xl);
    if (sy + 2 < picture.h) raster_simd::PrefetchPixels(reinterpret_cast<const BYTE*>(c) + 2 * picture.pitch, m);
    PrefetchTargetRow(target, y + 2, x0, m);
    if (fused) {
      raster_simd::MaskBlendRowAvx2(dst + x0, c, alpha, m, dst_or);
      continue;
    }
    MergeColorAlpha(buf, c, alpha, m);
    WriteSpan(st, x0, y, buf, m, 0u);
  }
  return true;
}

void ShadeRow(const DrawContext& dc, const Tri& t, int y, int xl, int xr, std::uint32_t* buf) {
  const RasterState& st = *dc.st;
  if (t.copy && CopyRow(dc, t, y, xl, xr, buf)) return;
  if (t.program_rows.usable) {
    float planes[4][2][3];
    TexPlanes(t, planes);
    PrefetchTargetRow(st.target, y + 2, xl, xr - xl + 1);
    for (int x0 = xl; x0 <= xr; x0 += kChunk) {
      const int m = std::min(kChunk, xr - x0 + 1);
      ProgramRow(st, planes, t.program_rows, y, x0, x0 + m - 1, buf);
      WriteSpan(st, x0, y, buf, m, 0u);
    }
    return;
  }
  if (t.streak_rows) {
    // Only the two coordinate sets the program reads, with the per-pixel
    // path's float steps.
    const float fy = static_cast<float>(y);
    const float u0 = t.tex[0][0].Row(fy), v0 = t.tex[0][1].Row(fy);
    const float u1 = t.tex[1][0].Row(fy), v1 = t.tex[1][1].Row(fy);
    const Sampler& picture = dc.samplers[0];
    const Sampler& noise = dc.samplers[1];
    if (picture.span && noise.span) {
      raster_simd::SpanTexture pt = picture.span_texture, nt = noise.span_texture;
      pt.linear = picture.linear;
      nt.linear = noise.linear;
      const raster_simd::SpanCoords nc{u1, t.tex[1][0].b, v1, t.tex[1][1].b, 1.0f, 0.0f, false};
      const raster_simd::SpanCoords pc{u0, t.tex[0][0].b, v0, t.tex[0][1].b, 1.0f, 0.0f, false};
      // The picture coordinates two rows down, whose texels are fetched ahead.
      const float ahead = fy + 2.0f;
      const raster_simd::SpanCoords pa{t.tex[0][0].Row(ahead), t.tex[0][0].b, t.tex[0][1].Row(ahead), t.tex[0][1].b,
                                       1.0f, 0.0f, false};
      // Texels of an opaque picture give opaque pixels.
      const std::uint32_t src_or = (pt.alpha_or >> 24) == 255 || picture.opaque ? 0xFF000000u : 0u;
      for (int x0 = xl; x0 <= xr; x0 += kChunk) {
        const int m = std::min(kChunk, xr - x0 + 1);
        raster_simd::StreakRowAvx2(pt, nt, nc, pc, st.ps_const, x0, m, buf, &pa);
        WriteSpan(st, x0, y, buf, m, src_or);
      }
      return;
    }
    for (int x0 = xl; x0 <= xr; x0 += kChunk) {
      const int m = std::min(kChunk, xr - x0 + 1);
      for (int i = 0; i < m; ++i) {
        const float fx = static_cast<float>(x0 + i);
        float mu, mv;
        StreakNoiseCoords(st.ps_const, t.tex[0][0].At(u0, fx), t.tex[0][1].At(v0, fx),
                          noise.Sample(t.tex[1][0].At(u1, fx), t.tex[1][1].At(v1, fx)), &mu, &mv);
        buf[i] = picture.Sample(mu, mv);
      }
      WriteSpan(st, x0, y, buf, m, 0u);
    }
    return;
  }
  if (t.solid) {
    const int n = std::min(kChunk, xr - xl + 1);
    std::fill(buf, buf + n, t.color);
    const std::uint32_t src_or = (t.color >> 24) == 255 ? 0xFF000000u : 0u;
    for (int x0 = xl; x0 <= xr; x0 += kChunk) WriteSpan(st, x0, y, buf, std::min(kChunk, xr - x0 + 1), src_or);
    return;
  }
  float fy = static_cast<float>(y);
  float qrow = t.q.Row(fy);
  float crow[4], trow[4][2];
  for (int ch = 0; ch < 4; ++ch) crow[ch] = t.col[ch].Row(fy);
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 2; ++k) trow[s][k] = t.tex[s][k].Row(fy);
  if (t.simple) {
    const Sampler& smp = dc.samplers[0];
    int set = static_cast<int>(st.stages[0].tex_coord_index & 3);
    const Plane& pu = t.tex[set][0];
    const Plane& pv = t.tex[set][1];
    float urow = trow[set][0], vrow = trow[set][1];
    bool opaque_format = !D3DFormatHasAlpha(smp.format) || smp.opaque;
    bool opaque = opaque_format && (t.copy_mode == static_cast<int>(CopyMode::kIdentity) || (t.copy_mod >> 24) == 255);
    raster_simd::SpanCoords sc;
    if (smp.span) sc = {urow, pu.b, vrow, pv.b, qrow, t.q.b, t.perspective, pu.c, pv.c};
    for (int x0 = xl; x0 <= xr; x0 += kChunk) {
      int m = std::min(kChunk, xr - x0 + 1);
      if (smp.span) {
        raster_simd::SpanTexture tex = smp.span_texture;
        tex.linear = smp.linear;
        raster_simd::SampleSpanAvx2(tex, sc, x0, m, buf);
      } else {
        for (int i = 0; i < m; ++i) {
          float fx = static_cast<float>(x0 + i);
          float inv = t.perspective ? 1.0f / t.q.At(qrow, fx) : 1.0f;
          buf[i] = smp.Sample(pu.At(urow, fx) * inv, pv.At(vrow, fx) * inv);
        }
      }
      if (t.copy_mode == static_cast<int>(CopyMode::kModulate)) ModulateRow(buf, buf, m, t.copy_mod, 0u);
      WriteSpan(st, x0, y, buf, m, opaque ? 0xFF000000u : 0u);
    }
    return;
  }
  if (t.diffuse_rows) {
    DiffuseRow(dc, t, y, xl, xr, qrow, crow, trow, buf);
    return;
  }
  if (t.mask_rows.usable && MaskRows(dc, t, y, xl, xr, trow, buf)) return;
  if (t.stage_rows && StageRows(dc, t, y, xl, xr, trow, buf)) return;
  bool program = st.program != RasterPixelProgram::kNone;
  for (int x0 = xl; x0 <= xr; x0 += kChunk) {
    int m = std::min(kChunk, xr - x0 + 1);
    for (int i = 0; i < m; ++i) {
      float fx = static_cast<float>(x0 + i);
      float inv = 1.0f;
      if (t.perspective) inv = 1.0f / t.q.At(qrow, fx);
      float tc[4][2];
      for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 2; ++k) tc[s][k] = t.tex[s][k].At(trow[s][k], fx) * inv;
      if (program) {
        buf[i] = RunProgram(dc, tc);
        continue;
      }
      std::uint32_t diffuse = t.color;
      if (!t.const_color)
        diffuse = Pack(RoundChannel(t.col[0].At(crow[0], fx) * inv), RoundChannel(t.col[1].At(crow[1], fx) * inv),
                       RoundChannel(t.col[2].At(crow[2], fx) * inv), RoundChannel(t.col[3].At(crow[3], fx) * inv));
      buf[i] = RunStages(dc, diffuse, tc);
    }
    WriteSpan(st, x0, y, buf, m, 0u);
  }
}

// ---- Band threads ---------------------------------------------------------------------

// A frame is a few dozen draws, each split into bands. Waking sleeping threads
// for every draw costs more than the bands save, so workers take bands without
// locks and spin for a short while after their last band before they sleep:
// the next draw of the frame usually arrives within that time.
//
// One atomic word holds the run's generation, the next band to take and the
// band count, so a worker that wakes late for a finished run sees a new
// generation (or no band left) and never touches the job of a run that has
// returned. A band taken belongs to the current run, which cannot end before
// that band is counted done.
class BandPool {
 public:
  static BandPool& Get() {
    static BandPool pool;
    return pool;
  }

  // Runs job(0 .. count-1), spread over the pool's threads and the caller.
  void Run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    count = std::min(count, kMaxBands);
    std::lock_guard<std::mutex> run_lock(run_mutex_);
    EnsureWorkers(std::min(count, D3DRasterThreads()) - 1);
    // Spinning pays only while runs follow each other closely; a still
    // screen redrawn now and then should not keep the workers busy.
    const auto start = std::chrono::steady_clock::now();
    spin_.store(start - last_end_ < std::chrono::microseconds(kSpinMicroseconds), std::memory_order_relaxed);
    job_ = &job;
    done_.store(0, std::memory_order_relaxed);
    generation_ = (generation_ + 1) & 0xFFFFFFFFu;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      claim_.store(Pack(generation_, 0, static_cast<std::uint64_t>(count)), std::memory_order_release);
      wake = sleepers_ > 0;
    }
    if (wake) cv_.notify_all();
    while (TakeBand()) {
    }
    // Bands still running on other threads are short; yield now and then in
    // case the thread holding one is not scheduled.
    for (unsigned spins = 0; done_.load(std::memory_order_acquire) != count; ++spins) {
      if ((spins & 1023) == 1023)
        std::this_thread::yield();
      else
        _mm_pause();
    }
    job_ = nullptr;
    last_end_ = std::chrono::steady_clock::now();
  }

  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }

 private:
  static constexpr int kMaxBands = 0xFFFF;

  static std::uint64_t Pack(std::uint64_t gen, std::uint64_t next, std::uint64_t count) {
    return gen << 32 | next << 16 | count;
  }
  static std::uint64_t Gen(std::uint64_t w) { return w >> 32; }
  static std::uint64_t Next(std::uint64_t w) { return (w >> 16) & 0xFFFF; }
  static std::uint64_t Count(std::uint64_t w) { return w & 0xFFFF; }

  void EnsureWorkers(int n) {
    while (static_cast<int>(workers_.size()) < n) workers_.emplace_back([this] { Loop(); });
  }

  // Takes and draws one band of the current run; false when none is left.
  bool TakeBand() {
    std::uint64_t w = claim_.load(std::memory_order_acquire);
    for (;;) {
      if (Next(w) >= Count(w)) return false;
      if (claim_.compare_exchange_weak(w, w + (std::uint64_t{1} << 16), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        break;
    }
    (*job_)(static_cast<int>(Next(w)));
    done_.fetch_add(1, std::memory_order_release);
    return true;
  }

  void Loop() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
      while (TakeBand()) {
      }
      // Spin a little for the next run before sleeping.
      std::uint64_t seen = Gen(claim_.load(std::memory_order_acquire));
      auto until = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
      bool fresh = false;
      for (unsigned spins = 1; !fresh && spin_.load(std::memory_order_relaxed); ++spins) {
        std::uint64_t w = claim_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        if (Gen(w) != seen) {
          fresh = true;
          break;
        }
        _mm_pause();
        if ((spins & 63) == 0 && Clock::now() >= until) break;
      }
      if (fresh) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleepers_;
      cv_.wait(lock, [&] { return stop_.load() || Gen(claim_.load(std::memory_order_acquire)) != seen; });
      --sleepers_;
      if (stop_.load()) return;
    }
  }

  static constexpr int kSpinMicroseconds = 300;

  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<int> done_{0};
  alignas(64) const std::function<void(int)>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  std::chrono::steady_clock::time_point last_end_{};
  std::atomic<bool> spin_{true};
  std::mutex run_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int sleepers_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

// ---- Prepared draws -------------------------------------------------------------------

// The state of one or more draws, clipped to the target, with its samplers.
struct PreparedState {
  RasterState source;  // as given
  RasterState st;
  DrawContext dc;  // its filters those of the first triangle prepared against it
  bool linear_set = false;
  int opaque_texture = -1;  // stage 0 reads alpha 255 everywhere: 1, not: 0, not known yet: -1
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
};

bool SameSampler(const RasterSampler& a, const RasterSampler& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format && a.address_u == b.address_u && a.address_v == b.address_v &&
         a.min_filter == b.min_filter && a.mag_filter == b.mag_filter && a.opaque == b.opaque &&
         a.translucent == b.translucent;
}

// Field by field: a field added to the state must be compared here too, or
// draws that differ in it would share one state (the sizes stop the build).
static_assert(sizeof(RasterState) == 856 && sizeof(RasterStage) == 80 && sizeof(RasterSampler) == 48 &&
                  sizeof(RasterSurface) == 24,
              "compare the new state field in SameState");
bool SameState(const RasterState& a, const RasterState& b) {
  const RasterSurface &ta = a.target, &tb = b.target;
  if (ta.bits != tb.bits || ta.pitch != tb.pitch || ta.width != tb.width || ta.height != tb.height ||
      ta.format != tb.format)
    return false;
  if (a.clip.left != b.clip.left || a.clip.top != b.clip.top || a.clip.right != b.clip.right ||
      a.clip.bottom != b.clip.bottom || a.cull != b.cull || a.blend != b.blend || a.src_blend != b.src_blend ||
      a.dst_blend != b.dst_blend || a.texture_factor != b.texture_factor || a.stage_limit != b.stage_limit ||
      a.program != b.program)
    return false;
  for (int s = 0; s < 8; ++s) {
    const RasterStage &x = a.stages[s], &y = b.stages[s];
    if (x.color_op != y.color_op || x.color_arg1 != y.color_arg1 || x.color_arg2 != y.color_arg2 ||
        x.alpha_op != y.alpha_op || x.alpha_arg1 != y.alpha_arg1 || x.alpha_arg2 != y.alpha_arg2 ||
        x.tex_coord_index != y.tex_coord_index || x.has_texture != y.has_texture || !SameSampler(x.sampler, y.sampler))
      return false;
  }
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 4; ++c)
      if (a.ps_const[i][c] != b.ps_const[i][c]) return false;
  for (int c = 0; c < 2; ++c)
    if (a.tap_min[c] != b.tap_min[c] || a.tap_max[c] != b.tap_max[c]) return false;
  return true;
}

// The state clipped to its target, with the samplers of its stages; false
// when nothing of the target can be drawn.
bool PrepareState(const RasterState& state, PreparedState* ps) {
  const RasterSurface& target = state.target;
  if (target.bits == nullptr || D3DFormatBytes(target.format) == 0) return false;
  ps->source = state;
  ps->linear_set = false;
  ps->opaque_texture = -1;
  RasterState& st = ps->st;
  st = state;
  st.clip.left = std::max<LONG>(st.clip.left, 0);
  st.clip.top = std::max<LONG>(st.clip.top, 0);
  st.clip.right = std::min<LONG>(st.clip.right, target.width);
  st.clip.bottom = std::min<LONG>(st.clip.bottom, target.height);
  if (st.clip.right <= st.clip.left || st.clip.bottom <= st.clip.top) return false;
  DrawContext& dc = ps->dc;
  dc.st = &st;
  dc.active = st.program != RasterPixelProgram::kNone ? 0 : ActiveStages(st);
  const bool avx2 = RowsAvx2();
  for (int s = 0; s < 8; ++s) {
    const RasterStage& rs = st.stages[s];
    Sampler& smp = dc.samplers[s];
    smp = Sampler{};
    smp.present = StageUsesTexture(rs) && rs.sampler.width > 0 && rs.sampler.height > 0;
    if (!smp.present) continue;
    smp.bits = rs.sampler.bits;
    smp.pitch = rs.sampler.pitch;
    smp.w = rs.sampler.width;
    smp.h = rs.sampler.height;
    smp.format = rs.sampler.format;
    smp.opaque = rs.sampler.opaque;
    smp.translucent = rs.sampler.translucent;
    smp.bpp = D3DFormatBytes(rs.sampler.format);
    smp.wrap_u = rs.sampler.address_u == D3DTADDRESS_WRAP;
    smp.wrap_v = rs.sampler.address_v == D3DTADDRESS_WRAP;
    smp.wmask = (smp.w & (smp.w - 1)) == 0 ? smp.w - 1 : -1;
    smp.hmask = (smp.h & (smp.h - 1)) == 0 ? smp.h - 1 : -1;
    // Byte offsets of the span sampler stay within 32 bits.
    smp.span = avx2 && (smp.format == D3DFMT_A8R8G8B8 || smp.format == D3DFMT_X8R8G8B8) &&
               (!smp.wrap_u || smp.wmask >= 0) && (!smp.wrap_v || smp.hmask >= 0) &&
               static_cast<std::int64_t>(smp.pitch) * smp.h < (std::int64_t{1} << 31);
    if (smp.span) {
      raster_simd::SpanTexture& tex = smp.span_texture;
      tex.bits = smp.bits;
      tex.pitch = smp.pitch;
      tex.w = smp.w;
      tex.h = smp.h;
      tex.wrap_u = smp.wrap_u;
      tex.wrap_v = smp.wrap_v;
      tex.wmask = smp.wmask;
      tex.hmask = smp.hmask;
      tex.alpha_or = smp.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    }
  }
  return true;
}

// Sets up the triangles of a draw; false when none covers a pixel.
bool PrepareTriangles(const PreparedState& ps, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, PreparedDraw* d) {
  const RasterState& st = ps.st;
  d->state = &ps;
  d->tris.clear();
  d->tris.reserve(triangle_count);
  d->work = 0;
  d->top = st.clip.bottom;
  d->bottom = st.clip.top - 1;
  d->left = st.clip.right;
  d->right = st.clip.left - 1;
  for (std::size_t i = 0; i < triangle_count; ++i) {
    Tri t;
    if (!SetupTri(st, &vertices[indices[i * 3]], &vertices[indices[i * 3 + 1]], &vertices[indices[i * 3 + 2]], &t))
      continue;
    // About the triangle's box within the clip.
    const std::int64_t xmin = std::min({t.e[0].x0, t.e[1].x0, t.e[2].x0}) >> kSubBits;
    const std::int64_t xmax = (std::max({t.e[0].x0, t.e[1].x0, t.e[2].x0}) >> kSubBits) + 1;
    const std::int64_t width = std::min<std::int64_t>(xmax, st.clip.right) - std::max<std::int64_t>(xmin, st.clip.left);
    t.box_width = static_cast<int>(std::max<std::int64_t>(width, 1));
    d->left = static_cast<int>(std::min<std::int64_t>(d->left, std::max<std::int64_t>(xmin, st.clip.left)));
    d->right = static_cast<int>(std::max<std::int64_t>(d->right, std::min<std::int64_t>(xmax, st.clip.right) - 1));
    d->work += static_cast<std::int64_t>(t.y1 - t.y0 + 1) * t.box_width / 2;
    d->top = std::min(d->top, t.y0);
    d->bottom = std::max(d->bottom, t.y1);
    d->tris.push_back(t);
  }
  // Pixel programs cost several times a plain textured pixel.
  if (st.program != RasterPixelProgram::kNone) d->work *= 8;
  return !d->tris.empty();
}

bool PrepareFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color, PreparedDraw* d) {
  if (target.bits == nullptr || D3DFormatBytes(target.format) == 0) return false;
  LONG l = std::max<LONG>(rect.left, 0), t = std::max<LONG>(rect.top, 0);
  LONG r = std::min<LONG>(rect.right, target.width), b = std::min<LONG>(rect.bottom, target.height);
  if (l >= r || t >= b) return false;
  d->state = nullptr;
  d->tris.clear();
  d->fill = RECT{l, t, r, b};
  d->color = color;
  d->top = t;
  d->bottom = b - 1;
  d->left = l;
  d->right = r - 1;
  d->work = static_cast<std::int64_t>(r - l) * (b - t) / 4;  // a fill is a few times cheaper than a draw
  return true;
}

// What a band keeps from draw to draw: the context of the last state, which
// the draws of a run that share a state reuse, and the row buffer.
struct RowPiece;
struct BandEntry;
struct BandScratch {
  const PreparedState* state = nullptr;
  DrawContext dc;
  std::uint32_t buf[kChunk];
  // The rows of a batch with hidden spans.
  std::vector<BandEntry> entries;
  std::vector<std::uint32_t> starts, active;
  std::vector<std::pair<int, int>> cover;
  std::vector<RowPiece> pieces;
};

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

// Draws the rows row0..row1 (inclusive) of a prepared draw.
void DrawRows(const PreparedDraw& d, const RasterSurface& target, int row0, int row1, BandScratch* scratch) {
  int a = std::max(row0, d.top), b = std::min(row1, d.bottom);
  if (a > b) return;
  if (d.state == nullptr) {
    RasterFillRect(target, RECT{d.fill.left, a, d.fill.right, b + 1}, d.color);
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
      ShadeRow(dc, t, y, static_cast<int>(xl), static_cast<int>(xr), buf);
    }
  }
}

// A piece of a row left to shade: pixels a..b of a triangle, or of a fill
// when tri is null.
struct RowPiece {
  const PreparedDraw* d;
  const Tri* tri;
  int a, b;
};

// One triangle, pair of triangles or fill of the draws over a band, walked
// row by row.
struct BandEntry {
  const PreparedDraw* d;
  const Tri* tri;   // null for a fill
  int top, bottom;  // its rows within the band
  int left, right;  // its columns: the fill's, the rectangle's, or the clip's for a walked triangle
  bool opaque;
  bool walks;  // a triangle whose columns change from row to row
  SpanWalker walker;
};

// Whether two triangles of a draw are together an axis-aligned rectangle
// that copies texels 1:1 with the same offsets and colour, every row of it
// within the texture; then its columns and rows within the clip. Each pixel
// of the rectangle is then the same whichever of the two shades it, and the
// two cover it exactly once: their shared diagonal runs opposite ways, so
// its inclusive side belongs to one, and the outer edges follow the same
// top-left rule as the rectangle's. A row of it is one piece with fixed
// columns and no walk.
bool CopyRectOfPair(const PreparedDraw& d, const Tri& a, const Tri& b, int* left, int* right, int* top,
                    int* bottom) {
  if (!a.copy || !b.copy || a.off_s != b.off_s || a.off_t != b.off_t || a.copy_mode != b.copy_mode ||
      a.copy_mod != b.copy_mod || a.color != b.color || a.opaque != b.opaque)
    return false;
  std::int64_t x0 = a.e[0].x0, x1 = x0, y0 = a.e[0].y0, y1 = y0;
  for (const Tri* t : {&a, &b})
    for (const Edge& e : t->e) {
      x0 = std::min(x0, e.x0);
      x1 = std::max(x1, e.x0);
      y0 = std::min(y0, e.y0);
      y1 = std::max(y1, e.y0);
    }
  // The corners each triangle leaves out must be opposite ones.
  int missing[2];
  for (int k = 0; k < 2; ++k) {
    unsigned corners = 0;
    for (const Edge& e : (k == 0 ? a : b).e) {
      if ((e.x0 != x0 && e.x0 != x1) || (e.y0 != y0 && e.y0 != y1)) return false;
      corners |= 1u << ((e.x0 == x1 ? 1 : 0) | (e.y0 == y1 ? 2 : 0));
    }
    if (__builtin_popcount(corners) != 3) return false;
    missing[k] = __builtin_ctz(~corners & 15u);
  }
  if ((missing[0] ^ missing[1]) != 3) return false;
  // Pixels whose centre is in [x0, x1) x [y0, y1), within the clip.
  const RECT& clip = d.state->st.clip;
  const std::int64_t l = std::max<std::int64_t>((x0 + 255) >> kSubBits, clip.left);
  const std::int64_t r = std::min<std::int64_t>(((x1 + 255) >> kSubBits) - 1, clip.right - 1);
  const std::int64_t t = std::max<std::int64_t>((y0 + 255) >> kSubBits, clip.top);
  const std::int64_t bo = std::min<std::int64_t>(((y1 + 255) >> kSubBits) - 1, clip.bottom - 1);
  if (l > r || t > bo) return false;
  const Sampler& smp = d.state->dc.samplers[0];
  if (l + a.off_s < 0 || r + a.off_s >= smp.w || t + a.off_t < 0 || bo + a.off_t >= smp.h) return false;
  *left = static_cast<int>(l);
  *right = static_cast<int>(r);
  *top = static_cast<int>(t);
  *bottom = static_cast<int>(bo);
  return true;
}

// The entries of the draws over rows row0..row1, in draw order.
void CollectBandEntries(const PreparedDraw* draws, std::size_t count, int row0, int row1,
                        std::vector<BandEntry>* out) {
  std::vector<BandEntry>& entries = *out;
  entries.clear();
  const bool rects = D3DCopyRectRows();
  for (std::size_t i = 0; i < count; ++i) {
    const PreparedDraw& d = draws[i];
    const int a = std::max(row0, d.top), b = std::min(row1, d.bottom);
    if (a > b) continue;
    if (d.state == nullptr) {
      entries.push_back(BandEntry{&d, nullptr, a, b, static_cast<int>(d.fill.left),
                                  static_cast<int>(d.fill.right) - 1, true, false, SpanWalker()});
      continue;
    }
    const RECT& clip = d.state->st.clip;
    for (std::size_t k = 0; k < d.tris.size(); ++k) {
      const Tri& t = d.tris[k];
      int l, r, top, bottom;
      if (rects && k + 1 < d.tris.size() && CopyRectOfPair(d, t, d.tris[k + 1], &l, &r, &top, &bottom)) {
        ++k;
        top = std::max(a, top);
        bottom = std::min(b, bottom);
        if (top <= bottom) {
          entries.push_back(BandEntry{&d, &t, top, bottom, l, r, t.opaque, false, SpanWalker()});
          CountCopyRectEntry();
        }
        continue;
      }
      const int ta = std::max(a, t.y0), tb = std::min(b, t.y1);
      if (ta <= tb)
        entries.push_back(BandEntry{&d, &t, ta, tb, static_cast<int>(clip.left), static_cast<int>(clip.right) - 1,
                                    t.opaque, true, SpanWalker()});
    }
  }
}

// The pieces of row y left to shade, last draw first: each active entry's
// columns outside the cover of the opaque entries after it. Returns the
// number of pieces.
std::size_t HiddenRowPieces(std::vector<BandEntry>& entries, const std::vector<std::uint32_t>& active,
                            std::vector<std::pair<int, int>>& cover, std::vector<RowPiece>& pieces) {
  cover.clear();
  std::size_t piece_count = 0;
  auto add_piece = [&](const BandEntry& e, int a, int b) {
    if (piece_count == pieces.size()) pieces.resize(pieces.size() * 2 + 16);
    RowPiece& p = pieces[piece_count++];
    p.d = e.d;
    p.tri = e.tri;
    p.a = a;
    p.b = b;
  };
  for (std::size_t n = active.size(); n-- > 0;) {
    BandEntry& e = entries[active[n]];
    int a = e.left, b = e.right;
    if (e.walks) {
      std::int64_t xl = a, xr = b;
      if (!e.walker.Next(&xl, &xr)) continue;
      a = static_cast<int>(xl);
      b = static_cast<int>(xr);
    }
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
                    BandScratch* scratch) {
  std::vector<BandEntry>& entries = scratch->entries;
  CollectBandEntries(draws, count, row0, row1, &entries);
  // Entries by their first row (draw order among equals), and the entries
  // over the current row in draw order.
  std::vector<std::uint32_t>& starts = scratch->starts;
  starts.resize(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) starts[k] = static_cast<std::uint32_t>(k);
  std::stable_sort(starts.begin(), starts.end(),
                   [&](std::uint32_t l, std::uint32_t r) { return entries[l].top < entries[r].top; });
  std::vector<std::uint32_t>& active = scratch->active;
  active.clear();
  std::size_t next = 0;
  std::vector<RowPiece>& pieces = scratch->pieces;
  std::size_t piece_count = 0;
  int walking = 0;           // active entries that are walked
  int last_row = row1 + 1;   // the first row after some active entry's last
  for (int y = row0; y <= row1; ++y) {
    // Entries past their last row leave; those starting here join in order.
    bool changed = false;
    if (y >= last_row) {
      std::size_t kept = 0;
      last_row = row1 + 1;
      for (std::uint32_t k : active) {
        const BandEntry& e = entries[k];
        if (e.bottom >= y) {
          active[kept++] = k;
          last_row = std::min(last_row, e.bottom + 1);
        } else {
          walking -= e.walks;
          changed = true;
        }
      }
      active.resize(kept);
    }
    for (; next < starts.size() && entries[starts[next]].top == y; ++next) {
      const std::uint32_t k = starts[next];
      BandEntry& e = entries[k];
      if (e.walks) {
        e.walker = SpanWalker(*e.tri, y);
        ++walking;
      }
      active.insert(std::upper_bound(active.begin(), active.end(), k), k);
      last_row = std::min(last_row, e.bottom + 1);
      changed = true;
    }
    if (active.empty()) {
      if (next == starts.size()) break;
      continue;
    }
    if (changed || walking > 0) piece_count = HiddenRowPieces(entries, active, scratch->cover, pieces);
    for (std::size_t k = piece_count; k-- > 0;) {
      const RowPiece& p = pieces[k];
      if (p.tri == nullptr) {
        RasterFillRect(target, RECT{p.a, y, p.b + 1, y + 1}, p.d->color);
        continue;
      }
      ShadeRow(TriContext(*p.d->state, *p.tri, scratch), *p.tri, y, p.a, p.b, scratch->buf);
    }
  }
}

// Whether a state's pixels replace the target's: blending off (or ONE, ZERO)
// copies; source-alpha blending replaces where the source alpha is 255.
struct Replacing {
  bool copy = false;
  bool alpha_blend = false;
};
Replacing ReplacingBlend(const RasterState& st) {
  DWORD sf = st.blend ? st.src_blend : D3DBLEND_ONE;
  DWORD df = st.blend ? st.dst_blend : D3DBLEND_ZERO;
  if (sf > D3DBLEND_SRCALPHASAT || sf == 0) sf = D3DBLEND_ONE;
  if (df > D3DBLEND_SRCALPHASAT || df == 0) df = D3DBLEND_ZERO;
  Replacing r;
  r.copy = sf == D3DBLEND_ONE && df == D3DBLEND_ZERO;
  // Source-alpha blending of a picture whose alpha is 255 everywhere
  // (filtering keeps 255) writes the picture's colour.
  r.alpha_blend = sf == D3DBLEND_SRCALPHA && df == D3DBLEND_INVSRCALPHA && st.program == RasterPixelProgram::kNone;
  return r;
}

// Whether a triangle's pixels do not depend on the target's: always, never,
// or when stage 0's picture holds alpha 255 everywhere.
enum class Overwrites { kNo, kYes, kIfPictureOpaque };
Overwrites TriOverwrites(const Replacing& r, const Tri& t) {
  if (r.copy || (r.alpha_blend && t.solid && (t.color >> 24) == 255)) return Overwrites::kYes;
  if (r.alpha_blend && t.simple &&
      (t.copy_mode == static_cast<int>(CopyMode::kIdentity) || (t.copy_mod >> 24) == 255))
    return Overwrites::kIfPictureOpaque;
  return Overwrites::kNo;
}

}  // namespace

// ---- Batches ----------------------------------------------------------------------------

struct RasterBatch::Impl {
  RasterSurface target;
  std::vector<std::unique_ptr<PreparedState>> states;
  std::size_t states_used = 0;
  std::vector<PreparedDraw> draws;
  std::size_t draws_used = 0;
  std::size_t triangles = 0;
  std::int64_t work = 0;
  int top = 0, bottom = -1;
  // A triangle or fill after the first one overwrites what lies below it.
  bool hides = false;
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
  std::vector<int> band_starts;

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
    const Replacing replacing = ReplacingBlend(st);
    for (Tri& t : d.tris) {
      if (!ps.linear_set) {
        for (int s = 0; s < 8; ++s) ps.dc.samplers[s].linear = t.linear[s];
        ps.linear_set = true;
      }
      t.state_linear = true;
      for (int s = 0; s < 8; ++s)
        if (t.linear[s] != ps.dc.samplers[s].linear) t.state_linear = false;
      const Overwrites over = TriOverwrites(replacing, t);
      t.opaque = over == Overwrites::kYes;
      if (over == Overwrites::kIfPictureOpaque) {
        const Sampler& smp = ps.dc.samplers[0];
        const bool plain = !smp.present || !D3DFormatHasAlpha(smp.format) || smp.opaque;
        // Reading the picture through pays only where the draw covers
        // enough of the earlier ones.
        const std::int64_t w = std::min(d.right, box_right) - std::max(d.left, box_left) + 1;
        const std::int64_t h = std::min(d.bottom, box_bottom) - std::max(d.top, box_top) + 1;
        const bool worth = w > 0 && h > 0 && w * h * 4 >= static_cast<std::int64_t>(smp.w) * smp.h;
        // A picture the device has read through already (glyphs, a window
        // drawn every frame) is not read again.
        if (ps.opaque_texture < 0 && (plain || smp.translucent)) ps.opaque_texture = plain ? 1 : 0;
        if (ps.opaque_texture < 0 && worth) ps.opaque_texture = TextureOpaque(smp) ? 1 : 0;
        t.opaque = ps.opaque_texture == 1;
      }
      if (t.opaque && (draws_used > 0 || &t != &d.tris.front())) hides = true;
    }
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
    if (d.state == nullptr && draws_used > 0) hides = true;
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
    programs = false;
    scans.clear();
    box_right = box_left - 1;
    box_bottom = box_top - 1;
  }
};

RasterBatch::RasterBatch() : impl_(std::make_unique<Impl>()) {}
RasterBatch::~RasterBatch() = default;

bool RasterBatch::Empty() const { return impl_->draws_used == 0; }
std::size_t RasterBatch::DrawCount() const { return impl_->draws_used; }
std::size_t RasterBatch::TriangleCount() const { return impl_->triangles; }

void RasterBatch::AddTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                               std::size_t triangle_count) {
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
  if (!PrepareTriangles(*ps, vertices, indices, triangle_count, d)) {
    if (fresh) --b.states_used;  // a state no draw uses
    return;
  }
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

void RasterBatch::Run() {
  Impl& b = *impl_;
  if (b.draws_used == 0) return;
  const RasterSurface target = b.target;
  const std::size_t count = b.draws_used;
  const PreparedDraw* draws = b.draws.data();
  // Every draw, in order, on rows r0..r1: the rows stay in cache from the
  // first draw to the last. Each pixel depends only on the draws over it, so
  // the split into bands does not change the result.
  const bool hidden = b.hides && !b.programs && D3DHiddenSpanSkipping();
  if (hidden) CountHiddenSpanBatch();
  const std::uint64_t serial = NextProgramRowBatch();
  auto run_band = [&](int r0, int r1) {
    // Kept by each thread, so that its vectors keep their memory.
    thread_local BandScratch scratch;
    scratch.state = nullptr;
    SetProgramRowBatch(serial);
    if (hidden)
      DrawRowsHidden(draws, count, target, r0, r1, &scratch);
    else
      for (std::size_t i = 0; i < count; ++i) DrawRows(draws[i], target, r0, r1, &scratch);
    SetProgramRowBatch(0);
  };
  const int top = b.top, rows = b.bottom - b.top + 1;
  const int threads = D3DRasterThreads();
  // Bands of about 64 KiB of target, and enough of them that a thread which
  // falls behind (or is not scheduled) holds up only a small part.
  const int row_bytes = std::max(1, target.width * D3DFormatBytes(target.format));
  int band_rows = std::max(4, (64 << 10) / row_bytes);
  if (threads > 1) band_rows = std::min(band_rows, std::max(4, rows / (threads * 3)));
  const int bands = (rows + band_rows - 1) / band_rows;
  // Small batches are not worth waking the other threads for. On the
  // machine's own count, nor is anything under about two screens of shaded
  // pixels (a moved picture under a message window, say): one thread draws
  // it well within a frame at 60 a second, and waking, sharing and waiting
  // cost more processor time than they save.
  const std::int64_t threaded_work = D3DRasterThreadsSet() ? 64 * 1024 : 2048 * 1024;
  if (threads <= 1 || b.work < threaded_work || bands < 2) {
    // Skipping hidden spans draws row by row already: one pass over all rows.
    if (hidden) band_rows = rows;
    for (int r = top; r < top + rows; r += band_rows) run_band(r, std::min(r + band_rows, top + rows) - 1);
  } else {
    // Bands cut by the draws' work rather than by rows: many small draws
    // in one place (a spray from a point) are shared out like a full frame.
    std::vector<std::int64_t>& work = b.row_work;
    work.assign(static_cast<std::size_t>(rows) + 1, 0);
    auto add = [&](int y0, int y1, std::int64_t w) {
      work[static_cast<std::size_t>(y0 - top)] += w;
      work[static_cast<std::size_t>(y1 - top + 1)] -= w;
    };
    for (std::size_t i = 0; i < count; ++i) {
      const PreparedDraw& d = draws[i];
      if (d.state == nullptr) {
        add(d.top, d.bottom, (d.fill.right - d.fill.left) / 4 + 1);
        continue;
      }
      for (const Tri& t : d.tris) add(t.y0, t.y1, t.box_width);
    }
    std::int64_t total = 0, running = 0;
    for (int r = 0; r < rows; ++r) {
      running += work[static_cast<std::size_t>(r)];
      work[static_cast<std::size_t>(r)] = running + 16;  // a row costs a little even when empty
      total += running + 16;
    }
    const std::int64_t share = std::max<std::int64_t>(1, total / (threads * 4));
    std::vector<int>& starts = b.band_starts;
    starts.clear();
    std::int64_t taken = 0;
    for (int r = 0, start = 0; r < rows; ++r) {
      taken += work[static_cast<std::size_t>(r)];
      if (taken >= share || r + 1 - start >= band_rows || r + 1 == rows) {
        starts.push_back(start);
        start = r + 1;
        taken = 0;
      }
    }
    starts.push_back(rows);
    std::function<void(int)> job = [&](int band) {
      run_band(top + starts[static_cast<std::size_t>(band)], top + starts[static_cast<std::size_t>(band) + 1] - 1);
    };
    BandPool::Get().Run(static_cast<int>(starts.size()) - 1, job);
  }
  b.Reset();
}

void RasterizeTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                        std::size_t triangle_count) {
  // One draw is a batch of one; its buffers are kept per thread.
  thread_local RasterBatch batch;
  batch.AddTriangles(state, vertices, indices, triangle_count);
  batch.Run();
}

namespace {

// Whether every texel stage 0 reads with a weight for the pixels of rect
// (covered by the draw's triangles) holds alpha 255. Each triangle's
// coordinates are affine, so they lie between their values at the rect's
// corner pixels; POINT reads the texel under a coordinate, LINEAR the two
// around it less half a texel, the second with no weight when the position
// falls on a texel. A picture with unused texels beside the part drawn (the
// last tiles of a large picture) is then opaque where it is read.
bool PictureOpaqueWhereRead(const RasterState& st, const Sampler& smp, const PreparedDraw& d, const RECT& rect) {
  if (smp.format != D3DFMT_A8R8G8B8 || smp.bits == nullptr) return false;
  const int set = StageSet(st, 0);
  double lo[2] = {1.0e300, 1.0e300}, hi[2] = {-1.0e300, -1.0e300};
  const double size[2] = {static_cast<double>(smp.w), static_cast<double>(smp.h)};
  for (const Tri& t : d.tris) {
    if (t.perspective) return false;
    for (const LONG y : {rect.top, rect.bottom - 1})
      for (const LONG x : {rect.left, rect.right - 1})
        for (int k = 0; k < 2; ++k) {
          const Plane& p = t.tex[set][k];
          const double v = (static_cast<double>(p.a) + static_cast<double>(p.b) * x + static_cast<double>(p.c) * y) *
                           size[k];
          if (!std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
          lo[k] = std::min(lo[k], v);
          hi[k] = std::max(hi[k], v);
        }
  }
  int first[2], last[2];
  for (int k = 0; k < 2; ++k) {
    // A margin for the shading's single-precision steps, well below the
    // half of 1/256 texel that rounds a LINEAR position: a position on a
    // texel stays there, giving the next one no weight.
    const double margin = 1.0 / 4096 + 4.0e-7 * std::max(std::fabs(lo[k]), std::fabs(hi[k]));
    const double a = lo[k] - margin, b = hi[k] + margin;
    const double p_lo = std::floor((a - 0.5) * 256.0 + 0.5), p_hi = std::floor((b - 0.5) * 256.0 + 0.5);
    first[k] = static_cast<int>(std::min(std::floor(a), std::floor(p_lo / 256.0)));
    last[k] = static_cast<int>(std::max(std::floor(b), std::ceil(p_hi / 256.0)));
  }
  // Wrapped addressing reads other texels once past an edge.
  if (smp.wrap_u && (first[0] < 0 || last[0] >= smp.w)) return false;
  if (smp.wrap_v && (first[1] < 0 || last[1] >= smp.h)) return false;
  const int x0 = std::clamp(first[0], 0, smp.w - 1), x1 = std::clamp(last[0], 0, smp.w - 1);
  const int y0 = std::clamp(first[1], 0, smp.h - 1), y1 = std::clamp(last[1], 0, smp.h - 1);
  for (int y = y0; y <= y1; ++y) {
    const BYTE* row = smp.bits + static_cast<std::ptrdiff_t>(y) * smp.pitch;
    for (int x = x0; x <= x1; ++x)
      if (row[static_cast<std::ptrdiff_t>(x) * 4 + 3] != 255) return false;
  }
  return true;
}

}  // namespace

bool RasterOpaqueRect(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, RECT* rect) {
  // A quad at most: the pictures and windows of a scene.
  if (triangle_count == 0 || triangle_count > 2) return false;
  thread_local std::unique_ptr<PreparedState> ps_memory = std::make_unique<PreparedState>();
  thread_local PreparedDraw d;
  PreparedState& ps = *ps_memory;
  if (!PrepareState(state, &ps) || !PrepareTriangles(ps, vertices, indices, triangle_count, &d)) return false;
  const Replacing replacing = ReplacingBlend(ps.st);
  const Sampler& smp = ps.dc.samplers[0];
  const bool picture_opaque = !smp.present || !D3DFormatHasAlpha(smp.format) || smp.opaque;
  bool read_picture = false;  // whether the texels read must be looked at
  SpanWalker walkers[2];
  for (std::size_t i = 0; i < d.tris.size(); ++i) {
    const Overwrites over = TriOverwrites(replacing, d.tris[i]);
    if (over == Overwrites::kNo) return false;
    if (over == Overwrites::kIfPictureOpaque && !picture_opaque) read_picture = true;
    walkers[i] = SpanWalker(d.tris[i], d.tris[i].y0);
  }
  // Each row's pixels as the rows are drawn: the rectangle is the columns
  // every row covers in one piece.
  std::int64_t left = ps.st.clip.left, right = ps.st.clip.right - 1;
  for (int y = d.top; y <= d.bottom; ++y) {
    std::int64_t span[2][2];
    int spans = 0;
    for (std::size_t i = 0; i < d.tris.size(); ++i) {
      const Tri& t = d.tris[i];
      if (y < t.y0 || y > t.y1) continue;
      std::int64_t xl = ps.st.clip.left, xr = ps.st.clip.right - 1;
      if (!walkers[i].Next(&xl, &xr)) continue;
      span[spans][0] = xl;
      span[spans][1] = xr;
      ++spans;
    }
    if (spans == 0) return false;
    std::int64_t lo = span[0][0], hi = span[0][1];
    if (spans == 2) {
      // Two pieces make one only where they touch or overlap.
      if (span[1][0] > hi + 1 || span[1][1] < lo - 1) return false;
      lo = std::min(lo, span[1][0]);
      hi = std::max(hi, span[1][1]);
    }
    left = std::max(left, lo);
    right = std::min(right, hi);
    if (left > right) return false;
  }
  const RECT covered{static_cast<LONG>(left), d.top, static_cast<LONG>(right + 1), d.bottom + 1};
  if (read_picture && !PictureOpaqueWhereRead(ps.st, smp, d, covered)) return false;
  *rect = covered;
  return true;
}

void RasterFillRect(const RasterSurface& target, const RECT& rect, D3DCOLOR color) {
  int bpp = D3DFormatBytes(target.format);
  if (target.bits == nullptr || bpp == 0) return;
  LONG l = std::max<LONG>(rect.left, 0), t = std::max<LONG>(rect.top, 0);
  LONG r = std::min<LONG>(rect.right, target.width), b = std::min<LONG>(rect.bottom, target.height);
  if (l >= r || t >= b) return;
  BYTE pattern[4];
  texel::WritePixel(target.format, pattern, color);
  for (LONG y = t; y < b; ++y) {
    BYTE* p = target.bits + static_cast<std::ptrdiff_t>(y) * target.pitch + static_cast<std::ptrdiff_t>(l) * bpp;
    if (bpp == 4) {
      std::uint32_t v;
      std::memcpy(&v, pattern, 4);
      auto* q = reinterpret_cast<std::uint32_t*>(p);
      std::fill(q, q + (r - l), v);
    } else {
      for (LONG x = l; x < r; ++x, p += bpp) std::memcpy(p, pattern, static_cast<std::size_t>(bpp));
    }
  }
}

}  // namespace platform
