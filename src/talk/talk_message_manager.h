// The message window of one talk engine: reads its look from the settings and
// a button declaration file, turns the window and text requests of the talk
// engine into steps of its four tasks, and keeps the window's save record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mediator.h"
#include "gamebase/task.h"
#include "talk/config_data.h"
#include "talk/talk_manager_data.h"
#include "talk/talk_msg_task.h"
#include "talk/talk_msg_win_task.h"

namespace VeskGameSDK4th::Base {
class CScriptReader;
}

namespace VeskGameSDK4th::GameLibrary {

class CTalkManager;

// One button of a message window declaration file, positions already scaled.
struct MsgButtonDecl {
  int slot = 0;
  int id = -1;  // button function, -1 for none
  std::string picture;
  int behaviour = 0;
  int x = 0;
  int y = 0;
  int columns = 0;
  int rows = 0;
  CTalkMsgWinTask::ButtonCells cells;
  std::string helpFile;
  int helpX = 0;
  int helpY = 0;
  int helpColumns = 0;
  int helpRows = 0;
  int helpColumn = 0;
  int helpRow = 0;
  int helpMotion = 0;
};

struct MsgButtonDeclFile {
  bool disableWaitMark = false;
  std::vector<MsgButtonDecl> buttons;  // in file order, each slot once at most
};

// Reads a declaration file: "#under", "#inner" and "#under2" entries take
// slots 0.., 20.. and 40..; x and help x are scaled, y and help y scaled and
// moved down by yOffset. name names the file in traces.
MsgButtonDeclFile ReadMsgButtonDecl(Base::CScriptReader& reader, float scale, int yOffset, const std::string& name);

class CTalkMessageManager : public GameBase::ITask, public Base::mediator<CTalkManager> {
 public:
  static constexpr int kButtonIdCount = 100;
  enum ButtonId : int {
    kSave = 0,
    kLoad = 1,
    kQuickSave = 2,
    kQuickLoad = 3,
    kBackSelection = 4,
    kAuto = 5,
    kSkip = 6,
    kHideWin = 7,
    kConfig = 8,
    kTitle = 9,
    kExit = 10,
    kBackText = 11,
    kNextText = 12,
    kVoice = 13,
    kGotoSystem = 14,
    kReturnSystem = 15,
  };

  CTalkMessageManager(CConfigData* config, bool playView);
  ~CTalkMessageManager() override;
  CTalkMessageManager(const CTalkMessageManager&) = delete;
  CTalkMessageManager& operator=(const CTalkMessageManager&) = delete;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;

  void ShowWindow();
  void ShowWindowNow();
  // Erases the text, then hides the window with its motion.
  void HideWindow();
  void HideWindowNow();
  // Erases the text and asks for the hide motion, unless the window is
  // hidden or hiding already or an immediate hide is pending.
  void HideWindowWithMotion();
  bool IsWindowVisible() const;
  // The name the game screens use.
  bool IsWindowActive() const { return IsWindowVisible(); }
  bool IsWindowMoving() const;
  bool IsWindowOpening() const;

  void SetMessage(const MSG_INFO& message);
  void ShowTextNow();
  // Types the current message in once the window is up.
  void ShowText();
  void EraseText();
  bool IsTextBusy() const;
  bool IsTextShowing() const;
  bool IsTextErasing() const;
  bool IsVoiceBusy();

  void SetCharWait(int frames);
  void SetEraseWait(int frames);
  void SetShowMotion(int kind, int frames);
  void SetEraseMotion(int kind, int frames);
  const std::string& GetOverlayFileName() const { return m_pWinTask->GetOverlayFileName(); }

  void Reset();
  void ClearLog();
  TalkMessageManagerData GetData() const { return m_Data; }
  TalkMessageManagerData& GetDataRef() { return m_Data; }
  void SetData(const TalkMessageManagerData& data);
  void SetVoiceStarted(bool started) { m_VoiceStarted = started; }

  // Whether the owning talk engine skips messages now (no owner: no).
  bool IsTalkSkip() const;

  CTalkMsgTask* GetMsgTask() { return m_pMsgTask.get(); }
  CTalkMsgLogTask* GetLogTask() { return m_pLogTask.get(); }
  CTalkMsgWinTask* GetWinTask() { return m_pWinTask.get(); }
  CTalkMsgWaitMarkTask* GetWaitMark() { return m_pWaitMark.get(); }
  // The window task's slot carrying a button function, -1 for none.
  int GetButtonSlot(int id) const {
    return id >= 0 && id < kButtonIdCount ? m_ButtonMap[static_cast<std::size_t>(id)] : -1;
  }
  int GetWindowRequest() const { return m_WindowRequest; }
  int GetTextRequest() const { return m_TextRequest; }

  // The function id of a declared button name; -1 for none.
  static int FindButtonId(const std::string& name);

 private:
  void _ReadSettings();
  void _ReadDeclaration(const std::string& file, int yOffset);
  int _Scaled(const char* key) const;
  bool _WindowReady() const;
  void _StartVoice();

  CConfigData* m_pConfig;
  bool m_PlayView;
  float m_Scale = 1.0f;
  std::unique_ptr<CTalkMsgTask> m_pMsgTask;
  std::unique_ptr<CTalkMsgLogTask> m_pLogTask;
  std::unique_ptr<CTalkMsgWinTask> m_pWinTask;
  std::unique_ptr<CTalkMsgWaitMarkTask> m_pWaitMark;
  bool m_VoiceStarted = false;
  std::int32_t m_WindowRequest = 0;
  std::int32_t m_TextRequest = 0;
  TalkMessageManagerData m_Data;
  std::array<std::int32_t, kButtonIdCount> m_ButtonMap;
};

}  // namespace VeskGameSDK4th::GameLibrary
