// Motion blur: the blends per strength, the capture-only first frame, a
// device reset, a failed creation, and the container's start and finish.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/texture_draw.h"
#include "support/trace_capture.h"
#include "support/transition_driver.h"
#include "transitions/motion_blur3d.h"

namespace transition_test {
namespace {

// Drives CMotionBlur3D through start, draw, strength change, finish and device loss, and checks it
// by the calls the device recorded, by back buffer pixels or by texture pool counts. Tests make
// the device first, since Start reads its caps and Step draws on it. Start brings a blur up or
// leaves it off, and Step then runs one frame and reports its blends. After a start or a device
// reset the first Step only captures, so blends are expected from the second one on.
class MotionBlurTest : public TransitionTest {
 protected:
  // The container's start: clear, then with enough texture memory create,
  // set the strength and mark that no previous frame is held.
  static bool Start(CMotionBlur3D* blur, int strength) {
    // Clearing first means both early returns leave the blur off. They still return true, so
    // callers learn the outcome from IsCreated().
    blur->Clear();
    CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
    if (caps == nullptr || caps->GetTextureMemory() <= 0x2800000u) return true;
    if (!blur->_Create()) return true;
    blur->SetStrength(strength);
    blur->SetNoPreviousFrame(true);
    blur->SetRestorePending(false);
    return true;
  }
  // The alphas of the blends one blur step draws; whether it copied the
  // target afterwards.
  std::vector<int> Step(CMotionBlur3D* blur, bool* copied = nullptr) {
    platform::D3DStartRecording();
    // Drops the calls of earlier steps, so the alphas and the copy flag describe this frame alone.
    platform::D3DClearRecording();
    Device()->BeginScene();
    EXPECT_TRUE(blur->Draw());
    Device()->EndScene();
    platform::D3DStopRecording();
    std::vector<int> alphas;
    bool copy = false;
    for (const auto& call : platform::D3DRecordedCalls()) {
      if (call.call == "DrawPrimitiveUP") {
        DWORD color;
        // The first vertex's diffuse colour stands for the whole blend; its top byte is the alpha.
        std::memcpy(&color, call.vertices.data() + offsetof(TexturedVertex, diffuse), 4);
        alphas.push_back(static_cast<int>(color >> 24));
      }
      if (call.call == "CopyRects") copy = true;
    }
    if (copied) *copied = copy;
    return alphas;
  }
  // A failed ASSERT here leaves only this helper, not the calling test, so the tests check the
  // blur's state again afterwards.
  void LoseAndRestore() {
    platform::D3DSimulateDeviceLoss();
    platform::D3DAllowDeviceReset();
    ASSERT_TRUE(frame_->RestoreDevice());
  }
};

TEST_F(MotionBlurTest, FirstFrameCapturesThenTheStrengthChoosesTheBlends) {
  MakeDevice();
  const struct {
    // Up to 127 the strength is the alpha of a single blend. From 128 on, three blends are drawn
    // at half the strength, rounded down: 255 gives 127 three times.
    int strength;
    std::vector<int> alphas;
  } cases[] = {{100, {100}}, {127, {127}}, {128, {64, 64, 64}}, {200, {100, 100, 100}}, {255, {127, 127, 127}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    CMotionBlur3D blur;
    Start(&blur, c.strength);
    ASSERT_TRUE(blur.IsCreated());
    bool copied = false;
    EXPECT_TRUE(Step(&blur, &copied).empty());
    EXPECT_TRUE(copied);
    EXPECT_EQ(Step(&blur, &copied), c.alphas);
    EXPECT_TRUE(copied);
    EXPECT_EQ(Step(&blur), c.alphas);
  }
}

// The previous frame shows through at alpha 100 over the next one.
TEST_F(MotionBlurTest, PreviousFrameTrailsOverTheNextOne) {
  MakeDevice();
  CTransiter3D idle;
  TransitionDriver driver(Device(), &idle);
  const Frame a = driver.OldPicture();
  const Frame b = driver.NewPicture();
  CMotionBlur3D blur;
  Start(&blur, 100);
  auto frameOf = [&](CTextureMulti& picture) {
    Device()->BeginScene();
    Device()->ClearTarget(0xFF000000u);
    picture.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
    // Drawn after the picture and inside the same scene, so the blur works on the finished frame.
    blur.Draw();
    Device()->EndScene();
    return driver.ReadBackBuffer();
  };
  // With no previous frame held, the blur must leave the first picture untouched.
  EXPECT_EQ(frameOf(driver.OldList()), a);
  const Frame blended = frameOf(driver.NewList());
  for (std::size_t i = 0; i < b.size(); i += 13)
    for (int shift = 0; shift < 24; shift += 8) {
      const int pa = (a[i] >> shift) & 255, pb = (b[i] >> shift) & 255, got = (blended[i] >> shift) & 255;
      // Plain alpha mixing: an old channel of 200 over a new one of 50 gives 50 + 150 * 100 / 255
      // = 108. Two levels are allowed for rounding.
      EXPECT_LE(std::abs(got - (pb + (pa - pb) * 100 / 255)), 2) << i;
    }
}

TEST_F(MotionBlurTest, AfterAResetOneCaptureOnlyFrameAtTheOldStrength) {
  MakeDevice();
  CMotionBlur3D blur;
  Start(&blur, 200);
  Step(&blur);
  ASSERT_EQ(Step(&blur).size(), 3u);
  CD3DTexture* before = blur.GetTexture();
  EXPECT_EQ(Device()->GetTexturePool().GetRefCount(before), 1);
  LoseAndRestore();
  ASSERT_TRUE(blur.IsCreated());
  EXPECT_EQ(blur.GetStrength(), 200);
  EXPECT_TRUE(blur.IsNoPreviousFrame());
  EXPECT_FALSE(blur.IsRestorePending());
  EXPECT_EQ(Device()->GetTexturePool().GetRefCount(blur.GetTexture()), 1);
  // The new texture holds no earlier picture, so blending has to wait one frame.
  EXPECT_TRUE(Step(&blur).empty());
  EXPECT_EQ(Step(&blur), (std::vector<int>{100, 100, 100}));
  // An off blur stays off.
  blur.Clear();
  LoseAndRestore();
  EXPECT_FALSE(blur.IsCreated());
}

TEST_F(MotionBlurTest, FailedCreationTracesAndLeavesTheBlurOff) {
  MakeDevice();
  Device()->GetTexturePool().SetCapacity(0);
  CMotionBlur3D blur;
  vesk_test::TraceCapture trace;
  Start(&blur, 200);
  const std::vector<std::string> expected = {"CD3DTexturePool::CreateTexture() プールサイズオーバー",
                                             "CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗"};
  EXPECT_EQ(trace.Lines(), expected);
  EXPECT_FALSE(blur.IsCreated());
  // Starts as true so that the false below can only come from Step.
  bool copied = true;
  EXPECT_TRUE(Step(&blur, &copied).empty());
  EXPECT_FALSE(copied);
}

TEST_F(MotionBlurTest, LittleTextureMemoryKeepsTheStartedBlurOff) {
  platform::D3DCapsProfile profile = platform::DefaultCapsProfile();
  // Exactly the 0x2800000 limit that Start compares with; the limit itself still counts as too
  // little.
  profile.texture_memory = 41943040u;
  MakeDevice(profile);
  CMotionBlur3D blur;
  Start(&blur, 200);
  EXPECT_FALSE(blur.IsCreated());
}

// The container's finish: the counter runs from the strength to 0 over the
// frames, one step per update, and the blur is cleared at its end.
TEST_F(MotionBlurTest, FinishOverTenFramesLowersTheStrengthLinearly) {
  MakeDevice();
  CMotionBlur3D blur;
  Start(&blur, 200);
  // Kept so the pool can be asked about this texture after the blur is cleared.
  CD3DTexture* texture = blur.GetTexture();
  blur.GetCounter().Set(blur.GetStrength(), 0, 10);
  blur.SetFinishing(true);
  std::vector<int> strengths;
  while (blur.IsFinishing()) {
    // Next() runs before the value is read, so 200 itself is never listed: steps of 20 give 180
    // first and 0 on the tenth.
    blur.GetCounter().Next();
    blur.SetStrength(blur.GetCounter().GetValue());
    strengths.push_back(blur.GetStrength());
    // The loop runs until IsFinishing() turns false, so it relies on Clear() ending the finishing
    // state.
    if (blur.GetCounter().IsEnd()) blur.Clear();
  }
  EXPECT_EQ(strengths, (std::vector<int>{180, 160, 140, 120, 100, 80, 60, 40, 20, 0}));
  EXPECT_FALSE(blur.IsCreated());
  EXPECT_EQ(Device()->GetTexturePool().GetRefCount(texture), 0);
}

TEST_F(MotionBlurTest, TheBlurTakesPartInDeviceLossWhileItLives) {
  MakeDevice();
  auto* manager = CRestore3DResourceManager::GetInstance();
  IRestore3DResource* resource = nullptr;
  {
    CMotionBlur3D blur;
    resource = &blur;
    // Counted before Start, so construction alone registers the blur.
    EXPECT_EQ(manager->CountEntries(resource), 1);
    Start(&blur, 100);
    // The device going away takes the texture and turns the blur off.
    frame_.reset();
    EXPECT_FALSE(blur.IsCreated());
    EXPECT_EQ(blur.GetStrength(), 0);
  }
  EXPECT_EQ(manager->CountEntries(resource), 0);
}

}  // namespace
}  // namespace transition_test
