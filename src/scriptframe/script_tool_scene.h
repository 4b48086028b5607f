// The bottom scene of a run under the external script tool: plays the talk
// scripts the tool names (on the command line, or the one in the shared
// block) one after the other on the story talk manager, then ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "scriptframe/execute_scene.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteScriptToolScene : public IExecuteScene {
 public:
  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 private:
  // Plays the listed scripts from the next index until one starts; false
  // when none is left.
  bool _PlayNextListed();
  std::int32_t _IndexAfterLoadedScript() const;
  bool _Play(const std::string& file);
  void _End();

  bool m_ListMode = false;
  std::int32_t m_NextIndex = 0;
  bool m_Ended = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
