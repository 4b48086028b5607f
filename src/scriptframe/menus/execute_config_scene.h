// The frame's configuration screen: display mode, effects, waits, hints,
// confirmations, skip and right-click options, seven sliders with number
// read-outs and twenty voice switches, each change applied at once. Its
// whole look comes from "cfg\ConfigScene.ini"; cancel puts back what the
// screen found on entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scriptframe/execute_scene.h"
#include "scriptframe/menus/config_mater.h"
#include "scriptframe/menus/config_number.h"
#include "scriptframe/menus/menu_screen_kit.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

class CExecuteConfigScene : public IExecuteScene, public VeskGameSDK4th::GameLibrary::INotifyUpdateConfig {
 public:
  using CConfigData = VeskGameSDK4th::GameLibrary::CConfigData;

  static constexpr const char* kLayoutFile = "cfg\\ConfigScene.ini";
  static constexpr int kSliderCount = 10;
  static constexpr int kUsedSliders = 7;
  static constexpr int kNumberGlyphs = 12;
  static constexpr int kNumberPositions = 4;
  static constexpr int kWaitSpeedSlider = 3;
  // Button indexes of this screen besides the navigation.
  static constexpr int kButtonInit = 8;
  static constexpr int kButtonCancel = 9;
  static constexpr int kButtonOk = 10;
  static constexpr int kFirstOption = 11;
  static constexpr int kLastOption = 30;
  static constexpr int kFirstVoice = 40;
  static constexpr int kVoiceCount = 20;

  CExecuteConfigScene();
  ~CExecuteConfigScene() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;

  void OnUpdateConfig(const CConfigData& config) override;

  // The keys of the layout file with their lines, without effects (for
  // checking the file's grammar alone).
  static std::vector<LayoutKey> LayoutKeyTable();

  // For inspection.
  CMenuScreenKit* GetKit() const { return m_pKit.get(); }
  CConfigMater* GetSlider(int index) const;
  CConfigNumber* GetNumber(int index) const;
  POINT GetNumberPosition(int index, int p) const;
  const CConfigData& GetEntryCopy() const { return m_EntryCopy; }
  int GetApplyCount() const { return m_ApplyCount; }

 private:
  std::vector<LayoutKey> _LayoutKeys();
  void _RunCommands();
  bool _RunOptions();
  bool _RunSliders();
  void _UpdateSliders();
  void _DrawNumbers();
  int& _Config(int index);

  CConfigData m_EntryCopy;
  std::unique_ptr<CMenuScreenKit> m_pKit;
  std::unique_ptr<CConfigMater> m_pSliders[kSliderCount];
  std::unique_ptr<CConfigNumber> m_pNumbers[kSliderCount];
  POINT m_NumberPositions[kSliderCount][kNumberPositions]{};
  int m_ApplyCount = 0;
  bool m_Listening = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
