// What the first draws of a repeated run leave, kept apart from the target.
// When a run's changed draws all come after its first `count` draws, and
// those stay the same from run to run, the pixels the changed draws reach
// start from the kept picture of the first draws alone (copied in), and only
// the draws from `count` on are drawn over them. Blending goes in draw
// order, so that gives the pixels of drawing every draw. The picture is
// drawn tile by tile as the changed draws first reach each tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8_pixel_memory.h"
#include "platform/d3d8/raster/d3d8_rasterizer.h"
#include "platform/d3d8/reuse/d3d8_frame_reuse.h"

namespace platform {


class UnderLayer {
 public:
  // The draws it holds, from the run's first (0: none).
  std::size_t Count() const { return count_; }
  // Holds nothing from now on; its memory stays for the next start.
  void Drop() { count_ = 0; }
  // Whether the first `count` draws of run are worth keeping: some of them
  // reads a picture (a fill costs no more than a copy).
  static bool Worth(const std::vector<RecordedDraw>& run, std::size_t count);
  // Starts over holding the first `count` draws of runs into target, whose
  // first draw fills area; no tile is drawn yet. False (holding nothing)
  // without memory for it.
  bool Start(std::size_t count, const RasterSurface& target, const RECT& area);
  // Copies the pixels of spans (within the area) into target, drawing first
  // the tiles they reach that are not drawn yet, with the first Count()
  // draws of run through batch (empty on entry, empty again on return).
  // Returns the pixels copied.
  std::int64_t CopyInto(const std::vector<RecordedDraw>& run, const RowSpans& spans, const RasterSurface& target,
                        RasterBatch* batch);

 private:
  static constexpr int kTile = 32;
  // Draws the tiles flagged in wanted_ with the first Count() draws.
  void DrawWanted(const std::vector<RecordedDraw>& run, RasterBatch* batch);

  std::size_t count_ = 0;
  ZeroedBytes memory_;
  RasterSurface surface_;  // the kept picture, of the target's size and format
  RECT area_{};
  int tiles_wide_ = 0, tiles_high_ = 0;
  std::vector<std::uint8_t> drawn_;   // per tile
  std::vector<std::uint8_t> wanted_;  // per tile, while copying
  RowSpans tile_spans_;
};

}  // namespace platform
