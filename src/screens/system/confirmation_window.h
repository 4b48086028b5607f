// The yes/no question a screen puts over itself before it leaves: it dims
// the screen, slides in a decorated pair of answers under the question's
// panel, flashes once and waits. Its owner drives it (input, update, draw)
// and reads the state and the answer; it is in no task list. With
// confirmations turned off it answers yes at once and shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/counter.h"
#include "base/mediator.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "graphics/texture_multi.h"
#include "screens/system/two_cell_frame.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"

class CApp;

// The two halves of a frame that slide in around each answer.
class CAnswerFrame : public CTwoCellFrame {
 public:
  void Open(const std::string& picture, VeskGameSDK4th::GameLibrary::CConfigData* config);
  void Close();
  void Update();
  void Draw(float scale);

  int GetOffset(int cell) const { return m_Offset[cell].GetValue(); }
  int GetAlpha(int cell) const { return m_Alpha[cell].GetValue(); }

  // Where the frames sit, in the 1280-wide design.
  static constexpr int kPositions[2][2] = {{351, 228}, {695, 228}};
  static constexpr const char* kFirstSound = "se\\se_533b.ogg";
  static constexpr const char* kSecondSound = "se\\se_531.ogg";

 private:
  VeskGameSDK4th::Base::CQuadraticCounter m_Offset[2];
  VeskGameSDK4th::Base::CQuadraticCounter m_Alpha[2];
};

class CConfirmationWindow : public VeskGameSDK4th::GameBase::ITask, public VeskGameSDK4th::Base::mediator<CApp> {
 public:
  // The files it loads by a fixed name (joined in screens/screen_files.cpp).
  static std::vector<std::string> FixedFiles();
  enum State : std::int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };
  enum Answer : std::int32_t { kNone = -1, kYes = 0, kNo = 1 };
  // Questions.
  static constexpr int kQuitGame = 0;
  static constexpr int kBackToTitle = 1;
  static constexpr int kLoadSave = 2;
  static constexpr int kSaveNew = 3;
  static constexpr int kOverwrite = 4;
  static constexpr int kBackToChoice = 5;
  static constexpr int kKeepScreenSize = 6;

  static constexpr const char* kPanelFile = "obj\\a003_000.bmp";
  static constexpr const char* kFrameFile = "obj\\a003_001.bmp";
  static constexpr const char* kAnswerFile = "obj\\a003_002.bmp";

  explicit CConfirmationWindow(CApp* app = nullptr);
  ~CConfirmationWindow() override;
  CConfirmationWindow(const CConfirmationWindow&) = delete;
  CConfirmationWindow& operator=(const CConfirmationWindow&) = delete;

  void Open(int question);
  void Close();
  void SetInput(bool clicked, int x, int y);
  bool IsAnimating() const { return m_State == kOpening || m_State == kClosing; }

  std::int32_t GetState() const { return m_State; }
  std::int32_t GetAnswer() const { return m_Answer; }
  std::int32_t GetQuestion() const { return m_Question; }
  VeskGameSDK4th::GameBase::CButton& GetButton(int i) { return m_Buttons[i]; }
  const CAnswerFrame& GetFrame() const { return m_Frame; }

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

 private:
  bool _ConfirmationsOn() const;
  float _Scale() const;
  SIZE _ClientSize() const;

  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Panel;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_AnswerSheet;
  VeskGameSDK4th::GameBase::CButton m_Buttons[2];
  std::int32_t m_Question = 0;
  std::int32_t m_State = kClosed;
  VeskGameSDK4th::Base::CLinearCounter m_Fade;
  std::int32_t m_Answer = kNone;
  std::int32_t m_PanelColumn = 0;
  std::int32_t m_PanelAlpha = 0;
  CAnswerFrame m_Frame;
  VeskGameSDK4th::Base::CQuadraticCounter m_Flash;
  std::int32_t m_FlashStart = 200;
  std::int32_t m_OpeningStep = -1;  // -1 idle, 0 waiting for the frame, 10 flash
};
