// The ending credits, a sub-scene of the story. A flame runs out from the
// centre under the logo, the logo fades in, slides left and shrinks; eleven
// pages of credit lines follow, each line lit by a small flame running along
// it, while a panel of eight pictures cross-fades on the right and the ending
// theme plays once. The first viewing must be watched to its end; later ones
// can be skipped. Positions are in the 1280-wide base layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture_multi.h"
#include "screens/staff_roll/fire_emitter.h"
#include "screens/system/game_task.h"
#include "sound/sound_ex.h"

class CApp;

struct CREDIT_LINE {
  float x = 0.0f;
  float y = 0.0f;
  VeskGameSDK4th::Base::CLinearCounter alpha;  // 0 to 100
  int lightMode = 0;
  int putOutMode = 0;
};

class CGameStaffRollScene : public IGameMainTask {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  using CLinearCounter = VeskGameSDK4th::Base::CLinearCounter;

  static constexpr const char* kOverlayFile = "obj\\n000_000.bmp";
  static constexpr const char* kPanelFormat = "obj\\n002_%03d.bmp";
  static constexpr const char* kLogoFile = "obj\\d000_003.bmp";
  static constexpr const char* kOpeningFlamePicture = "effect\\_fireL.bmp";
  static constexpr const char* kMusicFile = "bgm\\bgm29.ogg";
  static constexpr int kPanelCount = 8;
  static constexpr int kPanelPeriod = 6000 / kPanelCount;
  static constexpr int kPanelX = 627;
  static constexpr int kEndFrame = 7500;
  static constexpr int kLastPage = 11;
  static constexpr int kFinished = 12;
  enum FadeState { kFadingIn = 0, kShown = 1, kFadingOut = 2, kEnded = 4 };

  CGameStaffRollScene() = default;
  ~CGameStaffRollScene() override;
  CGameStaffRollScene(const CGameStaffRollScene&) = delete;
  CGameStaffRollScene& operator=(const CGameStaffRollScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // What tests read.
  int GetFrameCount() const { return m_FrameCount; }
  int GetPhase() const { return m_Phase; }
  int GetSubmode() const { return m_Submode; }
  int GetFadeState() const { return m_FadeState; }
  int GetFadeValue() const { return m_FadeCounter.GetValue(); }
  int GetPanelIndex() const { return m_PanelIndex; }
  bool IsCrossFading() const { return m_bCrossFade; }
  int GetSizeClass() const { return m_SizeClass; }
  int GetLineCount() const { return m_LineCount; }
  // -1 for a line the phase does not have.
  int GetLineStep(int i) const { return i >= 0 && i < m_LineCount ? m_pLineSteps[i] : -1; }
  CFireEmitterLine& GetFlameLine(int i) { return m_pFlames[i]; }
  const CREDIT_LINE& GetCreditLine(int i) const { return m_pCreditLines[i]; }
  int GetBackdrop() const { return m_Backdrop.GetValue(); }
  int GetLogoAlpha() const { return m_LogoAlpha.GetValue(); }
  int GetLogoX() const { return m_LogoX.GetValue(); }
  int GetLogoZoom() const { return m_LogoZoom.GetValue(); }
  VeskGameSDK4th::GameBase::CDivideTexture& GetPageCells() { return m_PageCells; }
  // The colour byte of a credit line's text at alpha 0 to 100. The factor is
  // the single-precision 2.55 (a little below 2.55) and the product is not
  // rounded back to single precision, so a full line gives 254.
  static int TextAlpha(int alpha) { return static_cast<int>(static_cast<double>(alpha) * static_cast<double>(2.55f)); }

 private:
  CApp* _App() const;
  void _AdvancePicture(int frame);
  void _SetUpOpening();
  void _UpdateOpening();
  void _SetUpCreditPage();
  void _LoadCreditPage(const std::string& picture, int lines);
  void _FreeLines();
  bool _UpdateCreditLines();
  void _DrawPanel(float s);
  void _DrawCredits(float s);

  CTextureMulti m_Overlay;
  CTextureMulti m_Band;
  int m_FrameCount = 0;
  std::unique_ptr<CTextureMulti[]> m_pPanels;
  int m_PanelCount = 0;
  int m_PanelIndex = 0;
  bool m_bCrossFade = false;
  CLinearCounter m_CrossFade;
  int m_NextChange = 0;
  int m_StartFrame = 0;
  VeskGameSDK4th::Base::CSoundEx m_Music;
  int m_VolumeScale = 0;
  int m_FadeState = kFadingIn;
  CLinearCounter m_FadeCounter;
  int m_Submode = 0;
  int m_Phase = 0;
  FIRE_EMITTER_INFO m_EmitterInfo;
  FIRE_LINE_INFO m_LineInfo;
  std::unique_ptr<CFireEmitterLine[]> m_pFlames;
  std::unique_ptr<int[]> m_pLineSteps;
  std::unique_ptr<CLinearCounter[]> m_pDelays;
  CTextureMulti m_PagePicture;
  VeskGameSDK4th::GameBase::CDivideTexture m_PageCells;
  std::unique_ptr<CREDIT_LINE[]> m_pCreditLines;
  int m_LineCount = 0;
  int m_SizeClass = 0;
  CLinearCounter m_Backdrop;
  CTextureMulti m_Logo;
  CLinearCounter m_LogoAlpha;
  CLinearCounter m_LogoX;
  CLinearCounter m_LogoZoom;
};
