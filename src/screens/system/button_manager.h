// One group of a screen's buttons: the pointer goes to the first button under
// it only, so overlapping buttons never both react; a button's explanation
// plays while the pointer is on it. Neither the buttons nor the explanations
// belong to the manager.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/mediator.h"
#include "gamebase/button.h"
#include "gamebase/motion_texture.h"
#include "gamebase/task.h"

class CApp;

struct BUTTON_INFO {
  VeskGameSDK4th::GameBase::CButton* button = nullptr;
  VeskGameSDK4th::GameBase::CMotionTextureBase* explanation = nullptr;  // may be null, may be shared
  std::int32_t alpha = 255;
};

class CButtonManager : public VeskGameSDK4th::GameBase::ITask, public VeskGameSDK4th::Base::mediator<CApp> {
 public:
  static constexpr std::int32_t kModeInactive = 0;
  static constexpr std::int32_t kModeActive = 2;

  CButtonManager() = default;
  ~CButtonManager() override;
  CButtonManager(const CButtonManager&) = delete;
  CButtonManager& operator=(const CButtonManager&) = delete;

  void Add(VeskGameSDK4th::GameBase::CButton* button, VeskGameSDK4th::GameBase::CMotionTextureBase* explanation);
  // Forgets every entry; the buttons and explanations stay as they are.
  void Clear() { m_Entries.clear(); }
  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  BUTTON_INFO& GetEntry(int index) { return m_Entries[static_cast<std::size_t>(index)]; }

  void SetInput(bool clicked, int x, int y);

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  void DrawMatrix(const D3DMATRIX& matrix, D3DCOLOR color);
  void DrawButtonsMatrix(const D3DMATRIX& matrix);
  void DrawExplanationsMatrix(const D3DMATRIX& matrix);

  bool IsShowing() const { return m_Mode == kModeActive; }
  bool IsMouseEnter(int index) { return GetEntry(index).button->IsMouseEnter(); }
  bool IsCheckOnNow(int index) { return GetEntry(index).button->IsCheckOnNow(); }
  void ResetCheck(int index) { GetEntry(index).button->ResetCheck(); }

  std::int32_t m_Mode = kModeInactive;

 private:
  bool _ShowExplanations() const;
  void DrawButtonsMatrixColored(const D3DMATRIX& matrix, D3DCOLOR color);

  std::vector<BUTTON_INFO> m_Entries;
};

// A screen's button lists go live once their buttons are added, and inactive
// and empty before the buttons' pictures go.
void ActivateButtonManagers(CApp* app, std::span<CButtonManager* const> managers);
void DeactivateButtonManagers(std::span<CButtonManager* const> managers);
inline void ActivateButtonManagers(CApp* app, std::initializer_list<CButtonManager*> managers) {
  ActivateButtonManagers(app, std::span(managers.begin(), managers.size()));
}
inline void DeactivateButtonManagers(std::initializer_list<CButtonManager*> managers) {
  DeactivateButtonManagers(std::span(managers.begin(), managers.size()));
}
