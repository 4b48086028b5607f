// The scene that runs one scene script from a named entry function: it opens
// the script's machine, registers the script task's and the frame's natives,
// runs the file and calls the entry function; from then on the script task
// wakes the script every frame. A mistake in the script reaches the maker as
// one line naming the file and line, and the scene goes on idle.
#pragma once

#include <string>

#include "scriptframe/execute_scene.h"
#include "scriptframe/game_script.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteScriptScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr int kInitialStack = 1024;

  CExecuteScriptScene(std::string file, std::string label) : m_ScriptFile(std::move(file)), m_Label(std::move(label)) {}

  void OnAdd() override;
  void Update() override { m_Script.Update(); }
  void Draw() override;
  void Restore() override { m_Script.Restore(); }
  void Suspend() override { m_Script.Suspend(); }
  void Resume() override { m_Script.Resume(); }
  void OnRemove() override;
  // The sound groups follow the music, effect and voice volumes.
  void OnUpdateConfig(const GameLibrary::CConfigData& config) override;

  const std::string& GetScriptFile() const { return m_ScriptFile; }
  const std::string& GetLabel() const { return m_Label; }
  CGameScript& GetScript() { return m_Script; }

  // The maker's message of a script error: "vesk: script error: FILE:LINE:
  // MESSAGE" on stderr and in the log.
  // encoding: a compile error, which a UTF-8 file may explain.
  void _ReportError(const std::string& source, int line, int column, const std::string& message,
                    bool encoding = false);
  // "vesk: script error: TEXT" on stderr and in the log.
  void ReportLine(const std::string& text);

 private:
  static void _CompileError(HSQUIRRELVM vm, const SQChar* desc, const SQChar* source, SQInteger line,
                            SQInteger column);
  static SQInteger _RuntimeError(HSQUIRRELVM vm);
  void _Open();
  // loaded: the file ran, so a missing entry function is the maker's to hear of.
  void _CallEntry(bool loaded);

  CGameScript m_Script;
  std::string m_ScriptFile;
  std::string m_Label;
  int m_Errors = 0;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
