/*
 * Wires a script-driven frame to the application when the scene is added, and copies its settings
 * back when the scene is destroyed. OnAdd passes on the window size, draw device and input objects
 * before it queues the first scene. Without an owner neither step reaches the application.
 */
#include "screens/begin_scene.h"

#include "base/app_base.h"
#include "base/window.h"
#include "gamebase/scene_task_control.h"
#include "screens/app.h"
#include "talk/script_tool_helper.h"

using VeskGameSDK4th::GameFrameWithScript::FrameSceneKind::kScriptTool;

CBeginSceneBase::~CBeginSceneBase() {
  // The application saves its own configuration after the frame has saved
  // the frame's: hand it the frame's settings and read marks, or the older
  // copy would be written over them.
  if (m_owner == nullptr) return;
  m_Frame.m_ConfigData.CopyTo(m_owner->m_ConfigData);
  m_owner->m_ConfigData.m_ReadChecker = m_Frame.m_ConfigData.m_ReadChecker;
}

void CBeginSceneBase::OnAdd() {
  m_Frame.OnAdd();
  if (m_owner == nullptr) return;
  CApp& app = *m_owner;
  m_Frame.m_pApp = app.GetApp();
  // With no window, the frame keeps the screen size already in its configuration.
  if (VeskGameSDK4th::Base::IWindow* window = m_Frame.m_pApp ? m_Frame.m_pApp->GetWindow() : nullptr) {
    const SIZE size = window->GetClientSize();
    m_Frame.m_ConfigData.m_ScreenWidth = size.cx;
    m_Frame.m_ConfigData.m_ScreenHeight = size.cy;
  }
  m_Frame.m_pDrawFrame = &app.m_DrawFrame;
  m_Frame.m_pKeyboard = &app.m_Keyboard;
  m_Frame.SetMouse(&app.m_Mouse);
  m_Frame.SetVirtualKey(&app.m_VirtualKey);
  m_Frame.m_SystemSound1.Load(kSystemSoundFiles[0]);
  m_Frame.m_SystemSound2.Load(kSystemSoundFiles[1]);
  m_Frame.m_SystemSound3.Load(kSystemSoundFiles[2]);
  // Must run before the branch below, which reads the default file and label. The base version
  // changes nothing, so the frame's own values stand.
  _SetDefaultScript();
  // An attached script tool takes the place of the default script: its scene gets empty names and
  // a transition request of 0, 0.
  if (VeskGameSDK4th::GameLibrary::CScriptToolHelper::GetInstance()->IsAttached()) {
    m_Frame.m_GameData.SetCurrentScene(kScriptTool, "", "");
    m_Frame.GetSceneTaskControl()->RequestJumpScene(kScriptTool);
    m_Frame.GetSceneTaskControl()->RequestTransition(0, 0);
  } else {
    m_Frame.JumpScriptScene(m_Frame.m_DefaultScriptFile, m_Frame.m_DefaultScriptLabel, 0, 0);
  }
}

void CBeginScene::_SetDefaultScript() {
  m_Frame.m_DefaultScriptFile = "pg\\main.txt";
  m_Frame.m_DefaultScriptLabel = "scene";
}
