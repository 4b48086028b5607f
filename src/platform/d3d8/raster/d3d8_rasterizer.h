// The drawing half of the software device: triangles of screen-space vertices
// into a render target, with the texture stages, the recognised pixel
// programs and alpha blending. Rows are split into bands drawn on several
// threads; every pixel depends only on its own inputs, so the result is the
// same for any thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8_types.h"

namespace platform {

struct RasterSurface {
  BYTE* bits = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
};

// The sampler's position rules, shared by every path that must find the
// texels the one-pixel sampler finds. Far-away and undefined coordinates are
// pinned where integer steps stay exact; a LINEAR position is kept in 1/256
// texel, halves rounded upwards; POINT takes the texel under the position.
inline float PinTexelCoordinate(float v) {
  if (!(v >= -4.0e6f)) return -4.0e6f;
  if (!(v <= 4.0e6f)) return 4.0e6f;
  return v;
}
inline int FloorToInt(float v) {
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}
// s: a pinned coordinate in texels.
inline int LinearTexelPosition(float s) { return FloorToInt((s - 0.5f) * 256.0f + 0.5f); }

struct RasterSampler {
  const BYTE* bits = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  DWORD address_u = D3DTADDRESS_WRAP;
  DWORD address_v = D3DTADDRESS_WRAP;
  DWORD min_filter = D3DTEXF_POINT;
  DWORD mag_filter = D3DTEXF_POINT;
  bool opaque = false;  // alpha 255 everywhere, as far as the device knows
  // Some alpha below 255: the device has read these very pixels through.
  bool translucent = false;
};

struct RasterStage {
  DWORD color_op = D3DTOP_DISABLE;
  DWORD color_arg1 = D3DTA_TEXTURE;
  DWORD color_arg2 = D3DTA_CURRENT;
  DWORD alpha_op = D3DTOP_DISABLE;
  DWORD alpha_arg1 = D3DTA_TEXTURE;
  DWORD alpha_arg2 = D3DTA_CURRENT;
  DWORD tex_coord_index = 0;
  bool has_texture = false;
  RasterSampler sampler;
};

// The pixel programs the device runs natively (see d3d8_shader_programs.h).
enum class RasterPixelProgram { kNone, kRuleFade, kStreakNoise, kBlurTaps };

struct RasterState {
  RasterSurface target;
  RECT clip{};  // viewport within the target, already intersected
  DWORD cull = D3DCULL_CCW;
  bool blend = false;
  DWORD src_blend = D3DBLEND_ONE;
  DWORD dst_blend = D3DBLEND_ZERO;
  D3DCOLOR texture_factor = 0xFFFFFFFFu;
  int stage_limit = 8;  // stages the device offers
  RasterStage stages[8];
  RasterPixelProgram program = RasterPixelProgram::kNone;
  float ps_const[8][4] = {};
  // Blur taps: every coordinate clamped to these (u, v) at each pixel.
  float tap_min[2] = {-3.0e38f, -3.0e38f};
  float tap_max[2] = {3.0e38f, 3.0e38f};
};

// A vertex after transformation: pixel coordinates (centres at integers),
// rhw = 1/w, diffuse channels 0..255 and up to four coordinate sets.
struct RasterVertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  float r = 255, g = 255, b = 255, a = 255;
  float tex[4][2] = {};
};

// Runs of columns row by row: row y (top <= y < bottom) holds the
// half-open column ranges runs[starts[y - top]] .. runs[starts[y - top + 1] - 1],
// left to right, apart from one another.
struct RowSpans {
  int top = 0, bottom = 0;
  std::vector<std::uint32_t> starts;
  std::vector<std::pair<int, int>> runs;
};

// The texels stage 0 of a draw sampled at each pixel its triangles cover,
// before the colour is put on them: its owner keeps them from run to run
// while the draw's textures, its vertices' positions and coordinates and its
// state stay as they are, so that a draw whose colour alone changes (a
// picture fading in or out) only modulates and blends them again. Each
// triangle has its own layer over the draw's box (triangles may overlap);
// each row holds the columns sampled so far.
class SampledTexels {
 public:
  // Forgets every texel and makes room for `triangles` layers over columns
  // [left, right) and rows [top, bottom).
  void Reset(int left, int top, int right, int bottom, std::size_t triangles);
  // The texels of layer k, row y, columns xl..xr: where they are kept, or
  // null with *fill set to the place they go (none kept, or some missing:
  // then the whole range is sampled again). Null and *fill null outside.
  const std::uint32_t* Row(std::size_t k, int y, int xl, int xr, std::uint32_t** fill);
  // Marks columns xl..xr of layer k, row y, as sampled into *fill.
  void Held(std::size_t k, int y, int xl, int xr);
  // The texels of all layers, kept or not.
  std::int64_t Size() const;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  struct Layer {
    // Not cleared: only the columns `held` names are read, each after it is
    // sampled (most of a triangle's layer lies outside the triangle).
    std::unique_ptr<std::uint32_t[]> texels;
    std::size_t size = 0;
    std::vector<std::pair<int, int>> held;  // per row, inclusive; empty when first > second
  };
  std::vector<Layer> layers_;
};


// Draws recorded now and drawn later, band by band: every band of the target
// runs all recorded draws in order while its rows stay in cache. The pixels
// are the same as those of drawing each at once. The textures and the target
// a batch reads must stay unchanged until it runs; draws into another target
// run the recorded ones first.
class RasterBatch {
 public:
  RasterBatch();
  ~RasterBatch();
  RasterBatch(const RasterBatch&) = delete;
  RasterBatch& operator=(const RasterBatch&) = delete;

  // Records triangles (three vertex indices each); the vertices are set up
  // now and need not outlive the call.
  // samples: where stage 0's texels are kept for these triangles (see
  // SampledTexels), or null.
  void AddTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                    std::size_t triangle_count, SampledTexels* samples = nullptr);
  // Records a fill of rect (clipped to the target) with one A8R8G8B8 colour.
  void AddFill(const RasterSurface& target, const RECT& rect, D3DCOLOR color);
  // Draws everything recorded, then empties the batch. With `start`, a
  // batch drawn in one pass over all its rows on several threads is only
  // started (true then): the calls that follow record the next batch while
  // the band threads draw this one, and the next Run, RunRowSpans or Finish
  // waits for it first. Until then, nothing may read or write the pixels
  // its draws write, nor write those they read.
  bool Run(bool start = false);
  // Waits for the batch Run started, if any.
  void Finish();
  // Draws what is recorded over the pixels of spans only, on the calling
  // thread, then empties the batch.
  void RunRowSpans(const RowSpans& spans);
  // Empties the batch without drawing.
  void Discard();
  // Waits for a started batch, empties this one and lets go of the memory
  // kept from earlier batches for the next.
  void ReleaseMemory();
  bool Empty() const;
  std::size_t DrawCount() const;
  std::size_t TriangleCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // The batch started, while the band threads draw it (its memory kept for
  // the batch after the next).
  std::unique_ptr<Impl> flight_;
};

// Draws triangles (three vertex indices each, in submission order).
void RasterizeTriangles(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                        std::size_t triangle_count);

// A rectangle of target pixels that a draw of one or two triangles (a quad)
// covers whole and writes whatever they held before: blending off, or source
// alpha 255 from a constant colour, with a picture known to be opaque where
// it is read. False when it has none.
bool RasterOpaqueRect(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                      std::size_t triangle_count, RECT* rect);

// A rectangle of target pixels that a draw of one or two triangles (a
// quad) leaves as they are: blended by source alpha (over what lies below,
// or added to it) on a 32-bit target whose unused alpha bits are set, with
// the alpha of an upright picture's texels that all hold 0 where it is read
// (a frame's open middle). False when it has none.
bool RasterClearRect(const RasterState& state, const RasterVertex* vertices, const std::uint32_t* indices,
                     std::size_t triangle_count, RECT* rect);

// Fills rect (clipped to the target) with one A8R8G8B8 colour.
void RasterFillRect(const RasterSurface& target, const RECT& rect, D3DCOLOR color);

}  // namespace platform
