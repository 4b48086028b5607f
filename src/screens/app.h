// The game's application object: everything the screens share (pacer, input,
// configuration and game data, talk managers, texture cache, sound channels,
// text entry, draw frame) and the frame loop that runs the scenes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/app_frame.h"
#include "base/fps_timer.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/virtual_key.h"
#include "base/win_msg_hook.h"
#include "gamebase/edit_text_texture.h"
#include "gamebase/texture_pool.h"
#include "graphics/draw_frame.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"
#include "talk/game_data.h"

namespace VeskGameSDK4th::GameBase {
class CSceneTaskControl;
class ITaskFactory;
}  // namespace VeskGameSDK4th::GameBase
namespace VeskGameSDK4th::GameLibrary {
class CTalkManager;
}  // namespace VeskGameSDK4th::GameLibrary

class CGameMainScene;

class CApp : public VeskGameSDK4th::Base::CAppFrame, public VeskGameSDK4th::Base::IWinMsgHook {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  using CSoundEx = VeskGameSDK4th::Base::CSoundEx;
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;
  using CGameData = VeskGameSDK4th::GameLibrary::CGameData;
  using CTalkManager = VeskGameSDK4th::GameLibrary::CTalkManager;
  using CSceneTaskControl = VeskGameSDK4th::GameBase::CSceneTaskControl;

  // The client size of a screen-mode code; false for a code naming no size.
  static bool ScreenModeSize(int code, SIZE* size);

  // Must run on the application thread once its window exists.
  // The program's own application (talkManagerAfterFirstFrame) makes its
  // talk manager once the start-up screen's first frame is out, when that
  // screen comes first; otherwise, and for a caller driving scenes itself,
  // it is made here.
  explicit CApp(bool talkManagerAfterFirstFrame = false);
  ~CApp() override;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  void Run() override;

  LRESULT OnWinMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

  void RequestJumpScene(int sceneKind, int transitionType, int frames);
  void RequestCallScene(int sceneKind, int frames);
  void RequestReturnScene();
  bool IsSceneChanging();
  void PlaySystemSound1() { _PlaySystemSound(0); }
  void PlaySystemSound2() { _PlaySystemSound(1); }
  void PlaySystemSound3() { _PlaySystemSound(2); }
  void ApplyConfigVolumes();
  void ChangeScreenSize();
  void CreateTalkManager();
  void CreatePlayViewTalkManager();
  void _MapVirtualKeys();
  // Puts Space and Return on decide and cancel, the other way round when
  // swapped (kConfigSwapDecideKeys).
  void BindDecideKeys(bool swapped);

  // Test hooks. The pass hook runs at the start of every pass of the frame
  // loop on the application thread, with the pass number from 0. The scene
  // factory, when set, replaces the game's own for the next Run.
  using PassHook = void (*)(int pass, CApp* app, void* user);
  static void SetPassHook(PassHook hook, void* user);
  static void SetSceneFactoryForTest(VeskGameSDK4th::GameBase::ITaskFactory* factory);

  CSoundEx m_BgmSound;
  CSoundEx m_SeSound[5];
  int m_VolumeScale = 0;
  int m_GameMainSceneCount = 0;
  int m_PlayViewSceneCount = 0;
  VeskGameSDK4th::Base::CFPSTimer m_FPSTimer;
  VeskGameSDK4th::Base::CKeyboard m_Keyboard;
  VeskGameSDK4th::Base::CMouse m_Mouse;
  VeskGameSDK4th::Base::CVirtualKey m_VirtualKey;
  CSceneTaskControl* m_pSceneTaskControl = nullptr;
  CConfigData m_ConfigData;
  CGameData m_GameData;
  CGameData m_SelectionGameData;
  CTalkManager* m_pTalkManager = nullptr;
  CTalkManager* m_pPlayViewTalkManager = nullptr;
  VeskGameSDK4th::GameBase::CTexturePool m_TexturePool;
  CSoundEx m_SystemSound[3];
  CGameMainScene* m_pGameMainScene = nullptr;
  VeskGameSDK4th::GameBase::CEditTextTexture m_EditTextTexture;
  VeskGameSDK4th::Base::Graphics::CDirect3DDrawFrame m_DrawFrame;
  bool m_CgViewReturn = false;
  int m_CgViewCategory = 0;
  int m_CgViewIndex = 0;
  int m_RequestedScreenMode = 0;

 private:
  void _PlaySystemSound(int index);
  void _QueueFirstScene();
  void _MarkScreenSizes();
  bool _OpensWithStartUpScreen();
  // The first scene queued is the start-up screen.
  bool _FirstSceneIsStartUp();
  void _UseStartUpScreenSettings();
  bool _ClientHasScreenModeSize();
  void _FitClientToScreenMode();
  void _RestoreTasks();
  void _SetEditFontSize();
  int& _Config(int index);
  int& _Global(int index);

  // The wave sounds were last muted (inactive pass) rather than restored.
  bool m_bMuted = false;
  // A frame of the game has been presented: before it, a paint has nothing
  // to show but the empty back buffer.
  bool m_bPresented = false;
};
