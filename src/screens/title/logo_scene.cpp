/*
 * Plays the two opening logos as a chain of states. Update steps the counters of the current state
 * and moves on when they end, and Draw reads the same state and counters to choose pictures and
 * alphas. m_Alpha serves several states, so a state that needs a new ramp must have it set as it
 * is entered. OnAdd sets the start values, and the last step asks for the title scene.
 */
#include "screens/title/logo_scene.h"

#include <algorithm>

#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "screens/app.h"
#include "screens/scene_factory.h"
#include "screens/screen_files.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr int kSlideFadeFrom = 40;

D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

}  // namespace

void CLogoScene::OnAdd() {
  std::vector<std::string> missing;
  // A picture that fails to load is noted and the rest still load, so one report names them all.
  auto load = [&missing](CTextureMulti& texture, const char* file) {
    if (!texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) missing.emplace_back(file);
  };
  load(m_Background, "obj\\a002_000.bmp");
  load(m_Overlay, "obj\\a002_001.bmp");
  load(m_Piece, "obj\\b000_001.bmp");
  load(m_Halves, "obj\\b000_000.bmp");
  m_HalvesGrid.Set(&m_Halves, 2, 1);
  load(m_Second1, "obj\\c000_000.bmp");
  load(m_Second2, "obj\\c000_001.bmp");
  load(m_Mark, screen::kBandFile);
  screen::ReportUndrawableScreen("the logo", missing);
  // Draw adds this offset to the upper half and takes it from the lower: at 35 they stand at 304
  // and 360, and at 0 they have parted to 269 and 395.
  m_Slide.Set(35, 0, -50);
  m_Alpha.Set(0, 255, 40);
  m_State = kStart;
  m_Timer.Set(0, 0, 0);
  m_bFadingOut = false;
}

bool CLogoScene::_KeyTriggered() {
  return m_owner->m_VirtualKey.IsTrigger(kKeyDecide) || m_owner->m_VirtualKey.IsTrigger(kKeyCancel);
}

void CLogoScene::Update() {
  if (m_owner == nullptr || m_owner->IsSceneChanging()) return;
  // Stepped before the switch, so a fade set in kSecondWait takes its first step on the next
  // frame.
  if (m_bFadingOut) m_Fade.Next();
  switch (m_State) {
    case kStart:
      // The fade-in takes 30 steps and the timer 60, so the halves stand fully shown for the
      // second half of this state.
      m_Timer.Set(0, 0, 60);
      m_Alpha.Set(0, 255, 30);
      m_State = kHalvesIn;
      break;
    case kHalvesIn:
      m_Timer.Next();
      m_Alpha.Next();
      if (m_Timer.IsEnd()) {
        m_Alpha.Set(0, 255, 35);
        m_State = kSlide;
      }
      break;
    case kSlide:
      m_Slide.Next();
      // The joining picture stays at alpha 0 until position 40 of the slide's 50, then needs 35
      // steps, so it is still appearing when the halves stop.
      if (m_Slide.GetPosition() >= kSlideFadeFrom) m_Alpha.Next();
      if (m_Alpha.IsEnd() && m_Slide.IsEnd()) {
        m_Timer.Set(0, 0, 300);
        m_State = kFirstWait;
      }
      break;
    case kFirstWait: {
      m_Timer.Next();
      const bool key = _KeyTriggered();
      if (m_Timer.IsEnd() || key) {
        m_Alpha.Set(255, 0, 60);
        m_State = kCrossFade;
      }
      break;
    }
    case kCrossFade:
      m_Alpha.Next();
      if (m_Alpha.IsEnd()) {
        m_Timer.Set(0, 0, 600);
        m_State = kSecondWait;
      }
      break;
    case kSecondWait: {
      m_Timer.Next();
      const bool key = _KeyTriggered();
      if (m_Timer.IsEnd() || key) {
        m_Fade.Set(0, 255, 60);
        m_bFadingOut = true;
        m_State = kFadeOut;
      }
      break;
    }
    case kFadeOut:
      if (m_bFadingOut && m_Fade.IsEnd()) {
        // kDone follows in the same frame, so the jump is requested once.
        m_owner->RequestJumpScene(SceneKind::kTitle, 0, 0);
        m_State = kDone;
      }
      break;
    default:
      break;
  }
}

void CLogoScene::Draw() {
  if (m_owner == nullptr) return;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = m_owner->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  m_owner->m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  const float s = screen::DesignScale(m_owner);
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  const int a = m_Alpha.GetValue();
  const int c = m_Slide.GetValue();
  auto picture = [&](CTextureMulti& texture, float x, float y, int alpha) {
    texture.DrawTransform(scale, x, y, White(alpha));
  };
  // Cell (0, 0) is the logo's upper half, cell (1, 0) its lower half.
  auto halves = [&](int offset, int alpha) {
    // This call takes its place in screen pixels, hence the factor s; the picture lambda gives
    // design units and lets the matrix scale them.
    m_HalvesGrid.DrawCellMatrix(scale, 518.0f * s, static_cast<float>(269 + offset) * s, White(alpha), 0, 0);
    m_HalvesGrid.DrawCellMatrix(scale, 518.0f * s, static_cast<float>(395 - offset) * s, White(alpha), 1, 0);
  };
  picture(m_Background, 0.0f, 0.0f, 255);
  picture(m_Overlay, 0.0f, 0.0f, 255);
  switch (m_State) {
    case kStart:
    case kHalvesIn:
      halves(c, a);
      break;
    case kSlide:
    case kFirstWait:
      picture(m_Piece, 497.0f, 333.0f, a);
      halves(c, 255);
      break;
    case kCrossFade:
    case kSecondWait:
      picture(m_Piece, 497.0f, 333.0f, a);
      halves(0, a);
      // The alphas add up to 255: at a = 100 the first logo has 100 and the second 155.
      picture(m_Second1, 115.0f, 38.0f, 255 - a);
      picture(m_Second2, 185.0f, 199.0f, 255 - a);
      break;
    // kFadeOut and kDone: the black rectangle below covers this, and it stays at full alpha until
    // the next scene takes over.
    default:
      picture(m_Second1, 115.0f, 38.0f, 255);
      picture(m_Second2, 185.0f, 199.0f, 255);
      break;
  }
  if (m_bFadingOut) {
    const SIZE size = screen::ScreenSize(m_owner);
    VeskGameSDK4th::Base::Graphics::DrawFillRect(device, static_cast<D3DCOLOR>(std::clamp(m_Fade.GetValue(), 0, 255))
                                                             << 24,
                                                 0.0f, 0.0f, static_cast<float>(size.cx),
                                                 static_cast<float>(size.cy));
  }
  // The band stays while the rest fades out.
  if (m_owner->m_ConfigData.m_Config[kConfigAspect43] == 1) picture(m_Mark, 0.0f, static_cast<float>(screen::kDesignHeight), 255);
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

std::vector<std::string> CLogoScene::FixedFiles() {
  return {"obj\\a002_000.bmp", "obj\\a002_001.bmp", "obj\\b000_001.bmp", "obj\\b000_000.bmp",
          "obj\\c000_000.bmp", "obj\\c000_001.bmp", screen::kBandFile};
}
