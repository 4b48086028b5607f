// The first screen of a fresh installation: the player picks one of six
// window sizes (a miniature of the desktop shows how big each would be), the
// window takes the size, a question asks whether to keep it, and a box says
// whether the screen opens again at the next start. Then the logo follows.
// While choosing, the screen is laid out for the 800 x 600 start-up window
// in fixed pixels; once a size is taken it is drawn scaled to the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "gamebase/button.h"
#include "graphics/texture_multi.h"
#include "screens/start_up/screen_size_preview.h"
#include "screens/system/button_manager.h"
#include "screens/system/change_window.h"
#include "screens/system/confirmation_window.h"
#include "screens/system/game_task.h"

class CStartUpScene : public IGameTask, public IChangeWindow {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum State : std::int32_t { kChoosing = 0, kAsking = 1, kKept = 2, kLeaving = 3, kDone = 4 };
  static constexpr int kSizeCount = 6;
  // The layout of the 800 x 600 start-up window.
  static constexpr int kSizeX = 248;
  static constexpr int kSizeY = 345;
  static constexpr int kSizePitchX = 127;
  static constexpr int kSizePitchY = 48;
  static constexpr int kOkX = 328;
  static constexpr int kOkY = 456;
  static constexpr int kBoxX = 196;
  static constexpr int kBoxY = 501;
  static constexpr int kHeadingX = 97;
  static constexpr int kHeadingY = 32;
  static constexpr int kLeaveFrames = 30;
  static constexpr int kPreviewStep = 10;

  // A size button's row of the mode table.
  struct SizeMode {
    int modeCode;
    int aspect43;
    int sizeClass;
  };
  static SizeMode ModeOfSize(int size);
  // Alpha of the OK pulse at pulse value v (100 to 200): the low 8 bits of
  // trunc(255 - 255 v / 100), as the screen has always drawn it.
  static int PulseAlpha(int v);

  CStartUpScene() = default;
  ~CStartUpScene() override;
  CStartUpScene(const CStartUpScene&) = delete;
  CStartUpScene& operator=(const CStartUpScene&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  void BeforeChangeWindow() override;
  void AfterChangeWindow() override;

  std::int32_t GetState() const { return m_State; }
  std::int32_t GetSelectedSize() const { return m_SelectedSize; }
  int GetPreviewAlpha() const { return m_PreviewAlpha; }
  int GetPulse() const { return m_Pulse.GetValue(); }
  const CStartUpSizePreview& GetPreview() const { return m_Preview; }
  CConfirmationWindow* GetConfirmationWindow() { return m_pConfirmationWindow.get(); }
  VeskGameSDK4th::GameBase::CButton& GetSizeButton(int i) { return m_SizeButtons[i]; }
  VeskGameSDK4th::GameBase::CButton& GetOkButton() { return m_OkButton; }
  VeskGameSDK4th::GameBase::CButton& GetBoxButton() { return m_BoxButton; }

 private:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;

  void _Setup();
  void _ReleaseAll();
  void _RefreshChecks();
  void _UpdateChoosing();
  void _UpdatePreview(POINT pointer);
  void _WriteMode(int size);
  void _LoadQuestionPictures();

  std::unique_ptr<CConfirmationWindow> m_pConfirmationWindow;
  CTextureMulti m_Background;
  CTextureMulti m_Heading;
  CTextureMulti m_SizeSheet;
  CTextureMulti m_OkSheet;
  CTextureMulti m_BoxSheet;
  VeskGameSDK4th::GameBase::CButton m_SizeButtons[kSizeCount];
  VeskGameSDK4th::GameBase::CButton m_OkButton;
  VeskGameSDK4th::GameBase::CButton m_BoxButton;
  CButtonManager m_SizeList;
  CButtonManager m_OkList;
  CButtonManager m_BoxList;
  CTextureMulti m_ConfirmPictures[2];
  CTextureMulti m_LowerBand;
  std::int32_t m_State = kChoosing;
  std::int32_t m_SelectedSize = -1;
  VeskGameSDK4th::Base::CLinearCounter m_LeaveWait;
  CStartUpSizePreview m_Preview;
  std::int32_t m_PreviewAlpha = 0;
  VeskGameSDK4th::Base::CLinearCounter m_Pulse;
  bool m_bRegistered = false;
  bool m_bQuestionPictures = false;
  bool m_bDrawn = false;
};
