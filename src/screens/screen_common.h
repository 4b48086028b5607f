// What the system screens share: the 1280-wide design scale, the menu
// emblem's coin turn, the button sounds, the title's return mark, and the
// two animations of the list screens (the cascade fade of a page or
// category change and the sliding header).
#pragma once

#include <memory>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_types.h"

class CApp;
class CButtonManager;

namespace screen {

constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 720;
// Where the 4:3 screens' band starts.
constexpr const char* kBandFile = "obj\\m000_000.bmp";

// --- Design scale ---

// One scale per frame for every screen: the back buffer's width / 1280 (the
// back buffer is the client area). Without a device: the client width, then
// the configuration's screen width.
float DesignScale(CApp* app);
// The back buffer's size (or, without a device, the client's).
SIZE ScreenSize(CApp* app);
inline int Scaled(int designPosition, float s) { return static_cast<int>(static_cast<float>(designPosition) * s); }
D3DMATRIX ScaleMatrix(float s);
// The matrix s, then a move to (x s, y s).
D3DMATRIX PlaceMatrix(float s, float x, float y);
// (x, y, x + w s, y + h s) from the button's scaled position and its cell.
RECT ScaledHitRect(POINT position, SIZE cell, float s);
void SetScaledHitRect(VeskGameSDK4th::GameBase::IButton& button, float s);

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

// --- Cascade fade ---

// A page or category change fades the grid out and in again one column
// (category, 3 steps) or one row (page, 4 steps) after another, each step
// starting when the one before it is half way.
class CCascadeFade {
 public:
  enum Kind { kCategory = 0, kPage = 1 };
  enum Phase { kIdle = -1, kFadingOut = 0, kFadingIn = 10 };
  static constexpr int kSteps = 10;
  static constexpr int kNextAt = 5;

  void Start(int current, int target, int kind);
  // One frame; true while the cascade runs.
  bool Update();
  // The owner applies GetTarget() when a swap is asked, then calls Swap.
  bool IsSwapRequested() const { return m_bSwapRequested; }
  void Swap();

  bool IsRunning() const { return m_bRunning; }
  int GetPhase() const { return m_Phase; }
  int GetTarget() const { return m_Target; }
  int GetKind() const { return m_Kind; }
  int GetDirection() const { return m_Direction; }
  int GetLength() const { return static_cast<int>(m_Counters.size()); }
  bool IsStarted(int element) const;
  // The alpha of a column (category) or row (page); 255 when idle.
  int GetAlpha(int element) const;

 private:
  int _First() const { return m_Direction > 0 ? 0 : GetLength() - 1; }
  int _Last() const { return m_Direction > 0 ? GetLength() - 1 : 0; }
  void _StartCounters(int from, int to);

  bool m_bRunning = false;
  int m_Phase = kIdle;
  int m_Target = -1;
  int m_Direction = 1;
  int m_Kind = -1;
  bool m_bSwapRequested = false;
  std::vector<char> m_Started;
  std::vector<VeskGameSDK4th::Base::CQuadraticCounter> m_Counters;
};

// --- Header slide ---

// A category change slides the shown header out (shrinking, fading) while the
// incoming one slides in from the other side; its filter cross-fades. At the
// end the incoming pictures take the shown ones' place.
class CHeaderSlide {
 public:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  static constexpr int kSteps = 10;
  static constexpr float kTravel = 200.0f;

  // Shows a category at once, without a slide.
  void Set(int category, const std::string& header, const std::string& filter);
  void Start(int category, const std::string& header, const std::string& filter);
  // One frame; true on the frame the incoming pictures became the shown ones.
  bool Update();
  void Release();

  bool IsRunning() const { return m_bRunning; }
  int GetShown() const { return m_Shown; }
  int GetIncoming() const { return m_Incoming; }
  int GetDirection() const { return m_Direction; }
  // 0 to 1 over the slide.
  float Progress() const { return static_cast<float>(m_Counter.GetValue()) / 100.0f; }
  int ShownAlpha() const { return static_cast<int>(255.0f - 255.0f * Progress()); }
  int IncomingAlpha() const { return static_cast<int>(255.0f * Progress()); }
  float ShownScale() const { return 1.0f - 0.2f * Progress(); }
  float IncomingScale() const { return 0.8f + 0.2f * Progress(); }
  // Horizontal design offsets.
  float ShownOffset() const { return static_cast<float>(m_Direction) * kTravel * Progress(); }
  float IncomingOffset() const { return static_cast<float>(m_Direction) * kTravel * (Progress() - 1.0f); }

  CTextureMulti* GetHeader() const { return m_pHeader.get(); }
  CTextureMulti* GetIncomingHeader() const { return m_pIncomingHeader.get(); }

  // Filters at design (0, 0); headers at their design positions.
  void DrawFilters(float s) const;
  void DrawHeaders(float s, POINT shownPosition, POINT incomingPosition) const;

 private:
  static std::unique_ptr<CTextureMulti> _Load(const std::string& file);

  bool m_bRunning = false;
  int m_Shown = -1;
  int m_Incoming = -1;
  int m_Direction = 1;
  VeskGameSDK4th::Base::CLinearCounter m_Counter;
  std::unique_ptr<CTextureMulti> m_pHeader;
  std::unique_ptr<CTextureMulti> m_pIncomingHeader;
  std::unique_ptr<CTextureMulti> m_pFilter;
  std::unique_ptr<CTextureMulti> m_pIncomingFilter;
};

}  // namespace screen
