// The title menu: music, three turning discs, a logo that bounces under the
// pointer and waits for a key, then three menus that flip in and out row by
// row. The main menu starts the game (at once or through a start menu),
// calls the load and configuration screens, flips to the extra menu
// (gallery, replay, sound room), opens the game's web page and asks before
// the program ends. A change of screen size starts it over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/motion_texture_families.h"
#include "graphics/texture_multi.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"
#include "screens/title/squash_bounce.h"

// "http://" and the setting's value.
std::string MakeWebAddress(const std::string& value);
// Whether the value, once prefixed, is an http address worth opening: a host
// (letters, digits, dots, hyphens, an optional port) and then a path without
// blanks or control bytes. `why` says what is wrong otherwise.
bool IsWebAddressValue(const std::string& value, std::string* why);

class CTitleScene : public IGameTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum State : std::int32_t {
    kPause = 0,
    kPauseWait = 1,
    kLogoIn = 2,
    kLogoWait = 4,
    kLogoSplit = 5,
    kMainMenu = 11,
    kMainMenuLeaving = 15,
    kLogoBack = 16,
    kStartMenuDelay = 20,
    kStartMenu = 25,
    kExtraMenuDelay = 30,
    kExtraMenu = 35,
  };
  enum Menu : std::int32_t { kNoMenu = -1, kMain = 0, kStart = 1, kExtra = 2 };
  static constexpr int kMainButtons = 6;
  static constexpr int kSubButtons = 5;
  static constexpr int kMainButtonX = 480;
  static constexpr int kSubButtonX = 514;
  static constexpr int kMenuTop = 363;
  static constexpr int kExtraTop = 455;
  static constexpr int kRowPitch = 46;
  static constexpr int kLogoX = 351;
  static constexpr int kLogoY = 419;

  CTitleScene() = default;
  ~CTitleScene() override;
  CTitleScene(const CTitleScene&) = delete;
  CTitleScene& operator=(const CTitleScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  std::int32_t GetState() const { return m_State; }
  std::int32_t GetFlipState() const { return m_FlipState; }
  bool IsFlipStarted(int button) const { return m_Started[button] != 0; }
  const VeskGameSDK4th::Base::ICounter& GetFlipCounter(int button) const { return m_FlipCounters[button]; }
  CButtonManager& GetList(int menu) { return menu == kMain ? m_MainList : menu == kStart ? m_StartList : m_ExtraList; }
  VeskGameSDK4th::GameBase::CButton& GetMainButton(int i) { return m_MainButtons[i]; }
  VeskGameSDK4th::GameBase::CButton& GetSubButton(int i) { return m_SubButtons[i]; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  const CSquashBounce& GetBounce() const { return m_LogoBounce; }
  int GetLogoAlpha() const { return m_LogoAlpha.GetValue(); }
  int GetLogoSplit() const { return m_LogoSplit.GetValue(); }
  bool IsFading() const { return m_FadeFlag != 0; }
  float GetDiscAngle(int i) const { return m_DiscAngles[i]; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  void _Setup();
  void _ReleaseAll();
  void _ResetReturnedButtons();
  void _StartMenuFlip(int source, int target);
  void _UpdateMenuFlip();
  void _DrawMenuFlip(float s);
  void _SetListsMode(int active);
  void _UncheckList(int menu, bool skipDisabled);
  bool _UpdateConfirmation(bool cancel);
  void _UpdateState(bool decide, bool cancel, float s);
  void _UpdateMainMenu(bool cancel);
  void _UpdateSubMenu(int menu, bool cancel);
  void _UpdateLogoHover(float s);
  void _OpenWebPage();
  bool _IsIdle();
  static int _MenuCount(int menu);

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CTextureMulti m_Background;
  CTextureMulti m_FrameOverlay;
  CTextureMulti m_LowerBand;
  CTextureMulti m_TopOverlay;
  CTextureMulti m_FrontOverlay;
  CTextureMulti m_Logo;
  CTextureMulti m_MainSheet;
  VeskGameSDK4th::GameBase::CButton m_MainButtons[kMainButtons];
  CButtonManager m_MainList;
  CTextureMulti m_SubSheet;
  VeskGameSDK4th::GameBase::CButton m_SubButtons[kSubButtons];
  CButtonManager m_StartList;
  CButtonManager m_ExtraList;
  CTextureMulti m_ExplanationSheets[2];
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_MainExplanations[kMainButtons];
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_SubExplanations[kSubButtons];
  CTextureMulti m_Discs[3];
  float m_DiscAngles[3] = {};
  VeskGameSDK4th::Base::CQuadraticCounter m_LogoSplit;
  VeskGameSDK4th::Base::CLinearCounter m_Pause;
  VeskGameSDK4th::Base::CQuadraticCounter m_LogoAlpha;
  VeskGameSDK4th::Base::CLinearCounter m_MenuDelay;
  std::int32_t m_State = kPause;
  VeskGameSDK4th::GameBase::CDivideTexture m_MainCells;
  VeskGameSDK4th::GameBase::CDivideTexture m_SubCells;
  std::int32_t m_FlipState = -1;
  std::int32_t m_FlipSource = kMain;
  std::int32_t m_FlipTarget = kMain;
  std::int32_t m_SourceCount = kMainButtons;
  std::int32_t m_TargetCount = 0;
  std::uint8_t m_Started[kMainButtons] = {};
  VeskGameSDK4th::Base::CQuadraticCounter m_FlipCounters[kMainButtons];
  std::uint8_t m_FadeFlag = 0;
  VeskGameSDK4th::Base::CLinearCounter m_Fade;
  std::uint8_t m_LogoHover = 0;
  std::uint8_t m_PreviousHover = 0;
  CSquashBounce m_LogoBounce;
  bool m_bRegistered = false;
};
