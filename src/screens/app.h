// The game's application frame, built on the application thread. It owns
// everything the game's scenes share; scenes reach it through their
// back-pointer and use these members directly.
#pragma once

#include <memory>

#include "base/app_frame.h"
#include "base/fps_timer.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "gamebase/texture_pool.h"
#include "graphics/draw_frame.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"
#include "talk/game_data.h"
#include "talk/talk_manager.h"

namespace VeskGameSDK4th::GameBase {
class CSceneTaskControl;
}  // namespace VeskGameSDK4th::GameBase

class CGameMainScene;

class CApp : public VeskGameSDK4th::Base::CAppFrame {
 public:
  using CSoundEx = VeskGameSDK4th::Base::CSoundEx;
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  using CGameData = VeskGameSDK4th::GameLibrary::CGameData;
  using CTalkManager = VeskGameSDK4th::GameLibrary::CTalkManager;

  CApp();
  ~CApp() override;

  // The frame loop: messages once per pass, a cleared and presented frame,
  // then the pacing wait.
  void Run() override;

  // Scene requests on the running scene control; a transition follows each.
  void RequestJumpScene(int sceneKind, int transitionType, int frames);
  void RequestCallScene(int sceneKind, int frames);
  void RequestReturnScene();
  // A transition runs or requests wait on the scene control.
  bool IsSceneChanging();

  void PlaySystemSound1() { _PlaySystemSound(0); }
  void PlaySystemSound2() { _PlaySystemSound(1); }
  void PlaySystemSound3() { _PlaySystemSound(2); }

  void CreateTalkManager();
  void CreatePlayViewTalkManager();

  CSoundEx m_BgmSound;
  CSoundEx m_SeSound[5];
  int m_VolumeScale = 0;
  int m_GameMainSceneCount = 0;
  int m_PlayViewSceneCount = 0;
  VeskGameSDK4th::Base::CFPSTimer m_FPSTimer;
  VeskGameSDK4th::Base::CKeyboard m_Keyboard;
  VeskGameSDK4th::Base::CMouse m_Mouse;
  VeskGameSDK4th::Base::CVirtualKey m_VirtualKey;
  VeskGameSDK4th::GameBase::CSceneTaskControl* m_pSceneTaskControl = nullptr;
  CConfigData m_ConfigData;
  CGameData m_GameData;
  CGameData m_SelectionGameData;
  std::unique_ptr<CTalkManager> m_pTalkManager;
  std::unique_ptr<CTalkManager> m_pPlayViewTalkManager;
  VeskGameSDK4th::GameBase::CTexturePool m_TexturePool;
  CSoundEx m_SystemSound[3];
  CGameMainScene* m_pGameMainScene = nullptr;
  // The window's Direct3D device, built with the frame.
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame m_DrawFrame;
  int m_RequestedScreenMode = 0;

 private:
  void _PlaySystemSound(int index);
};
