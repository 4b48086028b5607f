/*
 * Sets up what the scenes share, then drives them pass by pass until Update returns false. The
 * constructor loads the configuration and builds on it; Run queues the first scene, and each pass
 * then brings screen size and display mode into line with the configuration before it updates and
 * draws the scene control. Scene changes go through the Request methods, which hand them to the
 * scene control that exists only during Run. A new screen size likewise waits in
 * m_RequestedScreenMode until the loop takes it up between frames, because the change tears down
 * the talk managers and the draw frame's resources.
 */
#include "screens/app.h"

#include "base/app_base.h"
#include "base/app_manager.h"
#include "base/initializer_script.h"
#include "base/string_util.h"
#include "base/unit_static.h"
#include "base/window.h"
#include "gamebase/scene_task_control.h"
#include "gamebase/task_factory.h"
#include "graphics/debug_string_layer.h"
#include "graphics/direct3d8.h"
#include "platform/win32/input_state.h"
#include "platform/win32/window.h"
#include "screens/scene_factory.h"
#include "screens/system/change_window_manager.h"
#include "sound/sound_group.h"
#include "sound/wave_sound.h"
#include "talk/script_tool_helper.h"
#include "talk/talk_manager.h"
#include "transitions/trans3d_factory.h"

using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;

using VeskGameSDK4th::Base::CInitializerScript;
using VeskGameSDK4th::Base::IWindow;
using VeskGameSDK4th::GameBase::CSceneTaskControl;
using VeskGameSDK4th::GameBase::ITaskFactory;

namespace {

// Initialising this constant is what runs the seeding: the comma drops the call's result, and the
// value itself is of no interest.
[[maybe_unused]] const bool g_Seeded = (SeedCrtRandomOnce(), true);

CApp::PassHook g_PassHook = nullptr;
void* g_PassHookUser = nullptr;
// Not owned: Run uses it as it is and frees only a factory it made itself. It stays in force until
// set again, null bringing back CSceneFactory.
ITaskFactory* g_TestSceneFactory = nullptr;

constexpr int kReturnFrames = 30;
constexpr int kTransitionNone = 0;
constexpr int kTransitionFade = 1;
// The music the sound room lists as heard from the start.
constexpr const char* kFirstHeardMusic = "bgm\\bgm09.ogg";
// The position is the sound's index: PlaySystemSound1 plays entry 0, PlaySystemSound3 entry 2.
constexpr const char* kSystemSoundFiles[3] = {"sys\\001.ogg", "sys\\002.ogg", "sys\\004.ogg"};

// Frames per second from the "FPS" setting: missing or below 1 keeps 60 (a
// negative rate would wrap to a huge one and the loop would never rest).
DWORD FramesPerSecond() {
  const int fps = CInitializerScript::GetInt("FPS");
  return fps >= 1 ? static_cast<DWORD>(fps) : VeskGameSDK4th::Base::CFPSTimer::kDefaultFPS;
}

}  // namespace

// Codes 0 to 2 are the size indices 0 to 2, and 10 to 12 are the indices 3 to 5, so 12 gives index
// 5. A null size only asks whether the code is known; for an unknown code size is left as it was.
bool CApp::ScreenModeSize(int code, SIZE* size) {
  int index = -1;
  switch (code) {
    case 0: index = 0; break;
    case 1: index = 1; break;
    case 2: index = 2; break;
    case 10: index = 3; break;
    case 11: index = 4; break;
    case 12: index = 5; break;
    default: return false;
  }
  if (size != nullptr) *size = WindowSizeOfIndex(index);
  return true;
}

void CApp::SetPassHook(PassHook hook, void* user) {
  g_PassHook = hook;
  g_PassHookUser = user;
}

void CApp::SetSceneFactoryForTest(ITaskFactory* factory) { g_TestSceneFactory = factory; }

// A reference into the configuration data itself, so assigning through it changes the setting at
// once. The index is not checked here.
int& CApp::_Config(int index) { return m_ConfigData.m_Config[static_cast<std::size_t>(index)]; }
int& CApp::_Global(int index) { return m_ConfigData.m_GlobalValue[static_cast<std::size_t>(index)]; }

// The order matters: the key bindings and the choice of start-up settings read the loaded
// configuration, and the talk manager is given pointers to the configuration, the texture pool and
// the inputs, so it comes after them.
CApp::CApp(bool talkManagerAfterFirstFrame) {
  m_Keyboard.Create();
  m_Mouse.Create();
  m_DrawFrame.Initialize();
  m_VolumeScale = 0;
  m_GameMainSceneCount = 0;
  m_PlayViewSceneCount = 0;
  m_RequestedScreenMode = 0;
  m_FPSTimer.SetFPS(FramesPerSecond());
  m_ConfigData.Load();
  // The start-up screen's settings before anything is built from them, so
  // that the talk manager is made once, as it will stay.
  if (_OpensWithStartUpScreen()) _UseStartUpScreenSettings();
  m_ConfigData.UpdateScreenSize();
  _MapVirtualKeys();
  VeskGameSDK4th::Base::CAppManager::AddWinMsgHook(this);
  // The start-up screen does not use the talk manager (its message window
  // pictures are a large part of the work before a first frame): it may be
  // made once that screen's first frame is out (see Run).
  if (!talkManagerAfterFirstFrame || !_FirstSceneIsStartUp()) CreateTalkManager();
  m_EditTextTexture.OnAdd();
  m_EditTextTexture.SetCaretColor(0xFFFFFFFFu);
}

// The talk managers were given pointers to members of this object, so they go first, while those
// members still exist. The hook registered in the constructor is taken back here, or window
// messages would reach a dead object.
CApp::~CApp() {
  delete m_pTalkManager;
  m_pTalkManager = nullptr;
  delete m_pPlayViewTalkManager;
  m_pPlayViewTalkManager = nullptr;
  VeskGameSDK4th::Base::CAppManager::RemoveWinMsgHook(this);
  m_ConfigData.Save();
}

void CApp::_MapVirtualKeys() {
  using namespace VeskGameSDK4th::Base;
  m_VirtualKey.Add(kKeyDecide, &m_Mouse, VK_LBUTTON);
  m_VirtualKey.Add(kKeyCancel, &m_Mouse, VK_RBUTTON);
  BindDecideKeys(_Config(kConfigSwapDecideKeys) != 0);
  m_VirtualKey.Add(kKeyCancel, &m_Keyboard, VK_ESCAPE);
  m_VirtualKey.Add(kKeyPageUp, &m_Keyboard, VK_PRIOR);
  m_VirtualKey.Add(kKeyPageDown, &m_Keyboard, VK_NEXT);
  m_VirtualKey.Add(kKeySkip, &m_Keyboard, VK_CONTROL);
}

void CApp::BindDecideKeys(bool swapped) {
  using namespace VeskGameSDK4th::Base;
  // Both keys leave both actions whatever they were bound to before, so the
  // swap never doubles a key; Escape stays on cancel.
  for (BYTE key : {kKeyDecide, kKeyCancel})
    for (int code : {VK_SPACE, VK_RETURN}) m_VirtualKey.Remove(key, &m_Keyboard, code);
  m_VirtualKey.Add(kKeyDecide, &m_Keyboard, swapped ? VK_RETURN : VK_SPACE);
  m_VirtualKey.Add(kKeyCancel, &m_Keyboard, swapped ? VK_SPACE : VK_RETURN);
}

// ---- Operations the scenes call ------------------------------------------------

void CApp::RequestJumpScene(int sceneKind, int transitionType, int frames) {
  // The control is set only while Run is working; a request made before or after is dropped.
  if (m_pSceneTaskControl == nullptr) return;
  m_pSceneTaskControl->RequestJumpScene(sceneKind);
  m_pSceneTaskControl->RequestTransition(transitionType, frames);
}

void CApp::RequestCallScene(int sceneKind, int frames) {
  if (m_pSceneTaskControl == nullptr) return;
  m_pSceneTaskControl->RequestCallFastScene(sceneKind);
  m_pSceneTaskControl->RequestTransition(kTransitionFade, frames);
}

void CApp::RequestReturnScene() {
  if (m_pSceneTaskControl == nullptr) return;
  m_pSceneTaskControl->RequestReturnScene();
  m_pSceneTaskControl->RequestTransition(kTransitionFade, kReturnFrames);
}

bool CApp::IsSceneChanging() { return m_pSceneTaskControl != nullptr && m_pSceneTaskControl->IsInTransition(); }

// The volume is set from the configuration at each play, which is why ApplyConfigVolumes leaves
// these sounds out.
void CApp::_PlaySystemSound(int index) {
  m_SystemSound[index].SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(_Config(kConfigEffectVolume), VeskGameSDK4th::Base::kVolumeScaleSystemSound));
  m_SystemSound[index].Play(false, 0.0);
}

// Also brings the display mode into line, switching only when it differs from the one in force.
// Music and effects are both scaled by m_VolumeScale on top of their own setting.
void CApp::ApplyConfigVolumes() {
  if (_Config(kConfigDisplayMode) != GetScreenMode()) ChangeScreenMode(_Config(kConfigDisplayMode));
  m_BgmSound.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(_Config(kConfigMusicVolume), m_VolumeScale));
  for (CSoundEx& se : m_SeSound) se.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(_Config(kConfigEffectVolume), m_VolumeScale));
  m_ConfigData.NotifyUpdateConfig();
}

void CApp::CreateTalkManager() {
  // The old manager is gone before the new one is built, so pointers kept to it elsewhere are dead
  // after this call.
  delete m_pTalkManager;
  m_pTalkManager = new CTalkManager(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, false);
}

void CApp::CreatePlayViewTalkManager() {
  delete m_pPlayViewTalkManager;
  m_pPlayViewTalkManager = new CTalkManager(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, true);
}

// Works from the window inwards and back: hidden and windowed first, then everything bound to the
// device is let go, the client area resized, and the same things rebuilt in reverse. The play view
// talk manager is not rebuilt; it stays null until CreatePlayViewTalkManager is called.
void CApp::ChangeScreenSize() {
  IWindow* window = GetApp() ? GetApp()->GetWindow() : nullptr;
  if (window) window->Hide();
  ChangeScreenMode(0);
  CChangeWindowManager::GetInstance()->NotifyBeforeChangeWindow();
  delete m_pTalkManager;
  m_pTalkManager = nullptr;
  delete m_pPlayViewTalkManager;
  m_pPlayViewTalkManager = nullptr;
  // Nothing may stay bound to the old device: the window's resources are put
  // aside as for a reset and come back on the new one.
  m_DrawFrame.FinalizeForReset();
  SIZE size{};
  // With a code that names no size the client area stays as it is, but the rest of the change
  // still runs.
  if (window && ScreenModeSize(_Config(kConfigScreenMode), &size)) window->SetClientSize(size.cx, size.cy);
  m_DrawFrame.Reinitialize();
  m_ConfigData.UpdateScreenSize();
  CreateTalkManager();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindow();
  CChangeWindowManager::GetInstance()->NotifyAfterChangeWindowDone();
  // The change itself ran windowed, so the configured mode is put back last, before the window
  // shows again. Only 0, 16 and 32 are accepted.
  const int mode = _Config(kConfigDisplayMode);
  if (mode == 0 || mode == 16 || mode == 32) ChangeScreenMode(mode);
  if (window) window->Show();
}

LRESULT CApp::OnWinMsg(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_PAINT) return 0;
  PAINTSTRUCT paint{};
  // The pair marks the area as painted; without it Windows would go on sending WM_PAINT. The
  // rectangle to present stays readable in the local structure afterwards.
  BeginPaint(hwnd, &paint);
  EndPaint(hwnd, &paint);
  // Before the first frame the window shows black as it is: presenting the
  // empty back buffer would only make the first frame later.
  if (m_bPresented && !m_DrawFrame.IsDeviceLost()) m_DrawFrame.Present(paint.rcPaint);
  return 1;
}

// ---- The frame loop ------------------------------------------------------------

void CApp::_QueueFirstScene() {
  if (VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->IsAttached()) {
    RequestJumpScene(SceneKind::kBeginScript, kTransitionNone, 0);
  } else if (_Global(kGlobalStartUpDone) != 0) {
    RequestJumpScene(_Config(kConfigStartWithLogo) != 0 ? SceneKind::kLogo : SceneKind::kStartUp, kTransitionNone, 0);
  } else {
    RequestJumpScene(SceneKind::kStartUp, kTransitionFade, 0);
  }
}

// Fills two runs of kWindowSizeCount neighbouring global slots, indexed as WindowSizeOfIndex is.
// Without a Direct3D object no size counts as available in full screen.
void CApp::_MarkScreenSizes() {
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
  for (int i = 0; i < kWindowSizeCount; ++i)
    _Global(kGlobalTooLarge + i) = FitsScreenSize(desktopWidth, i, desktopHeight) ? 0 : 1;
  VeskGameSDK4th::Base::Graphics::CDirect3D8* d3d = m_DrawFrame.GetDirect3D8();
  for (int i = 0; i < kWindowSizeCount; ++i) {
    const SIZE size = WindowSizeOfIndex(i);
    _Global(kGlobalFullScreenSize + i) = d3d != nullptr && d3d->HasDisplayMode(size.cx, size.cy) ? 1 : 0;
  }
}

void CApp::_RestoreTasks() {
  if (m_pSceneTaskControl) m_pSceneTaskControl->Restore();
  if (m_pTalkManager) m_pTalkManager->Restore();
  if (m_pPlayViewTalkManager) m_pPlayViewTalkManager->Restore();
}

bool CApp::_FirstSceneIsStartUp() {
  // As _QueueFirstScene chooses.
  if (VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->IsAttached()) return false;
  // With the start-up done and the logo wanted, the logo comes first and this is false; changing
  // either setting makes it true. A change to the choice in _QueueFirstScene must be repeated
  // here.
  return _Global(kGlobalStartUpDone) == 0 || _Config(kConfigStartWithLogo) == 0;
}

bool CApp::_OpensWithStartUpScreen() {
  return _Config(kConfigStartWithLogo) == 0 || _Global(kGlobalStartUpDone) == 0;
}

// Overwrites the live configuration, so the destructor saves these values unless something changes
// them again. Only the full-screen modes 16 and 32 are turned to windowed; another display mode is
// kept.
void CApp::_UseStartUpScreenSettings() {
  // The start-up screen always opens windowed at 800 x 600.
  if (_Config(kConfigDisplayMode) == 32 || _Config(kConfigDisplayMode) == 16) _Config(kConfigDisplayMode) = 0;
  _Config(kConfigScreenMode) = 12;
  _Config(kConfigAspect43) = 1;
  _Config(kConfigSizeClass) = 2;
  _Config(kConfigChosenScreenMode) = 12;
}

// False also without a window, outside windowed mode or for an unknown code, and Run then goes
// through the full size change.
bool CApp::_ClientHasScreenModeSize() {
  SIZE size{};
  if (GetHWnd() == nullptr || GetScreenMode() != 0 || !ScreenModeSize(_Config(kConfigScreenMode), &size)) return false;
  RECT client{};
  GetClientRect(GetHWnd(), &client);
  return client.right - client.left == size.cx && client.bottom - client.top == size.cy;
}

void CApp::_FitClientToScreenMode() {
  IWindow* window = GetApp() ? GetApp()->GetWindow() : nullptr;
  // A minimised window has no client area worth comparing and would be resized for nothing.
  if (window == nullptr || window->IsIconic()) return;
  SIZE size{};
  if (!ScreenModeSize(_Config(kConfigScreenMode), &size)) return;
  RECT client{};
  GetClientRect(GetHWnd(), &client);
  if (client.right - client.left == size.cx && client.bottom - client.top == size.cy) return;
  window->SetPosition(0, 0);
  window->SetClientSize(size.cx, size.cy);
  // The resize leaves the device to be restored for the new client area, and the scenes and talk
  // managers after it.
  m_DrawFrame.RestoreDevice();
  _RestoreTasks();
}

// Runs on each active pass, so a new size class shows on the next one: class 0 gives height 16,
// class 2 gives 10. The text being composed gets the same font as the text already entered, and an
// unknown class changes nothing.
void CApp::_SetEditFontSize() {
  int height = 0;
  switch (_Config(kConfigSizeClass)) {
    case 0: height = 16; break;
    case 1: height = 12; break;
    case 2: height = 10; break;
    default: return;
  }
  for (auto* text : {&m_EditTextTexture.GetTextTexture(), &m_EditTextTexture.GetCompositionTexture()}) {
    text->GetFont().m_Height = height;
    text->GetFont().m_Width = 0;
  }
  m_EditTextTexture.SetCaretWidth(height);
}

void CApp::Run() {
  using VeskGameSDK4th::Base::CWaveSound;
  using VeskGameSDK4th::Base::Auxiliary::CDebugStringLayer3D;

  const bool wantOverlay =
      VeskGameSDK4th::Base::StringToInt(CInitializerScript::GetString("DebugMode")) != 0;
  for (int i = 0; i < 3; ++i) m_SystemSound[i].Load(kSystemSoundFiles[i]);
  if (_Config(kConfigScreenMode) < 0) _Config(kConfigScreenMode) = 0;
  if (_OpensWithStartUpScreen()) {
    _UseStartUpScreenSettings();
    // The window is made at the start-up size already; one made otherwise
    // (a caller's own window) is changed to it.
    if (!_ClientHasScreenModeSize()) ChangeScreenSize();
  }
  // Done after any start-up size change, so that it asks the Direct3D object that is then in
  // place.
  _MarkScreenSizes();
  m_ConfigData.SetSoundViewPlayed(kFirstHeardMusic);
  ApplyConfigVolumes();
  std::unique_ptr<CDebugStringLayer3D> overlay;
  if (wantOverlay) overlay = std::make_unique<CDebugStringLayer3D>();

  // The factories are declared before the scene control that points to them, so they outlive it
  // even when Run is left early.
  std::unique_ptr<ITaskFactory> ownFactory;
  ITaskFactory* sceneFactory = g_TestSceneFactory;
  if (sceneFactory == nullptr) {
    ownFactory = std::make_unique<CSceneFactory>(this);
    sceneFactory = ownFactory.get();
  }
  VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory transFactory;
  auto control = std::make_unique<CSceneTaskControl>();
  control->SetSceneFactory(sceneFactory);
  control->GetTaskControl().SetTransFactory(&transFactory);
  // Must be set before the first scene is queued, since RequestJumpScene does nothing while it is
  // null.
  m_pSceneTaskControl = control.get();
  _QueueFirstScene();
  // Shown once, with its size and device as they will stay (the start-up
  // size change above shows it already).
  if (IWindow* shown = GetApp() ? GetApp()->GetWindow() : nullptr; shown && !IsWindowVisible(GetHWnd())) shown->Show();
  BringWindowToTop(GetHWnd());
  // Starts equal to the configuration; otherwise the 0 from the constructor would count as a
  // request on the first pass and, with code 12 configured, resize the window.
  m_RequestedScreenMode = _Config(kConfigScreenMode);

  m_FPSTimer.Reset();
  IWindow* window = GetApp() ? GetApp()->GetWindow() : nullptr;
  int pass = 0;
  while (Update()) {
    if (g_PassHook) g_PassHook(pass, this, g_PassHookUser);
    ++pass;
    // A size change is carried out here, when no scene is in the middle of its update or drawing.
    // The request wins over the configuration: a code written only to the configuration is put
    // back on the next pass.
    if (_Config(kConfigScreenMode) != m_RequestedScreenMode) {
      _Config(kConfigScreenMode) = m_RequestedScreenMode;
      ChangeScreenSize();
    }
    if (GetScreenMode() != _Config(kConfigDisplayMode)) {
      // A switch made by the window itself reaches the configuration.
      _Config(kConfigDisplayMode) = GetScreenMode();
      // The configuration was set just above, so the comparison in ApplyConfigVolumes finds no
      // difference and does not switch the window back.
      ApplyConfigVolumes();
    }
    _FitClientToScreenMode();
    const bool iconic = window != nullptr && window->IsIconic();
    // Without a window object the game counts as active, so it does not stand still.
    const bool active = window == nullptr || (window->IsActive() && !iconic);
    if (active) {
      // Only the first active pass after a muted one restores the sounds.
      if (m_bMuted) CWaveSound::RestoreAll();
      m_bMuted = false;
      m_Keyboard.Update();
      m_Mouse.Update();
      // Tasks are restored only once the device is back; while it stays lost the scenes still
      // update but nothing is drawn.
      if (m_DrawFrame.IsDeviceLost() && m_DrawFrame.RestoreDevice()) _RestoreTasks();
      m_EditTextTexture.Update();
      if (m_EditTextTexture.IsEditing()) m_EditTextTexture._UpdateCaretPos();
      _SetEditFontSize();
      m_FPSTimer.BeginUpdate();
      m_pSceneTaskControl->Update();
      m_FPSTimer.EndUpdate();
      // A skipped frame leaves out only the drawing: the scene update above has already run, so
      // the game keeps its speed.
      if (!m_FPSTimer.IsFrameSkip() && !m_DrawFrame.IsDeviceLost() && m_DrawFrame.BeginScene()) {
        m_pSceneTaskControl->Draw();
        if (overlay) overlay->Update();
        m_DrawFrame.EndScene();
        m_DrawFrame.Present();
        // From here on OnWinMsg may answer a paint with the back buffer, and a talk manager put
        // off by the constructor may be made.
        m_bPresented = true;
        if (overlay) overlay->EndFrame();
      }
    } else {
      // An inactive pass does not update the scenes, so the game stands still, but it goes on
      // drawing them. The sounds are muted once, on the first such pass.
      if (!m_bMuted) CWaveSound::MuteAll();
      m_bMuted = true;
      // Set again on each inactive pass, so the full count of 2 is in place when the window
      // becomes active.
      m_Keyboard.SetGuardFrames(2);
      m_Mouse.SetGuardFrames(2);
      // A lost device is not restored while the window is minimised; that waits for a pass on
      // which it is not.
      if (m_DrawFrame.IsDeviceLost() && !iconic && m_DrawFrame.RestoreDevice()) _RestoreTasks();
      if (!m_FPSTimer.IsFrameSkip() && !m_DrawFrame.IsDeviceLost() && m_DrawFrame.BeginScene()) {
        m_pSceneTaskControl->Draw();
        m_DrawFrame.EndScene();
        m_DrawFrame.Present();
        m_bPresented = true;
      }
    }
    // Comes after the first frame has been presented, so this work does not delay it. On later
    // passes the pointer is normally set and nothing happens.
    if (m_pTalkManager == nullptr && m_bPresented) CreateTalkManager();
    // Our presenter never waits for the display, whatever swap effect the
    // device chose: the pacer always rests.
    m_FPSTimer.Wait();
  }

  // Cleared before the control is destroyed, so a request made by a scene on its way out is
  // dropped and does not reach a half-destroyed object.
  m_pSceneTaskControl = nullptr;
  control.reset();
  overlay.reset();
}

// Built from the same constants that Run loads and marks as played, so a renamed file changes in
// both places at once.
std::vector<std::string> CApp::FixedFiles() {
  return {kFirstHeardMusic, kSystemSoundFiles[0], kSystemSoundFiles[1], kSystemSoundFiles[2]};
}
