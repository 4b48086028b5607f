// The message window's text: the current message (speaker name, text and its
// voice) and the backlog of the last messages, one shown at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "base/mediator.h"
#include "gamebase/string_texture.h"
#include "gamebase/task.h"
#include "sound/sound_ex.h"
#include "talk/config_data.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkMessageManager;

// How the message manager sets up a name or text texture.
struct MsgTextStyle {
  std::int32_t faceKind = 0;
  std::int32_t quality = 0;
  std::int32_t type = 0;
  std::int32_t fontHeight = 0;
  std::uint32_t color = 0;  // 0xAARRGGBB
  std::int32_t shadowX = 0;
  std::int32_t shadowY = 0;
  std::uint32_t shadowColor = 0;
  std::int32_t shadowBright = 0;
  std::int32_t charInterval = 0;
  std::int32_t lineInterval = 0;
  std::int32_t maxCharNum = 0;
  std::int32_t maxLineNum = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The sound level of a voice: the voice setting, the message's own volume and
// the volume of its voice type, each a percentage; 0..1000.
int VoiceLevel(const CConfigData& config, int volume, int voiceType);

class ITalkMsgTaskBase : public GameBase::ITask, public Base::mediator<CTalkMessageManager> {
 public:
  ITalkMsgTaskBase(CTalkMessageManager* owner, CConfigData* config);
  ~ITalkMsgTaskBase() override = default;

  void OnAdd() override {}
  void Update() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  void SetNameStyle(const MsgTextStyle& style) { _ApplyStyle(m_Name, style); }
  void SetTextStyle(const MsgTextStyle& style) { _ApplyStyle(m_Text, style); }
  GameBase::CStringTexture& GetNameTexture() { return m_Name; }
  GameBase::CStringTexture& GetTextTexture() { return m_Text; }

 protected:
  static void _ApplyStyle(GameBase::CStringTexture& texture, const MsgTextStyle& style);
  int _Config(int index) const;

  CConfigData* m_pConfig;
  GameBase::CStringTexture m_Name;
  GameBase::CStringTexture m_Text;
};

class CTalkMsgTask : public ITalkMsgTaskBase {
 public:
  CTalkMsgTask(CTalkMessageManager* owner, CConfigData* config) : ITalkMsgTaskBase(owner, config) {}
  ~CTalkMsgTask() override;

  void Draw() override;

  void SetMessage(const MSG_INFO& message);
  void Clear();
  // Forgets the message, leaving the textures as they are.
  void ClearRecord() { m_Message = MSG_INFO(); }
  bool IsTextActive() const { return m_Text.IsActive(); }
  const MSG_INFO& GetMessage() const { return m_Message; }

  bool IsVoiceEnabled() const;
  void PlayVoice();
  void StopVoice();
  bool IsVoicePlaying() { return m_Voice.IsPlay(); }
  Base::CSoundEx& GetVoice() { return m_Voice; }

 private:
  MSG_INFO m_Message;
  Base::CSoundEx m_Voice;
};

class CTalkMsgLogTask : public ITalkMsgTaskBase {
 public:
  CTalkMsgLogTask(CTalkMessageManager* owner, CConfigData* config) : ITalkMsgTaskBase(owner, config) {}
  ~CTalkMsgLogTask() override;

  void Draw() override;

  void PushLog(const MSG_INFO& message);
  void ClearLog();
  const MSG_INFO* GetEntry(int index) const;
  int GetCount() const { return static_cast<int>(m_Log.size()); }
  const std::deque<MSG_INFO>& GetLog() const { return m_Log; }

  void Open(int index);
  void Close();
  bool IsOpen() const { return m_Open; }
  int GetCurrent() const { return m_Current; }
  bool CanBack() const;
  bool CanNext() const;

  void SetCapacity(int capacity);
  int GetCapacity() const { return m_Capacity; }

  bool IsVoiceEnabled() const;
  void PlayVoice();
  void StopVoice() { m_Voice.Stop(); }
  Base::CSoundEx& GetVoice() { return m_Voice; }

 private:
  void _Trim();

  std::deque<MSG_INFO> m_Log;  // newest first
  Base::CSoundEx m_Voice;
  std::int32_t m_Capacity = TalkMessageManagerData::kDefaultLogCapacity;
  bool m_Open = false;
  std::int32_t m_Current = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
