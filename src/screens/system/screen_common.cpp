/*
 * Shared helpers for the system screens: finding the scale between design and screen, placing
 * buttons and pictures by it, spinning an emblem, playing button sounds and converting the title
 * return mark. Sizes flow from ScreenSize through DesignScale into the matrices and hit
 * rectangles, so drawing and pointer tests agree as long as a screen uses one scale for both.
 */
#include "screens/system/screen_common.h"

#include <algorithm>

#include "base/app_base.h"
#include "base/matrix.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/system/button_manager.h"
#include "talk/config_slots.h"

namespace screen {

// --- Design scale ---

SIZE ScreenSize(CApp* app) {
  if (app == nullptr) return SIZE{kDesignWidth, kDesignHeight};
  if (VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice()) {
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    // A back buffer without a positive size is passed over in favour of the window's client size,
    // then the configured one.
    if (width > 0 && height > 0) return SIZE{width, height};
  }
  VeskGameSDK4th::Base::IAppBase* base = app->GetApp();
  if (base && base->GetWindow()) return base->GetWindow()->GetClientSize();
  return SIZE{app->m_ConfigData.m_ScreenWidth, app->m_ConfigData.m_ScreenHeight};
}

VeskGameSDK4th::Base::Graphics::CD3DDevice* BeginScreenDraw(CApp* app) {
  // A null result tells the caller to draw nothing. Otherwise the frame is already cleared to
  // opaque black and the linear filter stays set.
  if (app == nullptr) return nullptr;
  VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice();
  if (device == nullptr) return nullptr;
  app->m_DrawFrame.Clear(0xFF000000);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  return device;
}

float DesignScale(CApp* app) {
  // Taken from the width alone: 1920 pixels against a 1280-wide design give 1.5.
  return static_cast<float>(ScreenSize(app).cx) / static_cast<float>(kDesignWidth);
}

D3DMATRIX ScaleMatrix(float s) {
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixScaling(&m, s, s, 1.0f);
  return m;
}

D3DMATRIX PlaceMatrix(float s, float x, float y) {
  D3DMATRIX scale = ScaleMatrix(s), move, out;
  // The move is applied after the scaling, so the offset must be scaled here: x = 100 at 1.5 moves
  // by 150.
  VeskGameSDK4th::Base::MatrixTranslation(&move, x * s, y * s, 0.0f);
  VeskGameSDK4th::Base::MatrixMultiply(&out, &scale, &move);
  return out;
}

RECT ScaledHitRect(POINT position, SIZE cell, float s) {
  // The position is in screen pixels and the cell in picture pixels: a left edge at 150 and a
  // width of 80 at 1.5 give 150 to 270.
  return RECT{position.x, position.y, position.x + static_cast<int>(static_cast<float>(cell.cx) * s),
              position.y + static_cast<int>(static_cast<float>(cell.cy) * s)};
}

void SetScaledHitRect(VeskGameSDK4th::GameBase::IButton& button, float s) {
  const RECT r = ScaledHitRect(button.GetPosition(), button.GetSize(), s);
  button.SetHitRect(r.left, r.top, r.right, r.bottom);
}

void PlaceButton(VeskGameSDK4th::GameBase::IButton& button, POINT design, float s) {
  // The position must be set first, since the hit rectangle is computed from what the button
  // reports.
  button.SetPosition(Scaled(design.x, s), Scaled(design.y, s));
  SetScaledHitRect(button, s);
}

void HideButton(VeskGameSDK4th::GameBase::IButton& button, int at) {
  button.SetDisable();
  button.SetPosition(at, at);
  // An empty rectangle leaves the pointer no area to hit, in addition to the button being
  // disabled.
  button.SetHitRect(at, at, at, at);
}

void MakeButton(VeskGameSDK4th::GameBase::CButton& button, VeskGameSDK4th::Base::Graphics::ITexture* sheet, int columns,
                int column, bool enableChecked, bool autoRelease) {
  // The column selects the button and the five rows its looks, so each sheet needs five rows.
  button.Create(sheet, columns, 5, column, 0, column, 1, column, 2, column, 3, column, 4);
  button.SetAutoRelease(autoRelease);
  button.SetEnableUnchecked(true);
  button.SetEnableChecked(enableChecked);
}

void LoadPicture(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file) {
  // An empty name leaves the texture as it was, without trying to load.
  if (!file.empty()) texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

// --- Emblem spin ---

void CEmblemSpin::Start() {
  // From 360 down to -360 is two full turns.
  m_Counter.Set(360, -360, 15);
  m_bRestarted = false;
}

void CEmblemSpin::Update(int menuChoice) {
  m_Counter.Next();
  // The spin restarts once per Start, at the first choice from 0 to 5; later choices do not
  // disturb it.
  if (!m_bRestarted && menuChoice >= 0 && menuChoice <= 5) {
    m_bRestarted = true;
    m_Counter.Set(360, -360, 15);
  }
}

float CEmblemSpin::Radians(int degrees) {
  // One correction is enough for the spin's range: 360 and -360 both become 0, and -90 becomes
  // 270.
  if (degrees >= 360) {
    degrees -= 360;
  } else if (degrees < 0) {
    degrees += 360;
  }
  return static_cast<float>(degrees) * kPi / 180.0f;
}

void CEmblemSpin::Draw(VeskGameSDK4th::GameBase::CDivideTexture& cells, int column, int row, float x, float y,
                       float s) const {
  const SIZE cell = cells.GetCellSize();
  D3DMATRIX turn, scale = ScaleMatrix(s), used;
  // The turn uses the unscaled cell size for its centre, so it must come before the scaling in the
  // product.
  VeskGameSDK4th::Base::MatrixRotationCentered(&turn, 0.0f, Radians(GetDegrees()), 0.0f, cell.cx, cell.cy);
  VeskGameSDK4th::Base::MatrixMultiply(&used, &turn, &scale);
  cells.DrawCellMatrix(used, x * s, y * s, 0xFFFFFFFFu, column, row);
}

// --- Button sounds ---

bool PlayButtonSounds(CApp* app, const VeskGameSDK4th::GameBase::IButton& button, bool uncheckSound) {
  if (app == nullptr) return false;
  if (button.IsMouseEnter()) app->PlaySystemSound3();
  // True is returned only in the update that checks the button, so callers can act on it as the
  // choice; an uncheck may sound but still returns false.
  if (button.IsCheckOnNow()) {
    app->PlaySystemSound1();
    return true;
  }
  if (uncheckSound && button.IsCheckOffNow()) app->PlaySystemSound2();
  return false;
}

bool PlayButtonSounds(CApp* app, CButtonManager& list, int index, bool uncheckSound) {
  // A bad index or an entry without a button counts as not chosen and makes no sound.
  if (index < 0 || index >= list.GetCount() || list.GetEntry(index).button == nullptr) return false;
  return PlayButtonSounds(app, *list.GetEntry(index).button, uncheckSound);
}

// --- Title return mark ---

int ConvertTitleReturn(int mark) {
  if (mark == kTitleReturnMainMenu) return kTitleReturnedMainMenu;
  if (mark == kTitleReturnExtraMenu) return kTitleReturnedExtraMenu;
  // Any other mark passes through unchanged.
  return mark;
}

void ConvertTitleReturn(CApp* app) {
  if (app == nullptr) return;
  // Held by reference so that the converted mark is written back into the configuration.
  int& mark = app->m_ConfigData.m_Config[VeskGameSDK4th::GameLibrary::kConfigTitleReturn];
  mark = ConvertTitleReturn(mark);
}

}  // namespace screen
