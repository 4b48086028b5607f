// The two application scenes that hold the script-driven frame: each owns a
// whole frame, hands it the application's window, draw frame and input,
// loads its system sounds and queues its first scene; everything the player
// sees while one is current comes from the frame.
#pragma once

#include <string>

#include "screens/system/game_task.h"
#include "scriptframe/game_frame_with_script.h"

class CBeginSceneBase : public IGameTask {
 public:
  using CGameFrameWithScript = VeskGameSDK4th::GameFrameWithScript::CGameFrameWithScript;

  static constexpr const char* kSystemSoundFiles[3] = {"sys\\004.ogg", "sys\\001.ogg", "sys\\002.ogg"};

  ~CBeginSceneBase() override;

  void OnAdd() override;
  void Update() override { m_Frame.Update(); }
  void Draw() override { m_Frame.Draw(); }
  void Restore() override { m_Frame.Restore(); }
  void Suspend() override { m_Frame.Suspend(); }
  void Resume() override { m_Frame.Resume(); }
  void OnRemove() override { m_Frame.OnRemove(); }

  CGameFrameWithScript& GetFrame() { return m_Frame; }

 protected:
  // The first script of the frame, set before its first scene is queued.
  virtual void _SetDefaultScript() {}

  // The application has read the settings and recovered the save folder.
  CGameFrameWithScript m_Frame{false};
};

// Starts "pg\main.txt" at "scene"; no screen of the game asks for it.
class CBeginScene : public CBeginSceneBase {
 protected:
  void _SetDefaultScript() override;
};

// Keeps the frame's own first script; the first scene when the script tool
// started the program.
class CBeginScriptScene : public CBeginSceneBase {};
