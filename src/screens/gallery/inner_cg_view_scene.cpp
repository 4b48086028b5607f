/*
 * Runs the full-size viewer: it turns clicks, wheel, timer and panel buttons into steps through
 * the CG table and draws the resulting picture with its panel. The current place is split between
 * the application, which holds category and item so the gallery can read them, and m_Picture here.
 * Input handlers pass a walk to _Step, which stores the new place, and then call _LoadPicture to
 * bring the image into line with it. When a walk finds nothing, _Return sets m_bLeaving, and from
 * then on steps, loads and input stop.
 */
#include "screens/gallery/inner_cg_view_scene.h"

#include <algorithm>

#include "base/debug_trace.h"
#include "gamebase/scene_task_control.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/system/screen_common.h"
#include "talk/config_slots.h"

using enum VeskGameSDK4th::Base::GameKey;
using VeskGameSDK4th::GameBase::kPointerFarAway;
using VeskGameSDK4th::GameBase::CButton;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
// Positions are in design units, before scaling; the y values also get PanelBase added. Button f
// stands at x = 279 + 106 * f, so the last one is at 809.
constexpr int kButtonX = 279;
constexpr int kButtonPitch = 106;
constexpr int kButtonY = 643;
constexpr int kExplanationX = 143;
constexpr int kExplanationPitch = 107;
constexpr int kExplanationY = 499;
constexpr int kPanelY = 569;
// Clicks above this advance while the panel shows; with it hidden (or on a
// 4:3 screen, where it sits under the picture) the whole picture does.
constexpr int kClickLimitPanel = 608;
constexpr int kClickLimit = 720;
constexpr int kReturnMarkOffset = 100;

void LoadImage(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file) {
  if (!file.empty()) texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

}  // namespace

float CInnerCgViewScene::PanShift(int pictureWidth, int panX, float s) {
  if (pictureWidth <= screen::kDesignWidth || s <= 0.0f) return 0.0f;
  const float range = static_cast<float>(screen::kDesignWidth) * s;
  const float x = std::clamp(static_cast<float>(panX), 0.0f, range);
  // The pointer's share of the screen width, applied to the extra picture width and scaled to
  // pixels. A 1600-unit picture at s = 0.5 with the pointer at 320 gives 320 / 640 * 0.5 * 320 =
  // 80 pixels.
  return x / range * s * static_cast<float>(pictureWidth - screen::kDesignWidth);
}

bool CInnerCgViewScene::_Aspect43() const {
  return m_owner != nullptr && m_owner->m_ConfigData.m_Config[kConfigAspect43] == 1;
}

void CInnerCgViewScene::OnAdd() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);
  const bool aspect43 = _Aspect43();
  const int base = PanelBase(aspect43);
  LoadImage(m_PanelImage, kPanelFile);
  // Any non-zero aspect setting shows the band, while the lower panel layout needs exactly 1.
  m_bBand = app.m_ConfigData.m_Config[kConfigAspect43] != 0;
  if (m_bBand) LoadImage(m_BandImage, screen::kBandFile);
  LoadImage(m_ButtonImage, kButtonFile);
  LoadImage(m_ExplanationImage, kExplanationFile);
  const SIZE sheet = m_ExplanationImage.GetSize();
  // The sheet holds the six explanations side by side, so its size can be read only after the
  // image has loaded.
  const int column = sheet.cx / kButtons;
  m_ButtonManager.Clear();
  for (int f = 0; f < kButtons; ++f) {
    CButton& button = m_Buttons[f];
    screen::MakeButton(button, &m_ButtonImage, kButtons, f, f == kAuto, f != kAuto && f != kHide);
    button.SetPosition(screen::Scaled(kButtonX + kButtonPitch * f, s), screen::Scaled(base + kButtonY, s));
    screen::SetScaledHitRect(button, s);
    auto& explanation = m_Explanations[f];
    explanation.SetTexture(&m_ExplanationImage);
    explanation.SetSourceRect(column * f, 0, column * (f + 1), sheet.cy);
    explanation.SetAlpha(255);
    explanation.SetMotionTime(kHideFrames);
    explanation.SetPosition(screen::Scaled(kExplanationX + kExplanationPitch * f, s),
                            screen::Scaled(base + kExplanationY, s));
    m_ButtonManager.Add(&button, &explanation);
  }
  // Update advances the hiding only off 4:3. Hiding there would never finish, and the panel's
  // buttons would stay without input.
  if (aspect43) m_Buttons[kHide].SetDisable();
  m_ButtonManager.SetOwner(&app);
  m_ButtonManager.m_Mode = CButtonManager::kModeActive;
  LoadImage(m_NumberImage, kNumberFile);
  m_Numbers.Set(&m_NumberImage, 10, 1);
  LoadImage(m_CountImage, kCountFile);
  m_Counts.Set(&m_CountImage, 10, 1);
  m_SlideCounter.Set(0, 0, 0);
  m_AlphaCounter.Set(255, 255, 0);
  // Must come before the load, as it may move on to another picture, or start leaving when nothing
  // has been seen.
  _SelectItem(app.m_CgViewIndex, app.m_CgViewCategory);
  if (!m_bLeaving) _LoadPicture();
  m_PanX = m_PanY = 0;
}

void CInnerCgViewScene::_Return() {
  // The guard lets the return be requested once, so the offset is subtracted from the gallery's
  // return mark once as well.
  if (m_bLeaving || m_owner == nullptr) return;
  m_bLeaving = true;
  m_owner->RequestReturnScene();
  m_owner->m_ConfigData.m_Config[kConfigGalleryReturn] -= kReturnMarkOffset;
}

void CInnerCgViewScene::_Step(Walk walk) {
  CApp& app = *m_owner;
  // The walk works on a copy; application and m_Picture are written only on success, because a
  // failed walk leaves the place unspecified.
  cg_view::Place place{app.m_CgViewCategory, app.m_CgViewIndex, m_Picture};
  const bool found = walk(app.m_ConfigData, place);
  if (!found) {
    DebugTrace("CInnerCgViewScene: no seen picture in the gallery's table; back to the gallery");
    _Return();
    return;
  }
  app.m_CgViewCategory = place.category;
  app.m_CgViewIndex = place.item;
  m_Picture = place.picture;
}

void CInnerCgViewScene::_SelectItem(int index, int category) {
  m_owner->m_CgViewIndex = index;
  m_owner->m_CgViewCategory = category;
  m_Picture = 0;
  _Step(cg_view::SelectItem);
}

void CInnerCgViewScene::_LoadPicture() {
  if (m_bLeaving) return;
  CApp& app = *m_owner;
  const cg_view::Place place{app.m_CgViewCategory, app.m_CgViewIndex, m_Picture};
  const std::string name =
      cg_view::PictureName(app.m_ConfigData, place, app.m_ConfigData.m_Config[kConfigTitleReturn]);
  // With no name for the place, the picture already shown stays.
  if (name.empty()) return;
  m_PictureName = name;
  m_PictureImage.Release();
  m_PictureImage.CreateFromFile(name, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CInnerCgViewScene::_HidePanel() {
  if (m_PanelState == kHiding || m_PanelState == kHidden) return;
  m_PanelState = kHiding;
  // The counter runs to -20 and is negated when drawn, so the panel sinks 20 units while it fades
  // out.
  m_SlideCounter.Set(0, -20, -kHideFrames);
  m_AlphaCounter.Set(255, 0, kHideFrames);
}

void CInnerCgViewScene::Update() {
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  if (app.IsSceneChanging() || m_bLeaving) return;
  const float s = screen::DesignScale(&app);
  const bool aspect43 = _Aspect43();

  if (!aspect43 && m_PanelState == kHiding) {
    m_SlideCounter.Next();
    m_AlphaCounter.Next();
    if (m_SlideCounter.IsEnd() && m_AlphaCounter.IsEnd()) {
      m_Buttons[kHide].ResetCheck();
      m_PanelState = kHidden;
    }
  }

  POINT pointer{};
  app.m_Mouse.GetPos(&pointer);
  const bool decide = app.m_VirtualKey.IsTrigger(kKeyDecide);
  // The buttons lie below the limit while the panel is up, so one click does not both step and
  // press a button. While the panel is still hiding, the lower limit of 608 stays in force.
  const int limit =
      screen::Scaled(!aspect43 && m_PanelState != kHidden ? kClickLimitPanel : kClickLimit, s);
  auto stepped = [this](Walk walk) {
    _Step(walk);
    _LoadPicture();
    // Restarting the timer gives a picture reached by hand its full 300 frames before the
    // automatic step.
    m_AutoTimer = 0;
  };
  if (decide && pointer.y > 0 && pointer.y < limit) stepped(cg_view::NextSeen);
  const int wheel = app.m_Mouse.GetWheel();
  if (wheel >= 1)
    stepped(cg_view::NextSeen);
  else if (wheel < 0)
    stepped(cg_view::PrevSeen);
  if (m_bAuto && ++m_AutoTimer >= kAutoFrames) stepped(cg_view::NextSeen);
  // A step above may have found nothing and begun the return, so the buttons are not handled any
  // more.
  if (m_bLeaving) return;

  // Buttons of a hidden or fading panel get a far-away pointer and no click, but are still updated
  // below.
  if (m_PanelState == kShown)
    m_ButtonManager.SetInput(decide, pointer.x, pointer.y);
  else
    m_ButtonManager.SetInput(false, kPointerFarAway, kPointerFarAway);
  m_ButtonManager.Update();
  for (int f = 0; f < kButtons; ++f) {
    CButton& button = m_Buttons[f];
    if (button.IsMouseEnter()) app.PlaySystemSound3();
    if (button.IsCheckOnNow()) {
      app.PlaySystemSound1();
      switch (f) {
        case kPrevInItem:
          stepped(cg_view::PrevInItem);
          break;
        case kNextInItem:
          stepped(cg_view::NextInItem);
          break;
        case kNextItem:
          // The index may run past the category's last item. With 10 items, item 9 leads to 10,
          // which does not exist, and the walk goes on to the first seen picture after it.
          _SelectItem(app.m_CgViewIndex + 1, app.m_CgViewCategory);
          _LoadPicture();
          m_AutoTimer = 0;
          break;
        case kAuto:
          m_bAuto = true;
          m_AutoTimer = 0;
          break;
        case kHide:
          _HidePanel();
          break;
        case kBack:
          _Return();
          break;
        default:
          break;
      }
    } else if (f == kAuto && button.IsCheckOffNow()) {
      app.PlaySystemSound2();
      m_bAuto = false;
      m_AutoTimer = 0;
    }
    // Stops the loop as soon as a button has started the return, so later buttons cannot change
    // the place.
    if (m_bLeaving) return;
  }

  if (app.m_VirtualKey.IsTrigger(kKeyCancel)) {
    app.PlaySystemSound2();
    // The first cancel brings a hidden or fading panel back at full alpha and no offset; only a
    // cancel with the panel shown leaves. Hide's check is cleared here because an interrupted fade
    // has not reached the reset at its end.
    if (m_PanelState != kShown) {
      m_PanelState = kShown;
      m_SlideCounter.Set(0, 0, 0);
      m_AlphaCounter.Set(255, 255, 0);
      m_Buttons[kHide].ResetCheck();
      return;
    }
    _Return();
  }
}

void CInnerCgViewScene::_DrawPanel(float s, float dy, D3DCOLOR colour) {
  const int base = PanelBase(_Aspect43());
  const D3DMATRIX m = screen::PlaceMatrix(s, 0.0f, dy);
  m_PanelImage.DrawTransform(m, 0.0f, static_cast<float>(base + kPanelY), colour);
  m_ButtonManager.DrawMatrix(m, colour);
  // A missing item reports -1, which is shown as 0.
  const int count = std::max(0, cg_view::PictureCount(m_owner->m_ConfigData, m_owner->m_CgViewCategory,
                                                       m_owner->m_CgViewIndex));
  auto digits = [&](VeskGameSDK4th::GameBase::CDivideTexture& cells, int value, int x0, int x1, int y) {
    value = std::clamp(value, 0, 99);
    // Digit positions are scaled here, unlike the panel image's, which are passed in design units.
    // A value of 7 draws cells 0 and 7, and 120 draws 99.
    cells.DrawCellMatrix(m, static_cast<float>(x0) * s, static_cast<float>(base + y) * s, colour, value / 10, 0);
    cells.DrawCellMatrix(m, static_cast<float>(x1) * s, static_cast<float>(base + y) * s, colour, value % 10, 0);
  };
  // m_Picture counts from 0, the number on the panel from 1.
  digits(m_Numbers, m_Picture + 1, 66, 92, 665);
  digits(m_Counts, count, 153, 176, 669);
}

void CInnerCgViewScene::Draw() {
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = screen::BeginScreenDraw(m_owner);
  if (device == nullptr) return;
  CApp& app = *m_owner;
  const float s = screen::DesignScale(&app);

  const SIZE size = m_PictureImage.GetSize();
  float shift = 0.0f;
  if (size.cx > screen::kDesignWidth) {
    POINT pointer{};
    app.m_Mouse.GetPos(&pointer);
    const int width = screen::Scaled(screen::kDesignWidth, s), height = screen::Scaled(screen::kDesignHeight, s);
    // A pointer outside the picture area leaves the pan where it was instead of jumping to an
    // edge.
    if (pointer.x >= 0 && pointer.y >= 0 && pointer.x < width && pointer.y < height) {
      m_PanX = std::clamp(static_cast<int>(pointer.x), 0, width);
      m_PanY = pointer.y;
    }
    shift = PanShift(size.cx, m_PanX, s);
  }
  // PanShift returns pixels, so dividing by s turns the shift back into design units for the
  // matrix.
  m_PictureImage.DrawTransform(screen::PlaceMatrix(s, -shift / s, 0.0f), 0.0f, 0.0f, kWhite);
  // Drawn before the panel, which on a 4:3 screen lies over the band, at y 240 + 569 = 809.
  if (m_bBand) m_BandImage.DrawTransform(screen::ScaleMatrix(s), 0.0f, static_cast<float>(screen::kDesignHeight), kWhite);
  if (m_PanelState == kShown) {
    _DrawPanel(s, 0.0f, kWhite);
  } else if (m_PanelState == kHiding) {
    // The fade goes into the top byte over white: an alpha of 128 gives 0x80FFFFFF. The clamp
    // keeps the value within that byte.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(std::clamp(m_AlphaCounter.GetValue(), 0, 255)) << 24) | 0xFFFFFFu;
    _DrawPanel(s, static_cast<float>(-m_SlideCounter.GetValue()), colour);
  }
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

std::vector<std::string> CInnerCgViewScene::FixedFiles() {
  // Keep this in step with the files OnAdd loads. The band is listed although only some aspect
  // settings load it; the pictures are absent because their names come from the table.
  return {kPanelFile, kNumberFile, kCountFile, kButtonFile, kExplanationFile, screen::kBandFile};
}
