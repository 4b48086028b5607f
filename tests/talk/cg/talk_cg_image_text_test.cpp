// The text layer: a rendered line of text shown as a picture layer.
#include "talk/cg/talk_cg_image_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "graphics/texture_text_pool.h"
#include "talk_cg_test_support.h"

namespace cg_test {
namespace {

using VeskGameSDK4th::Base::Graphics::CTextureTextPool;
using VeskGameSDK4th::GameLibrary::CTalkCgImageText;

// Shows rendered lines of text as layers and compares whole frames. Text() renders a line and ends
// the fade-in; Screen() turns the back buffer's pixels into one string, so two equal strings mean
// the same picture at the same place, and LitCount() tells an empty frame from a drawn one.
// Several tests take a frame as a reference, then release, restore or reload the text and draw
// again.
class CgTextTest : public CgDeviceTest {
 protected:
  std::unique_ptr<CTalkCgImageText> Text(const std::string& text) {
    auto layer = std::make_unique<CTalkCgImageText>();
    layer->SetConfig(&config_);
    layer->SetManager(&Manager());
    EXPECT_TRUE(layer->SetText(text, 0xFFFFFFFFu, 0xFF0000FFu, 1, 0, 0, 24));
    layer->FinishFadeIn();
    return layer;
  }
  // The lit pixels of the back buffer, as one string.
  std::string Screen() {
    std::string s;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) s += std::to_string(BackPixel(x, y)) + ",";
    return s;
  }
  int LitCount() {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += BackPixel(x, y) != 0;
    return n;
  }
};

TEST_F(CgTextTest, TwoLayersOfOneTextHaveTheirOwnPictures) {
  // Taken before the layers are made: an unchanged count afterwards shows that neither layer put
  // its text into the shared pool.
  const int pooled = CTextureTextPool::GetInstance()->GetEntryCount();
  auto a = Text("Abc");
  auto b = Text("Abc");
  EXPECT_EQ(a->GetKind(), 14);
  ASSERT_TRUE(a->IsCreated());
  EXPECT_NE(a->GetImage().GetTexture(), b->GetImage().GetTexture());
  EXPECT_EQ(CTextureTextPool::GetInstance()->GetEntryCount(), pooled);
  EXPECT_GT(a->GetSize().cx, 0);
  EXPECT_EQ(a->GetSize().cx, b->GetSize().cx);
  InScene([&] { a->Draw(); });
  const std::string shown = Screen();
  EXPECT_GT(LitCount(), 0);

  // Releasing one leaves the other whole.
  a->Release();
  EXPECT_FALSE(a->IsCreated());
  InScene([&] { a->Draw(); });
  EXPECT_EQ(LitCount(), 0);
  InScene([&] { b->Draw(); });
  EXPECT_EQ(Screen(), shown);
}

TEST_F(CgTextTest, ARestoreAfterADeviceLossRendersTheTextAgain) {
  auto layer = Text("Abc");
  layer->SetPosition(10, 20);
  InScene([&] { layer->Draw(); });
  const std::string before = Screen();
  ASSERT_GT(LitCount(), 0);

  // The loss comes after the reference frame, and the reset has to be allowed before
  // RestoreDevice() can succeed.
  platform::D3DSimulateDeviceLoss();
  platform::D3DAllowDeviceReset();
  ASSERT_TRUE(frame_->RestoreDevice());
  // The picture comes back empty; the layer's restore fills it.
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitCount(), 0);
  layer->Restore();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(Screen(), before);
}

TEST_F(CgTextTest, AFailedRenderLeavesNoPicture) {
  auto layer = Text("Abc");
  vesk_test::TraceCapture trace;
  EXPECT_FALSE(layer->SetText("", 0xFFFFFFFFu, 0, 1, 0, 0, 24));
  EXPECT_FALSE(layer->IsCreated());
  EXPECT_EQ(layer->GetSize().cx, 0);
  // With the last text refused, a restore has nothing to render and must not bring "Abc" back.
  layer->Restore();
  InScene([&] { layer->Draw(); });
  EXPECT_EQ(LitCount(), 0);
  // The manager's load of such a text fails and leaves nothing.
  EXPECT_FALSE(Manager().LoadText(3, true, "", 0xFFFFFFFFu, 0, 1, 0, 0, 24));
  EXPECT_EQ(Manager().GetLayer(3), nullptr);
}

// One script line must not take gigabytes: sizes beyond what a screen
// shows are refused, with a trace, before anything is drawn.
TEST_F(CgTextTest, SizesBeyondTheScreenAreRefusedAndTraced) {
  struct Case {
    const char* text;
    int width, height;
    bool loads;
  };
  // The sign of the height does not matter for the limit: 960 and -960 load, 3000 and -3000 do
  // not. INT_MIN has no positive counterpart in int, so negating it would overflow. The last row
  // is refused for the width its many letters add up to, as its height of 200 is within what
  // loads.
  const Case cases[] = {
      {"A", 0, 960, true},          {"A", 0, -960, true},         {"A", 0, 3000, false},
      {"A", 0, -3000, false},       {"A", 0, INT_MIN, false},     {"A", 5000, 24, false},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 0, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.text);
    vesk_test::TraceCapture trace;
    EXPECT_EQ(Manager().LoadText(4, true, c.text, 0xFFFFFFFFu, 0, 1, 0, c.width, c.height), c.loads);
    EXPECT_EQ(trace.Contains("CTalkCgImageText::SetText()"), !c.loads);
  }
}

TEST_F(CgTextTest, MotionScriptsMoveTheTextAndEnd) {
  auto layer = Text("Abc");
  layer->LoadMotion("pos_x 100 0 2\nbright 0 0 2");
  layer->PlayMotion(false);
  // Four updates finish both script lines, each 2 long; the brightness of 0 arrives as alpha 0 of
  // the inner picture.
  for (int i = 0; i < 4; ++i) layer->Update();
  EXPECT_FALSE(layer->IsPlayMotion());
  EXPECT_EQ(layer->GetPosition().x, 100);
  EXPECT_EQ(layer->GetImage().GetAlpha(), 0);
}

TEST_F(CgTextTest, ASavedSceneBringsTheTextBackFromItsRecord) {
  CTalkCgImageManager& m = Manager();
  ASSERT_TRUE(m.LoadText(5, true, "Abc", 0xFFFFFFFFu, 0xFF0000FFu, 1, 2, 0, 24));
  m.FinishFadeIn(5);
  m.SetPosition(5, 30, 10);
  const auto& record = m.GetData().m_GraphicsData.back();
  EXPECT_EQ(record.m_Type, CTalkCgImageManager::kTypeText);
  EXPECT_EQ(record.m_FileName, "Abc");
  EXPECT_EQ(record.m_Param7, 0xFF0000FFu);
  EXPECT_EQ(record.m_Param9, 2);
  EXPECT_EQ(record.m_Param6, 24);
  InScene([&] { m.GetLayer(5)->Draw(); });
  const std::string shown = Screen();
  ASSERT_GT(LitCount(), 0);

  TalkCgImageManagerData saved;
  m.GetSaveData(&saved);
  // The second manager shares the configuration and texture pool but knows the text from the saved
  // data alone, so an equal frame proves that text, colours, size and position all came through
  // the save.
  CTalkCgImageManager other(&config_, &pool_);
  other.RestoreSaveData(saved);
  auto* text = dynamic_cast<CTalkCgImageText*>(other.GetLayer(5));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "Abc");
  InScene([&] { text->Draw(); });
  EXPECT_EQ(Screen(), shown);
}

}  // namespace
}  // namespace cg_test
