/*
 * Works out and draws a small picture of the desktop with the chosen window centred in it. Aiming
 * comes first: SetTarget calls _Fit, which reads the desktop size and finds one common factor, and
 * then _Place, which turns that fit into positions and scales for both pictures. Draw only uses
 * what the last aim stored, so nothing shows before the first SetTarget. The two derived previews
 * differ in their limits and position, and one adds a frame and digits around the shared drawing.
 */
#include "screens/start_up/screen_size_preview.h"

#include <algorithm>

#include "base/matrix.h"
#include "platform/win32/window.h"
#include "screens/system/change_window_manager.h"

namespace screen {
namespace {

// Clamping first keeps an alpha outside 0 to 255 from spoiling the top byte.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

// Scale, then a move to (x, y) screen pixels.
D3DMATRIX Placed(float sx, float sy, float x, float y) {
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixScaling(&m, sx, sy, 1.0f);
  // The move is written after the scaling, into the translation cells, so x and y are not
  // themselves scaled.
  m._41 = x;
  m._42 = y;
  return m;
}

// A picture without a size gives scale 0 instead of a division by zero.
float Ratio(float size, int pictureSize) { return pictureSize > 0 ? size / static_cast<float>(pictureSize) : 0.0f; }

}  // namespace

// A 1920 x 1080 desktop with divisor 5 and limits 300 x 170 starts at 384 x 216; the width limit
// makes the factor 300 / 1920 = 0.15625 and the height 168.75, which fits. At 1280 x 1024 it
// starts at 256 x 204.8, and the height limit gives 212.5 x 170. The height step can only shrink
// the width further, so the width limit still holds after it.
PreviewFit FitDesktop(int desktopWidth, int desktopHeight, float divisor, float maxWidth, float maxHeight, float zoom) {
  PreviewFit fit;
  // Without display information there is nothing to divide by.
  if (desktopWidth <= 0 || desktopHeight <= 0 || !(divisor > 0.0f)) return fit;
  const float dw = static_cast<float>(desktopWidth), dh = static_cast<float>(desktopHeight);
  float w = dw / divisor, h = dh / divisor, f = w / dw;
  if (w > maxWidth) {
    w = maxWidth;
    f = maxWidth / dw;
    h = f * dh;
  }
  if (h > maxHeight) {
    h = maxHeight;
    f = maxHeight / dh;
    w = dw * f;
  }
  fit.valid = true;
  fit.factor = f;
  fit.zoom = zoom == 0.0f ? 1.0f : zoom;
  fit.desktop = PreviewSize{w * fit.zoom, h * fit.zoom};
  return fit;
}

PreviewSize FitWindow(const PreviewFit& fit, int index) {
  if (!fit.valid) return PreviewSize{};
  if (index < 0 || index >= kWindowSizeCount) return fit.desktop;
  // The window uses the desktop's own factor and zoom, so both keep one scale: at factor 0.15625
  // and zoom 1, a 1280 x 720 window becomes 200 x 112.5.
  const SIZE window = WindowSizeOfIndex(index);
  return PreviewSize{fit.factor * fit.zoom * static_cast<float>(window.cx),
                     fit.factor * fit.zoom * static_cast<float>(window.cy)};
}

// Frees only the loaded pictures; those set through the test hook belong to the caller and stay
// set.
void CSizePreviewBase::Release() {
  m_DesktopImage.Release();
  m_WindowImage.Release();
}

void CSizePreviewBase::SetPicturesForTest(ITexture* desktop, ITexture* window) {
  m_pDesktop = desktop;
  m_pWindow = window;
}

bool CSizePreviewBase::IsWindowLarger() const {
  if (!m_Fit.valid) return true;
  return m_WindowPixels.cx > m_ScreenWidth || m_WindowPixels.cy > m_ScreenHeight;
}

bool CSizePreviewBase::_LoadPictures() {
  // Each result is kept in its own variable first, so a missing desktop picture does not stop the
  // window picture from loading.
  const bool desktop = m_DesktopImage.CreateFromFile(kDesktopFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  const bool window = m_WindowImage.CreateFromFile(kWindowFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  return desktop && window;
}

// Has to run before _Place, which reads both the fit and the screen size stored here. If the
// system reports 0 for either measure, the fit comes out invalid.
void CSizePreviewBase::_Fit(float divisor, float maxWidth, float maxHeight, float zoom) {
  m_ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  m_ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  m_Fit = FitDesktop(m_ScreenWidth, m_ScreenHeight, divisor, maxWidth, maxHeight, zoom);
}

void CSizePreviewBase::_Place(int index, float desktopX, float desktopY) {
  m_SizeIndex = index;
  const bool known = index >= 0 && index < kWindowSizeCount;
  // An index outside the table stands for the whole desktop, which is then never larger than
  // itself.
  m_WindowPixels = known ? WindowSizeOfIndex(index) : SIZE{m_ScreenWidth, m_ScreenHeight};
  const PreviewSize window = FitWindow(m_Fit, index);
  const SIZE desktopPicture = _Desktop()->GetSize();
  const SIZE windowPicture = _Window()->GetSize();
  m_DesktopPos[0] = desktopX;
  m_DesktopPos[1] = desktopY;
  m_DesktopSize[0] = m_Fit.desktop.width;
  m_DesktopSize[1] = m_Fit.desktop.height;
  // Width and height get separate scales, so a picture is stretched to the wanted rectangle
  // whatever its own shape.
  m_DesktopScale[0] = Ratio(m_DesktopSize[0], desktopPicture.cx);
  m_DesktopScale[1] = Ratio(m_DesktopSize[1], desktopPicture.cy);
  m_WindowSize[0] = window.width;
  m_WindowSize[1] = window.height;
  m_WindowScale[0] = Ratio(window.width, windowPicture.cx);
  m_WindowScale[1] = Ratio(window.height, windowPicture.cy);
  // With the desktop at x 250 and 300 wide, a window 200 wide starts at 250 + 150 - 100 = 300. A
  // window wider than the desktop starts left of it and sticks out equally on both sides.
  m_WindowPos[0] = desktopX + m_DesktopSize[0] / 2.0f - window.width / 2.0f;
  m_WindowPos[1] = desktopY + m_DesktopSize[1] / 2.0f - window.height / 2.0f;
}

void CSizePreviewBase::_DrawPictures() {
  const D3DCOLOR color = White(m_Alpha);
  const D3DMATRIX desktop = Placed(m_DesktopScale[0], m_DesktopScale[1], m_DesktopPos[0], m_DesktopPos[1]);
  _Desktop()->DrawTransform(desktop, 0.0f, 0.0f, color);
  _Window()->DrawTransform(Placed(m_WindowScale[0], m_WindowScale[1], m_WindowPos[0], m_WindowPos[1]), 0.0f, 0.0f,
                           color);
  // The tint is the desktop picture drawn again over the window, at half the alpha (255 becomes
  // 127), so the window stays visible through it.
  if (IsWindowLarger()) _Desktop()->DrawTransform(desktop, 0.0f, 0.0f, TintColor(m_Alpha));
}

}  // namespace screen

// ---- CStartUpSizePreview ----------------------------------------------------------

void CStartUpSizePreview::Create(int width, int height) {
  _LoadPictures();
  m_ClientWidth = width;
  m_ClientHeight = height;
  m_Alpha = 0;
  m_SizeIndex = 0;
}

void CStartUpSizePreview::SetTarget(int index, float zoom) {
  _Fit(kDivisor, kMaxWidth, kMaxHeight, zoom);
  // On an 800 wide layout a desktop 300 wide starts at 400 - 150 = 250.
  _Place(index, static_cast<float>(m_ClientWidth) / 2.0f - m_Fit.desktop.width / 2.0f, kTop);
}

void CStartUpSizePreview::Draw() {
  if (!HasDesktop()) return;
  _DrawPictures();
}

// ---- CScreenSizePreview ------------------------------------------------------------

CScreenSizePreview::CScreenSizePreview() { m_Digits.SetDivide(kDigitCells, 1); }

bool CScreenSizePreview::Create(int clientWidth, int clientHeight) {
  m_BackImage.CreateFromFile(kFrameFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  _LoadPictures();
  m_DigitImage.CreateFromFile(kDigitFile, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  // A digit sheet already set, such as one from the test hook, is kept.
  if (m_Digits.GetTexture() == nullptr) m_Digits.SetTexture(&m_DigitImage);
  m_Digits.SetDivide(kDigitCells, 1);
  m_ClientWidth = clientWidth;
  m_ClientHeight = clientHeight;
  m_Alpha = 0;
  m_SizeIndex = 0;
  return true;
}

void CScreenSizePreview::Release() {
  CSizePreviewBase::Release();
  m_BackImage.Release();
  m_DigitImage.Release();
}

void CScreenSizePreview::SetPicturesForTest(ITexture* frame, ITexture* desktop, ITexture* window, ITexture* digits) {
  CSizePreviewBase::SetPicturesForTest(desktop, window);
  m_pFrame = frame;
  m_Digits.Set(digits ? digits : &m_DigitImage, kDigitCells, 1);
}

void CScreenSizePreview::SetTarget(int index, float scale, float x, float y) {
  m_Scale = scale == 0.0f ? 1.0f : scale;
  m_Position[0] = x;
  m_Position[1] = y;
  _Fit(kDivisor, kMaxWidth, kMaxHeight, m_Scale);
  // Centred in the frame as the frame is drawn, at the preview's scale.
  const SIZE frame = _Frame()->GetSize();
  // The frame's size is multiplied by the scale before halving, but the fitted desktop is not,
  // since _Fit has already applied m_Scale as its zoom.
  _Place(index, x + static_cast<float>(frame.cx) * m_Scale / 2.0f - m_Fit.desktop.width / 2.0f,
         y + static_cast<float>(frame.cy) * m_Scale / 2.0f - m_Fit.desktop.height / 2.0f);
}

// 1920 puts 1, 9, 2 and 0 at 0, 13, 26 and 39 pixels times the scale. 800 with fixedThousands
// leaves the first place empty and starts at 13; without it, the 8 stands at 0. The last three
// places are always drawn, so a value below 100 shows leading zeros.
void CScreenSizePreview::_DrawNumber(int value, float x, bool fixedThousands, D3DCOLOR color) {
  // There are four places at most, so larger values show as 9999.
  value = std::clamp(value, 0, 9999);
  D3DMATRIX scale;
  VeskGameSDK4th::Base::MatrixScaling(&scale, m_Scale, m_Scale, 1.0f);
  const float y = m_Position[1] + kDigitsY * m_Scale;
  // The width keeps its places whether or not it has a thousands digit; the
  // height starts with its first digit.
  int place = 0;
  if (value >= 1000) {
    m_Digits.DrawCellMatrix(scale, x, y, color, value / 1000 % 10, 0);
    ++place;
  } else if (fixedThousands) {
    ++place;
  }
  for (int divisor : {100, 10, 1}) {
    m_Digits.DrawCellMatrix(scale, x + kDigitPitch * static_cast<float>(place) * m_Scale, y, color,
                            value / divisor % 10, 0);
    ++place;
  }
}

void CScreenSizePreview::Draw() {
  if (!HasDesktop()) return;
  const D3DCOLOR color = (static_cast<D3DCOLOR>(std::clamp(m_Alpha, 0, 255)) << 24) | 0xFFFFFFu;
  ITexture* frame = _Frame();
  if (frame->IsCreated()) {
    D3DMATRIX placed;
    VeskGameSDK4th::Base::MatrixScaling(&placed, m_Scale, m_Scale, 1.0f);
    placed._41 = m_Position[0];
    placed._42 = m_Position[1];
    frame->DrawTransform(placed, 0.0f, 0.0f, color);
  }
  _DrawPictures();
  _DrawNumber(m_ScreenWidth, m_Position[0] + kWidthDigitsX * m_Scale, true, color);
  D3DMATRIX scale;
  VeskGameSDK4th::Base::MatrixScaling(&scale, m_Scale, m_Scale, 1.0f);
  const float cellWidth = static_cast<float>(m_Digits.GetCellSize().cx);
  // The separator's middle lies on the frame's middle: half a cell is taken off before scaling, as
  // the cell grows by the same scale.
  m_Digits.DrawCellMatrix(scale,
                          m_Position[0] + (static_cast<float>(frame->GetSize().cx) / 2.0f - cellWidth / 2.0f) * m_Scale,
                          m_Position[1] + kDigitsY * m_Scale, color, kSeparatorCell, 0);
  _DrawNumber(m_ScreenHeight, m_Position[0] + kHeightDigitsX * m_Scale, false, color);
}

std::vector<std::string> CScreenSizePreview::FixedFiles() {
  return {kDesktopFile, kWindowFile, kFrameFile, kDigitFile};
}
