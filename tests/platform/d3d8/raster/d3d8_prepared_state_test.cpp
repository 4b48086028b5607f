// Whether two draws of a batch share one prepared state: every field of the
// state counts, wherever it lies, and nothing else does (a pixel program's
// constants and tap bounds only while a program runs).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "platform/d3d8/raster/d3d8_rasterizer_internal.h"

namespace {

using platform::RasterState;
using platform::raster::SameState;

RasterState BaseState() {
  RasterState s;
  s.target.width = 64;
  s.target.height = 32;
  s.target.pitch = 256;
  s.clip = RECT{0, 0, 64, 32};
  s.blend = true;
  s.src_blend = D3DBLEND_SRCALPHA;
  s.dst_blend = D3DBLEND_INVSRCALPHA;
  s.stages[0].color_op = D3DTOP_MODULATE;
  s.stages[0].has_texture = true;
  s.stages[0].sampler.width = 16;
  s.stages[0].sampler.height = 16;
  return s;
}

TEST(PreparedState, EveryFieldCountsWhereverItLies) {
  static BYTE pixels[4];
  const struct {
    const char* field;
    std::function<void(RasterState&)> change;
    bool program = false;  // both states run a pixel program
  } cases[] = {
      {"target pitch", [](RasterState& s) { s.target.pitch += 4; }},
      {"clip", [](RasterState& s) { s.clip.bottom -= 1; }},
      {"blend", [](RasterState& s) { s.blend = false; }},
      {"texture factor", [](RasterState& s) { s.texture_factor = 0x80FFFFFFu; }},
      {"first stage's operation", [](RasterState& s) { s.stages[0].alpha_op = D3DTOP_SELECTARG2; }},
      {"second stage's operation", [](RasterState& s) { s.stages[1].color_op = D3DTOP_ADD; }},
      {"last stage's texture", [](RasterState& s) { s.stages[7].sampler.bits = pixels; }},
      {"program", [](RasterState& s) { s.program = platform::RasterPixelProgram::kBlurTaps; }},
      {"last constant", [](RasterState& s) { s.ps_const[7][3] = 0.5f; }, true},
      {"last tap bound", [](RasterState& s) { s.tap_max[1] = 1.0f; }, true},
  };
  for (const auto& c : cases) {
    RasterState base = BaseState();
    if (c.program) base.program = platform::RasterPixelProgram::kBlurTaps;
    RasterState other;
    std::memcpy(&other, &base, sizeof(RasterState));
    c.change(other);
    EXPECT_FALSE(SameState(base, other)) << c.field;
    EXPECT_FALSE(SameState(other, base)) << c.field;
    if (!c.program) continue;
    // Without a program nothing reads them.
    base.program = other.program = platform::RasterPixelProgram::kNone;
    EXPECT_TRUE(SameState(base, other)) << c.field;
    EXPECT_TRUE(SameState(other, base)) << c.field;
  }
}

TEST(PreparedState, TheSameFieldsAreTheSameStateWhateverThePaddingHolds) {
  const RasterState base = BaseState();
  RasterState copy;
  std::memcpy(&copy, &base, sizeof(RasterState));
  EXPECT_TRUE(SameState(base, copy));
  // The bytes between the blend switch and the blend factors belong to no
  // field.
  static_assert(offsetof(RasterState, blend) + sizeof(bool) < offsetof(RasterState, src_blend));
  reinterpret_cast<unsigned char*>(&copy)[offsetof(RasterState, blend) + sizeof(bool)] ^= 0xFF;
  EXPECT_TRUE(SameState(base, copy));
  EXPECT_TRUE(SameState(copy, base));
}

}  // namespace
