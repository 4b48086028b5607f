// The frame's play view: the replay rooms, unlocked by their room flags, as
// pages of thumbnails by category. A click only marks the room.
#pragma once

#include <memory>
#include <vector>

#include "scriptframe/execute_scene.h"
#include "scriptframe/menus/paged_grid.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecutePlayViewScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;

  static constexpr const char* kLayoutFile = "cfg\\PlayViewScene.ini";

  CExecutePlayViewScene() = default;
  ~CExecutePlayViewScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;
  void OnUpdateConfig(const CConfigData& /*config*/) override {}

  void SelectCategory(int category);
  void SelectPage(int page);

  // The category's rooms as cells show them: unlocked by the room's flag.
  static std::vector<GridEntry> Entries(const CConfigData& config, int category);

  CPagedGrid* GetGrid() const { return m_pGrid.get(); }

 private:
  std::unique_ptr<CPagedGrid> m_pGrid;
  bool m_Listening = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
