// What the system screens share: the 1280-wide design scale, the menu
// emblem's coin turn, the button sounds and the title's return mark. The
// list screens' two animations live with the gallery, in cascade_fade.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/design_size.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_types.h"

class CApp;
class CButtonManager;

namespace VeskGameSDK4th::Base::Graphics {
class CD3DDevice;
}

namespace screen {

using VeskGameSDK4th::GameBase::kDesignHeight;
using VeskGameSDK4th::GameBase::kDesignWidth;
// Where the 4:3 screens' band starts.
constexpr const char* kBandFile = "obj\\m000_000.bmp";

// --- Design scale ---

// One scale per frame for every screen: the back buffer's width / 1280 (the
// back buffer is the client area). Without a device: the client width, then
// the configuration's screen width.
float DesignScale(CApp* app);
// The start of a system screen's draw: the back buffer cleared black and
// linear filtering on. The device, or null (nothing to draw) without an
// application or device; the screen sets point filtering back at its end.
VeskGameSDK4th::Base::Graphics::CD3DDevice* BeginScreenDraw(CApp* app);
// The back buffer's size (or, without a device, the client's).
SIZE ScreenSize(CApp* app);
inline int Scaled(int designPosition, float s) { return static_cast<int>(static_cast<float>(designPosition) * s); }
D3DMATRIX ScaleMatrix(float s);
// The matrix s, then a move to (x s, y s).
D3DMATRIX PlaceMatrix(float s, float x, float y);
// (x, y, x + w s, y + h s) from the button's scaled position and its cell.
RECT ScaledHitRect(POINT position, SIZE cell, float s);
void SetScaledHitRect(VeskGameSDK4th::GameBase::IButton& button, float s);
// The button at its scaled design position, with its scaled hit rectangle.
void PlaceButton(VeskGameSDK4th::GameBase::IButton& button, POINT design, float s);
// Disabled and moved, with its hit rectangle, to (at, at): out of sight and reach.
void HideButton(VeskGameSDK4th::GameBase::IButton& button, int at);
// A screen button of the five looks (normal, over, down, checked, disabled)
// in the column of a sheet: it takes a click while unchecked, and while
// checked only with `enableChecked`; with `autoRelease` it unchecks itself.
void MakeButton(VeskGameSDK4th::GameBase::CButton& button, VeskGameSDK4th::Base::Graphics::ITexture* sheet, int columns,
                int column, bool enableChecked = false, bool autoRelease = false);
// A managed A8R8G8B8 picture; an empty name leaves the texture empty.
void LoadPicture(VeskGameSDK4th::Base::Graphics::CTextureMulti& texture, const std::string& file);

// --- Emblem spin ---

// The emblem turns twice as a screen opens, and twice more when the menu bar
// leads away from it, like a coin about its vertical axis.
class CEmblemSpin {
 public:
  static constexpr float kPi = 3.141592f;

  void Start();
  // One step; menuChoice is the menu bar's chosen item (-1 for none).
  void Update(int menuChoice);
  int GetDegrees() const { return m_Counter.GetValue(); }
  bool IsRestarted() const { return m_bRestarted; }
  // The counter's angle brought once into 0 to 360, in radians.
  static float Radians(int degrees);
  // Cell (column, row) turned about its vertical centre line, at design (x, y).
  void Draw(VeskGameSDK4th::GameBase::CDivideTexture& cells, int column, int row, float x, float y, float s) const;

 private:
  VeskGameSDK4th::Base::CLinearCounter m_Counter;
  bool m_bRestarted = false;
};

// --- Button sounds ---

// Plays the sounds of what the button did this frame: the pointer entering,
// becoming checked, and (when asked) becoming unchecked. True when it became
// checked.
bool PlayButtonSounds(CApp* app, const VeskGameSDK4th::GameBase::IButton& button, bool uncheckSound = false);
bool PlayButtonSounds(CApp* app, CButtonManager& list, int index, bool uncheckSound = false);

// --- Title return mark ---

// The title's return mark: a screen called from the title turns 1 into 3 and
// 2 into 4 as it returns, so the title unchecks the buttons that called it.
constexpr int kTitleReturnMainMenu = 1;
constexpr int kTitleReturnExtraMenu = 2;
constexpr int kTitleReturnedMainMenu = 3;
constexpr int kTitleReturnedExtraMenu = 4;
int ConvertTitleReturn(int mark);
void ConvertTitleReturn(CApp* app);

}  // namespace screen
