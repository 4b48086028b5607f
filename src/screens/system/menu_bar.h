// The column of nine items at the right edge of the system screens: the
// player jumps to another system screen, goes back to the screen below, or,
// after a question, goes to the title or ends the game. Its screen owns it,
// drives it (load, update, draw) and lends it its confirmation window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/mediator.h"
#include "gamebase/button.h"
#include "gamebase/motion_texture_families.h"
#include "gamebase/task.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_types.h"
#include "screens/system/button_manager.h"

class CApp;
class CConfirmationWindow;

class CMenuBar : public VeskGameSDK4th::GameBase::ITask, public VeskGameSDK4th::Base::mediator<CApp> {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum Item {
    kSave = 0,
    kLoad = 1,
    kCgView = 2,
    kPlayView = 3,
    kSoundView = 4,
    kConfig = 5,
    kTitle = 6,
    kExit = 7,
    kBack = 8,
  };
  static constexpr int kItems = 9;
  static constexpr int kLooks = 5;
  static constexpr int kBarX = 1103;
  static constexpr int kItemX = 1114;
  static constexpr int kExplanationX = 947;
  static constexpr const char* kBarFile = "obj\\e001_000.bmp";
  static constexpr const char* kItemFile = "obj\\e001_001.bmp";
  static constexpr const char* kExplanationFile = "obj\\e001_002.bmp";

  // Design position of an item's button and of its explanation.
  static POINT ItemPosition(int item);
  static POINT ExplanationPosition(int item);

  CMenuBar() = default;
  CMenuBar(const CMenuBar&) = delete;
  CMenuBar& operator=(const CMenuBar&) = delete;

  // Loads the pictures and places the items at the window's scale.
  void OnAdd() override { _LoadImages(); }
  void Update() override;
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // The bar, the items and (when explanations are on) their explanations.
  void Draw(const D3DMATRIX& matrix);
  // Before a size change; OnAdd loads again afterwards.
  void ReleaseImages();
  // Unchecks every item (enabling them again), disables the save item when no
  // game is in progress, and checks the given item.
  void Select(int item);

  void SetConfirmationWindow(CConfirmationWindow* window) { m_pConfirmationWindow = window; }
  // A system screen's bar: its pictures, a new confirmation window for the
  // screen's questions, and the screen's own item checked.
  void OpenForScreen(CApp* app, std::unique_ptr<CConfirmationWindow>& question, int item);
  // Detaches and frees the screen's confirmation window.
  void CloseQuestion(std::unique_ptr<CConfirmationWindow>& question);
  CButtonManager& GetButtonManager() { return m_ButtonManager; }
  VeskGameSDK4th::GameBase::CButton& GetButton(int item) { return m_Buttons[item]; }

  bool m_Leaving = false;
  // The item chosen last, -1 for none.
  int m_Selected = -1;
  // Set by the owner to keep the bar from taking input.
  bool m_Locked = false;

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  void _LoadImages();
  void _UpdateQuestion();
  void _Choose(int item);
  void _UncheckQuestions();

  CConfirmationWindow* m_pConfirmationWindow = nullptr;
  CTextureMulti m_BarImage;
  CTextureMulti m_ButtonImage;
  VeskGameSDK4th::GameBase::CButton m_Buttons[kItems];
  CTextureMulti m_ExplanationImage;
  VeskGameSDK4th::GameBase::CRotateFade2MotionTexture m_Explanations[kItems];
  CButtonManager m_ButtonManager;
};
