// The software device's fast paths, each with the switch that turns it off.
//
// Every fast path gives the bytes of a slower path, its reference: a switch
// turned off sends the work down the reference instead, so that a test can
// draw the same scene both ways and compare. All are on by default.
//
// Naming: SetD3D<Path>(bool) turns a path on or off and D3D<Path>() answers
// whether it is on; nothing else uses those names. What a path has done so
// far (for tests that check it was taken) is read by D3D<What>Count() and
// added to by Count<What>(), which the device calls while drawing.
//
// A new fast path gets its switch here, beside its reference and the test
// that turns it off, and a field in D3DFastPaths.
#pragma once

#include <cstdint>

namespace platform {

// ---- Deferred drawing -----------------------------------------------------------
// Skips: drawing each draw as it is made; draws are recorded and drawn band
// by band when the pixels are needed (present, end of scene, a lock or copy,
// a target switch).
// Reference: every draw drawn at once.
// Turned off by: Deferred.RenderTargetTextureOrderingsMatchDrawingAtOnce.
void SetD3DDeferredDrawing(bool on);
bool D3DDeferredDrawing();

// ---- Hidden spans ----------------------------------------------------------------
// Skips: shading the parts of recorded draws that a later draw of the same
// batch overwrites whatever lies below it (an opaque picture, or blending
// off).
// Reference: every draw shades all its pixels.
// Turned off by: Raster.DrawsAfterTheLastHidingDrawGiveTheFullDrawsBytes.
void SetD3DHiddenSpanSkipping(bool on);
bool D3DHiddenSpanSkipping();
// Batches drawn with hidden spans skipped.
int D3DHiddenSpanBatchCount();
void CountHiddenSpanBatch();
// Draws whose triangles were taken as set up for the same draw in the
// batch before (a layer drawn again the next frame).
int D3DKeptTriangleSetupCount();
void CountKeptTriangleSetup();
// Pictures a batch read through for their alpha.
int D3DPictureAlphaReadCount();
void CountPictureAlphaRead();

// ---- Copy rectangles -------------------------------------------------------------
// Skips: walking the edges of two triangles that make an axis-aligned
// rectangle of texels copied 1:1 (a picture drawn to scale); they are taken
// as one rectangle.
// Reference: each triangle walked.
// Turned off by: Raster.CopyRectanglesGiveTheWalkedTrianglesBytes.
void SetD3DCopyRectRows(bool on);
bool D3DCopyRectRows();
// Rectangles so taken.
int D3DCopyRectEntryCount();
void CountCopyRectEntry(int n = 1);

// ---- Lent back buffer ------------------------------------------------------------
// Skips: the copy of a present; after a whole present the back buffer may
// move into the window's own memory, when the window lends it.
// Reference: the back buffer stays the device's own and is copied.
// Turned off by: LentBackBufferTest.FramesAreTheBytesOfTheDevicesOwnBackBuffer.
void SetD3DLentBackBuffer(bool on);
bool D3DLentBackBuffer();

// ---- Shaded-picture rows ---------------------------------------------------------
// Skips: the per-pixel stages for triangles whose one textured stage takes
// the texel, the interpolated diffuse colour or their product; they are
// shaded a row at a time.
// Reference: the per-pixel stage evaluation.
// Turned off by: Raster.DiffuseRowsGiveThePerPixelStagesBytes.
void SetD3DDiffuseRowPath(bool on);
bool D3DDiffuseRowPath();
// Triangles set up for those rows.
int D3DDiffuseRowPlanCount();
void CountDiffuseRowPlan(int n = 1);

// ---- Stage rows ------------------------------------------------------------------
// Skips: the per-pixel stages for fixed-function draws whose stages only
// select or multiply; they are drawn whole rows at a time.
// Reference: the per-pixel stages.
// Turned off by: Raster.StageRowsGiveThePerPixelStagesBytes,
// MaskRows.GiveThePerPixelStagesBytes.
void SetD3DStageRowPath(bool on);
bool D3DStageRowPath();
// Triangles planned for those rows.
int D3DStageRowPlanCount();
void CountStageRowPlan(int n = 1);
// Stages of those rows read 1:1 from their texture's rows.
int D3DStageCopyPlanCount();
void CountStageCopyPlan(int n = 1);

// ---- Program rows ----------------------------------------------------------------
// Skips: the per-pixel program interpreter for the pixel programs the
// device knows (blur taps, streaks, the rule fade); their triangles are
// drawn whole rows at a time.
// Reference: the per-pixel program path.
// Turned off by: Programs.StreakRowsGiveThePerPixelPathsBytes,
// BitmapFadeTest.ProgramRowsGiveThePerPixelPathsBytes.
void SetD3DProgramRowPath(bool on);
bool D3DProgramRowPath();
// Triangles planned for the row path.
int D3DProgramRowPlanCount();
// Counts planned triangles (the streak rows, planned by the rasteriser).
void CountProgramRowPlan(int n = 1);
// Texture rows made for keeping within a batch.
int D3DKeptProgramRowCount();

// ---- Mask rows -------------------------------------------------------------------
// Skips: the stage rows for mask draws (a picture read 1:1 and blended by
// the alpha of a mask, often stretched); the mask's alpha along the row,
// then one walk puts it on the picture's colour and blends.
// Reference: the stage rows (and, through them, the per-pixel stages).
// Turned off by: BitmapFadeTest.MaskRowsGiveTheStageRowsBytes.
void SetD3DMaskRowPath(bool on);
bool D3DMaskRowPath();
// Triangles planned for mask rows, and those of them with the row form.
int D3DMaskRowPlanCount();
int D3DMaskRowDoubleCount();

// ---- Blur rows onto the target ---------------------------------------------------
// Skips: the program's row and the blend for blur-taps rows whose blend is
// (ONE, ZERO) or (ONE, ONE); the taps are summed straight onto the target.
// Reference: the program's row, then the blend.
// Turned off by: GaussianBlurTest.TargetRowsGiveTheProgramRowsBytes.
void SetD3DBlurTargetRows(bool on);
bool D3DBlurTargetRows();
// Rows drawn straight onto the target, each quad's row of a pass drawn
// together counted too (counted by each thread sixteen at a time).
int D3DBlurTargetRowCount();

// ---- Blur passes together --------------------------------------------------------
// Skips: drawing a pass's quads one after the other; a row of the target
// takes all of them at once, each rounded on its own, summed and saturated
// once.
// Reference: the quads drawn in turn.
// Turned off by: GaussianBlurTest.PassQuadsDrawEachRowTogether.
void SetD3DBlurPassRows(bool on);
bool D3DBlurPassRows();
// Rows drawn with all of a pass's quads at once.
int D3DBlurPassRowCount();

// ---- Frame reuse -----------------------------------------------------------------
// Skips: the rows of a recorded run that the last run into the same
// untouched target drew alike; only the rows the changed draws reach are
// drawn again.
// Reference: every recorded run drawn in full.
// Turned off by: the FrameReuse, StandingRects, MovedPictures, UnderLayers
// and ClearRects tests, SpanRows.KeptPositionsFollowTheCoordinates.
void SetD3DFrameReuse(bool on);
bool D3DFrameReuse();
// Target rows drawn by runs of kept draws.
std::uint64_t D3DKeptRowsDrawnCount();
void CountKeptRowsDrawn(int rows);
// Pixels within the rows drawn again that kept their contents, as an
// unchanged opaque draw and the unchanged draws above it cover them.
std::uint64_t D3DKeptPixelsStoodCount();
void CountKeptPixelsStood(std::uint64_t pixels);

// ---- Moved-picture damage --------------------------------------------------------
// Skips: the whole boxes of changed draws that are pictures only moved or
// turned; the 8 x 8 tiles they leave as they were keep their pixels.
// Reference: the boxes of every changed draw drawn again.
// Turned off by: MovedPictures.AWrappedPictureReadsAcrossItsEdges.
void SetD3DMovedPictureDamage(bool on);
bool D3DMovedPictureDamage();
// Pixels drawn again as runs of columns.
std::uint64_t D3DKeptSpanPixelsDrawnCount();
void CountKeptSpanPixelsDrawn(std::uint64_t pixels);

// ---- Under layers ----------------------------------------------------------------
// Skips: drawing again the first draws of a repeated run under the changed
// ones; their picture is kept apart and copied in.
// Reference: every draw of the run drawn again over the pixels redrawn.
// Turned off by: FrameReuse.AMovingSprayIsSetUpOnceAFrame,
// MovedPictures.AWrappedPictureReadsAcrossItsEdges.
void SetD3DUnderLayer(bool on);
bool D3DUnderLayer();
// Target pixels copied from under layers.
std::uint64_t D3DUnderLayerPixelsCopiedCount();

// ---- Counts of paths without a switch --------------------------------------------
// Pixels shaded from kept sampled texels.
std::uint64_t D3DSampledTexelsReusedCount();

// ---- All of them -----------------------------------------------------------------
// Every switch above, for tests that turn them all on or all off (the whole
// demo with all of them off: FastPathsDemoRun.EveryFastPathOffGivesTheSameFrames).
struct D3DFastPaths {
  bool deferred_drawing = true;
  bool hidden_span_skipping = true;
  bool copy_rect_rows = true;
  bool lent_back_buffer = true;
  bool diffuse_row_path = true;
  bool stage_row_path = true;
  bool program_row_path = true;
  bool mask_row_path = true;
  bool blur_target_rows = true;
  bool blur_pass_rows = true;
  bool frame_reuse = true;
  bool moved_picture_damage = true;
  bool under_layer = true;

  static D3DFastPaths All(bool on);
  bool operator==(const D3DFastPaths&) const = default;
};
D3DFastPaths D3DCurrentFastPaths();
void SetD3DFastPaths(const D3DFastPaths& paths);

// Sets the paths for its lifetime, then puts back those it found.
class D3DFastPathsScope {
 public:
  explicit D3DFastPathsScope(const D3DFastPaths& paths) : saved_(D3DCurrentFastPaths()) { SetD3DFastPaths(paths); }
  ~D3DFastPathsScope() { SetD3DFastPaths(saved_); }
  D3DFastPathsScope(const D3DFastPathsScope&) = delete;
  D3DFastPathsScope& operator=(const D3DFastPathsScope&) = delete;

 private:
  D3DFastPaths saved_;
};

}  // namespace platform
