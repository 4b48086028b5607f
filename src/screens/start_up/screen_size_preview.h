// The miniature of the player's desktop that the screen-size buttons show:
// the desktop picture at a fraction of the desktop's size, the chosen window
// drawn to the same scale in its middle, and a red tint over the desktop when
// that window would not fit. The start-up screen shows it large under its
// heading; the configuration screen shows it small in a frame, with the
// desktop resolution in digits. Both take the desktop size each time they are
// aimed, so a display change shows at the next hover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_types.h"

namespace screen {

struct PreviewSize {
  float width = 0.0f;
  float height = 0.0f;
};

// The desktop rectangle: the desktop divided by `divisor`, shrunk to at most
// maxWidth x maxHeight keeping its shape, then times zoom (0 counts as 1).
// factor is preview pixels per desktop pixel before the zoom. A desktop
// without a size (no display information) has no rectangle: valid is false.
struct PreviewFit {
  bool valid = false;
  float factor = 0.0f;
  float zoom = 1.0f;
  PreviewSize desktop;
};
PreviewFit FitDesktop(int desktopWidth, int desktopHeight, float divisor, float maxWidth, float maxHeight, float zoom);

// The window rectangle of window-size index 0 to 5 in a fitted preview; an
// index outside them gives the desktop rectangle itself.
PreviewSize FitWindow(const PreviewFit& fit, int index);

// The warning tint over the desktop picture at a preview alpha.
constexpr D3DCOLOR TintColor(int alpha) {
  return (static_cast<D3DCOLOR>((alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) / 2) << 24) | 0xFF8080u;
}

// What both previews share: the desktop and window pictures, the geometry of
// the last aim and the drawing of the two pictures and the tint.
class CSizePreviewBase {
 public:
  using ITexture = VeskGameSDK4th::Base::Graphics::ITexture;
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  static constexpr const char* kDesktopFile = "obj\\a004_002.bmp";
  static constexpr const char* kWindowFile = "obj\\a004_001.bmp";

  CSizePreviewBase() = default;
  virtual ~CSizePreviewBase() = default;
  CSizePreviewBase(const CSizePreviewBase&) = delete;
  CSizePreviewBase& operator=(const CSizePreviewBase&) = delete;

  virtual void Release();
  // Test hook: draw through these pictures instead of the loaded ones (null
  // keeps the loaded one).
  void SetPicturesForTest(ITexture* desktop, ITexture* window);

  // False while the desktop has no size: nothing is drawn then.
  bool HasDesktop() const { return m_Fit.valid; }
  // The window is wider or taller than the desktop (always so without a
  // desktop size): the tint is drawn. Compared in desktop pixels, so a
  // window exactly the desktop's size never counts through rounding.
  bool IsWindowLarger() const;
  const PreviewFit& GetFit() const { return m_Fit; }
  int GetSizeIndex() const { return m_SizeIndex; }

  // Fade level 0 to 255, driven by the owner.
  std::int32_t m_Alpha = 0;

  float m_DesktopPos[2] = {};
  float m_DesktopScale[2] = {};
  float m_DesktopSize[2] = {};
  float m_WindowPos[2] = {};
  float m_WindowScale[2] = {};
  float m_WindowSize[2] = {};
  int m_ScreenWidth = 0;
  int m_ScreenHeight = 0;
  int m_ClientWidth = 0;
  int m_ClientHeight = 0;
  int m_SizeIndex = 0;

 protected:
  bool _LoadPictures();
  // Reads the desktop size and fits it.
  void _Fit(float divisor, float maxWidth, float maxHeight, float zoom);
  // Places the desktop picture's top-left corner and the window picture
  // centred in it, for window-size index `index`.
  void _Place(int index, float desktopX, float desktopY);
  // The desktop picture, the window picture, and the tint when the window
  // does not fit.
  void _DrawPictures();
  ITexture* _Desktop() { return m_pDesktop ? m_pDesktop : &m_DesktopImage; }
  ITexture* _Window() { return m_pWindow ? m_pWindow : &m_WindowImage; }

  CTextureMulti m_DesktopImage;
  CTextureMulti m_WindowImage;
  ITexture* m_pDesktop = nullptr;
  ITexture* m_pWindow = nullptr;
  PreviewFit m_Fit;
  SIZE m_WindowPixels{0, 0};  // the aimed window in desktop pixels
};

}  // namespace screen

// The start-up screen's preview: one fifth of the desktop, at most 300 x 170,
// its top edge at y 120 and centred on the screen's kept width, drawn without
// a frame or digits.
class CStartUpSizePreview : public screen::CSizePreviewBase {
 public:
  static constexpr float kDivisor = 5.0f;
  static constexpr float kMaxWidth = 300.0f;
  static constexpr float kMaxHeight = 170.0f;
  static constexpr float kTop = 120.0f;

  // Loads the pictures and keeps the screen size the layout is made for.
  void Create(int width, int height);
  // Aims at window-size index `index`; zoom 0 means 1.
  void SetTarget(int index, float zoom);
  void Draw();
};

// The configuration screen's preview: a frame, one tenth of the desktop (at
// most 160 x 150 design pixels) centred in it, and the desktop's width and
// height in digits with a separator between them.
class CScreenSizePreview : public screen::CSizePreviewBase {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  static constexpr float kDivisor = 10.0f;
  static constexpr float kMaxWidth = 160.0f;
  static constexpr float kMaxHeight = 150.0f;
  static constexpr const char* kFrameFile = "obj\\h001_009.bmp";
  static constexpr const char* kDigitFile = "obj\\a004_000.bmp";
  // Digit cells 0 to 9, then the separator.
  static constexpr int kDigitCells = 11;
  static constexpr int kSeparatorCell = 10;
  static constexpr float kDigitsY = 34.0f;
  static constexpr float kWidthDigitsX = 20.0f;
  static constexpr float kHeightDigitsX = 115.0f;
  static constexpr float kDigitPitch = 13.0f;

  CScreenSizePreview();
  bool Create(int clientWidth, int clientHeight);
  // Aims at window-size index `index` with the frame's top-left corner at
  // (x, y) screen pixels; scale 0 means 1.
  void SetTarget(int index, float scale, float x, float y);
  void Draw();
  void Release() override;
  // Test hook as the base's, with the frame and the digit sheet.
  void SetPicturesForTest(ITexture* frame, ITexture* desktop, ITexture* window, ITexture* digits);

  bool m_Visible = false;
  float m_Position[2] = {};
  float m_Scale = 1.0f;

 private:
  ITexture* _Frame() { return m_pFrame ? m_pFrame : &m_BackImage; }
  void _DrawNumber(int value, float x, bool fixedThousands, D3DCOLOR color);

  CTextureMulti m_BackImage;
  CTextureMulti m_DigitImage;
  VeskGameSDK4th::GameBase::CDivideTexture m_Digits;
  ITexture* m_pFrame = nullptr;
};
