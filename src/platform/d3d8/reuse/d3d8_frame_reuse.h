// Keeping the unchanged part of a redrawn target. A run of recorded draws
// that starts by filling the whole target fully determines it; when the next
// run into the same, untouched target has the same draws, only the rows the
// differing draws reach need drawing again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8_surface_version.h"
#include "platform/d3d8/raster/d3d8_rasterizer.h"

class IDirect3DSurface8;

namespace platform {

class Surface8;

// One recorded draw: a fill, or triangles with their state, and what its
// textures held when it was recorded.
struct RecordedDraw {
  bool fill = false;
  RECT rect{};  // the fill's rectangle
  D3DCOLOR color = 0;
  RasterState state;
  std::vector<RasterVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::array<const Surface8*, 8> textures{};
  std::array<std::uint64_t, 8> versions{};
  // Rows [top, bottom) and columns [left, right) of the target the draw may
  // change.
  int top = 0, bottom = 0;
  int left = 0, right = 0;
  // The rectangle it overwrites whatever lies below (none: empty), once
  // worked out; kept from run to run while the draw stays the same.
  bool opaque_known = false;
  RECT opaque_rect{};
  // The rectangle it leaves as it is (none: empty), once worked out; kept
  // from run to run likewise.
  bool clear_known = false;
  RECT clear_rect{};
};

// Fills in the rows and columns a draw may change (state, vertices and
// indices set).
void SetRecordedDrawRows(RecordedDraw* d, int target_height);
// True when the two draws give the same pixels on the same target contents.
bool SameRecordedDraw(const RecordedDraw& a, const RecordedDraw& b);
// True when two draws of triangles differ at most in their vertices'
// colours: stage 0 samples the same texels at every pixel in both.
bool SameSampledDraw(const RecordedDraw& a, const RecordedDraw& b);

// The pixels of a repeated run that may differ from the last run's, row by
// row, where some of the changed draws are turned pictures (a picture in
// power-of-two pieces turning, say): a run of such changed draws
// sharing one way of shading is a group, and an 8 x 8 tile of the target
// keeps its pixels when, in both runs, the group covers the whole tile and
// every piece reaching it reads there only texels of one and the same
// colour (opaque unless blending is off), which it then writes whatever lay
// below. Every other changed draw counts with its box.
class KeptRunDamage {
 public:
  KeptRunDamage();
  ~KeptRunDamage();
  KeptRunDamage(const KeptRunDamage&) = delete;
  KeptRunDamage& operator=(const KeptRunDamage&) = delete;

  // now and was: a run and the last run into the same target (as many
  // draws, the last one's textures possibly gone), same[i] whether draw i is
  // the same in both; run and last_run their numbers (what one run learns of
  // its pictures serves the next). Fills *spans with the pixels to draw again
  // and returns true when some group was followed; false otherwise (spans
  // unset): the changed draws' boxes are then all there is. Groups of busy
  // pictures (under a quarter of their blocks plain) are not followed.
  bool Find(const void* target, std::uint64_t run, std::uint64_t last_run, const std::vector<RecordedDraw>& now,
            const std::vector<RecordedDraw>& was, const std::vector<char>& same, int width, int height,
            RowSpans* spans);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
