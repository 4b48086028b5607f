// The scene that runs one scene script from a named entry function. Until
// the script task exists it holds its file and label and shows black.
#pragma once

#include <string>

#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteScriptScene : public IExecuteScene {
 public:
  CExecuteScriptScene(std::string file, std::string label) : m_ScriptFile(std::move(file)), m_Label(std::move(label)) {}

  void OnAdd() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  const std::string& GetScriptFile() const { return m_ScriptFile; }
  const std::string& GetLabel() const { return m_Label; }

 private:
  std::string m_ScriptFile;
  std::string m_Label;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
