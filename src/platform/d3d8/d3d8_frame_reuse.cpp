#include "platform/d3d8/d3d8_frame_reuse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/d3d8/d3d8_device.h"

namespace platform {
namespace {

std::atomic<bool> g_reuse{true};
std::atomic<std::uint64_t> g_version{0};
std::atomic<std::uint64_t> g_rows{0};
std::atomic<std::uint64_t> g_stood{0};

bool SameSurface(const RasterSurface& a, const RasterSurface& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format;
}

bool SameSampler(const RasterSampler& a, const RasterSampler& b) {
  return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
         a.format == b.format && a.address_u == b.address_u && a.address_v == b.address_v &&
         a.min_filter == b.min_filter && a.mag_filter == b.mag_filter;
  // opaque and translucent only pick a quicker way to the same pixels: a
  // picture found opaque between two frames keeps the rows of the first.
}

bool SameStage(const RasterStage& a, const RasterStage& b) {
  return a.color_op == b.color_op && a.color_arg1 == b.color_arg1 && a.color_arg2 == b.color_arg2 &&
         a.alpha_op == b.alpha_op && a.alpha_arg1 == b.alpha_arg1 && a.alpha_arg2 == b.alpha_arg2 &&
         a.tex_coord_index == b.tex_coord_index && a.has_texture == b.has_texture && SameSampler(a.sampler, b.sampler);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Bit patterns, so that NaNs compare equal to themselves and -0 differs from 0.
bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// A field added to the state (or its stages and samplers) must be compared
// below; these sizes stop the build until it is.
static_assert(sizeof(RasterSampler) == 48 && sizeof(RasterStage) == 80 && sizeof(RasterState) == 856,
              "compare every field of RasterState");
static_assert(sizeof(RasterVertex) == sizeof(float) * 16, "vertices compare as bits");

bool SameState(const RasterState& a, const RasterState& b) {
  if (!SameSurface(a.target, b.target) || !SameRect(a.clip, b.clip) || a.cull != b.cull || a.blend != b.blend ||
      a.src_blend != b.src_blend || a.dst_blend != b.dst_blend || a.texture_factor != b.texture_factor ||
      a.stage_limit != b.stage_limit || a.program != b.program)
    return false;
  for (int s = 0; s < 8; ++s)
    if (!SameStage(a.stages[s], b.stages[s])) return false;
  // Only a pixel program reads its constants and tap bounds: a transition's
  // level left in them must not make the scenes drawn before it differ.
  if (a.program == RasterPixelProgram::kNone) return true;
  return SameBits(a.ps_const, b.ps_const, sizeof(a.ps_const)) && SameBits(a.tap_min, b.tap_min, sizeof(a.tap_min)) &&
         SameBits(a.tap_max, b.tap_max, sizeof(a.tap_max));
}

}  // namespace

void SetD3DFrameReuse(bool on) { g_reuse = on; }
bool D3DFrameReuse() { return g_reuse.load(); }

std::uint64_t D3DKeptRowsDrawn() { return g_rows.load(); }
void CountKeptRowsDrawn(int rows) { g_rows.fetch_add(static_cast<std::uint64_t>(rows), std::memory_order_relaxed); }
std::uint64_t D3DKeptPixelsStood() { return g_stood.load(); }
void CountKeptPixelsStood(std::uint64_t pixels) { g_stood.fetch_add(pixels, std::memory_order_relaxed); }

std::uint64_t NextSurfaceVersion() { return g_version.fetch_add(1, std::memory_order_relaxed) + 1; }

void SetRecordedDrawRows(RecordedDraw* d, int target_height) {
  const int target_width = d->state.target.width;
  const RECT& r = d->fill ? d->rect : d->state.clip;
  int top = static_cast<int>(std::clamp<LONG>(r.top, 0, target_height));
  int bottom = static_cast<int>(std::clamp<LONG>(r.bottom, 0, target_height));
  int left = static_cast<int>(std::clamp<LONG>(r.left, 0, target_width));
  int right = static_cast<int>(std::clamp<LONG>(r.right, 0, target_width));
  if (!d->fill) {
    // The rows and columns between the vertices, with a pixel's margin for
    // rounding; any vertex off the usable range keeps the whole clip.
    auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= 1.0e6f; };
    float lo = 0, hi = 0, x_lo = 0, x_hi = 0;
    bool first = true, rows = true, columns = true;
    for (std::uint32_t i : d->indices) {
      if (i >= d->vertices.size()) {
        rows = columns = false;
        break;
      }
      const float x = d->vertices[i].x, y = d->vertices[i].y;
      rows = rows && usable(y);
      columns = columns && usable(x);
      if (!rows) break;
      lo = first ? y : std::min(lo, y);
      hi = first ? y : std::max(hi, y);
      if (columns) {
        x_lo = first ? x : std::min(x_lo, x);
        x_hi = first ? x : std::max(x_hi, x);
      }
      first = false;
    }
    if (rows && !first) {
      top = std::max(top, static_cast<int>(std::floor(lo)) - 2);
      bottom = std::min(bottom, static_cast<int>(std::ceil(hi)) + 2);
    }
    if (rows && columns && !first) {
      left = std::max(left, static_cast<int>(std::floor(x_lo)) - 2);
      right = std::min(right, static_cast<int>(std::ceil(x_hi)) + 2);
    }
  }
  d->top = top;
  d->bottom = std::max(top, bottom);
  d->left = left;
  d->right = std::max(left, right);
}

bool SameRecordedDraw(const RecordedDraw& a, const RecordedDraw& b) {
  if (a.fill != b.fill) return false;
  if (a.fill) return SameRect(a.rect, b.rect) && a.color == b.color;
  return a.textures == b.textures && a.versions == b.versions && a.indices == b.indices &&
         a.vertices.size() == b.vertices.size() &&
         SameBits(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(RasterVertex)) &&
         SameState(a.state, b.state);
}

std::uint64_t D3DSurfaceVersion(IDirect3DSurface8* surface) {
  auto* s = dynamic_cast<Surface8*>(surface);
  return s != nullptr ? s->Version() : 0;
}

}  // namespace platform
