/*
 * Shows a message's name and text and plays its voice, once for the live message and once for the
 * log of past messages. Both tasks share a base that updates the two text textures, applies styles
 * and reads config values. The live task is filled by SetMessage and displayed later by its owner,
 * whereas the log keeps a list with the newest entry first and shows one entry whole when opened.
 * Voice playback in both first passes IsVoiceEnabled, which the volume calculation depends on.
 */
#include "talk/talk_msg_task.h"

#include <algorithm>
#include <string>

#include "base/debug_trace.h"
#include "talk/talk_message_manager.h"
#include "talk/script_place.h"
#include "base/string_util.h"
#include "sound/sound_group.h"

namespace VeskGameSDK4th::GameLibrary {

// With voice 75, volume 50 and type 80, the first step gives 37 and the second 29, where a single
// division would give 30. m_Config is indexed unchecked, so callers test IsVoiceEnabled first.
int VoiceLevel(const CConfigData& config, int volume, int voiceType) {
  const std::int64_t voice = config.m_Config[kConfigVoiceVolume];
  const std::int64_t type = config.GetVoiceTypeVolume(voiceType);
  // Each step truncates like the integer chain the settings screens show.
  return Base::VolumeLevel((voice * volume / 100) * type / 100);
}

// ---- ITalkMsgTaskBase ----------------------------------------------------------

ITalkMsgTaskBase::ITalkMsgTaskBase(CTalkMessageManager* owner, CConfigData* config) : m_pConfig(config) {
  SetOwner(owner);
}

void ITalkMsgTaskBase::Update() {
  m_Name.Update();
  m_Text.Update();
}

void ITalkMsgTaskBase::Restore() {
  m_Name.Restore();
  m_Text.Restore();
}

void ITalkMsgTaskBase::Suspend() {
  m_Name.Suspend();
  m_Text.Suspend();
}

void ITalkMsgTaskBase::Resume() {
  m_Name.Resume();
  m_Text.Resume();
}

// Position and font height arrive already scaled by the manager and are passed on as they are.
void ITalkMsgTaskBase::_ApplyStyle(GameBase::CStringTexture& texture, const MsgTextStyle& style) {
  texture.SetFaceKind(style.faceKind);
  texture.SetQuality(style.quality);
  texture.SetType(style.type);
  texture.GetFont().m_Width = 0;
  texture.GetFont().m_Height = style.fontHeight;
  texture.SetColor(style.color);
  texture.SetShadowOffset(style.shadowX, style.shadowY);
  texture.SetShadowColor(style.shadowColor);
  texture.SetShadowBright(style.shadowBright);
  texture.SetCharInterval(style.charInterval);
  texture.SetLineInterval(style.lineInterval);
  texture.SetMaxCharNum(style.maxCharNum);
  texture.SetMaxLineNum(style.maxLineNum);
  texture.SetPosition(style.x, style.y);
}

// A missing config or an index out of range reads as 0, which callers take as "off".
int ITalkMsgTaskBase::_Config(int index) const {
  if (m_pConfig == nullptr || index < 0 || index >= static_cast<int>(m_pConfig->m_Config.size())) return 0;
  return m_pConfig->m_Config[static_cast<std::size_t>(index)];
}

// ---- CTalkMsgTask --------------------------------------------------------------

CTalkMsgTask::~CTalkMsgTask() { m_Voice.Release(); }

void CTalkMsgTask::Draw() {
  m_Name.Draw();
  m_Text.Draw();
}

// Texts too long for the window are cut by the texture only; m_Message keeps them in full. The
// drop is reported, not treated as an error.
void CTalkMsgTask::SetMessage(const MSG_INFO& message) {
  m_Name.SetString(message.m_Name);
  m_Text.SetString(message.m_Text);
  m_Message = message;
  const std::string& dropped = m_Text.GetDroppedText();
  if (!dropped.empty()) {
    // The start of what is left out, whole characters only.
    std::size_t end = 0;
    while (end < dropped.size() && end < 24) end += Base::IsSjisLeadByte(static_cast<unsigned char>(dropped[end])) ? 2 : 1;
    // The excerpt can reach 25 bytes when a two-byte character starts at byte 23. substr limits a
    // length that runs past the end.
    DebugTrace("CTalkMsgTask::SetMessage() the message is longer than the window's %d lines of %d bytes; "
               "dropped from \"%s...\"%s",
               m_Text.GetMaxLineNum(), m_Text.GetMaxCharNum(), dropped.substr(0, end).c_str(),
               CScriptPlace::Suffix().c_str());
    TalkMakerTrace("the message is longer than the window's " + std::to_string(m_Text.GetMaxLineNum()) +
                   " lines of " + std::to_string(m_Text.GetMaxCharNum()) + " bytes; it is cut from \"" +
                   dropped.substr(0, end) + "...\"");
  }
}

// Emptying the message also makes IsVoiceEnabled false. A voice already playing is not stopped
// here; that is left to StopVoice.
void CTalkMsgTask::Clear() {
  m_Message = MSG_INFO();
  m_Name.Clear();
  m_Text.Clear();
}

bool CTalkMsgTask::IsVoiceEnabled() const {
  if (m_pConfig == nullptr || m_Message.m_Voice.empty()) return false;
  return _Config(kConfigVoiceVolume) != 0 && m_pConfig->GetVoiceTypeVolume(m_Message.m_VoiceType) != 0;
}

void CTalkMsgTask::PlayVoice() {
  if (!IsVoiceEnabled()) return;
  if (m_owner != nullptr && m_owner->IsTalkSkip()) return;
  if (!m_Voice.Load(m_Message.m_Voice)) DebugPrint("%s", m_Message.m_Voice.c_str());
  m_Voice.SetVolumeLevel(VoiceLevel(*m_pConfig, m_Message.m_VoiceVolume, m_Message.m_VoiceType));
  // Pan is limited to -100..100 and then multiplied by ten: -30 gives -300, and 150 gives 1000.
  m_Voice.SetPanLevel(std::clamp(m_Message.m_VoicePan, -100, 100) * 10);
  m_Voice.Play(false, 0.0);
}

// Stops the voice only if one of the two settings is on; otherwise it plays on after its text has
// gone.
void CTalkMsgTask::StopVoice() {
  if (_Config(kConfigStopVoiceOnErase) != 0 || _Config(kConfigLeaving) != 0) m_Voice.Stop();
}

// ---- CTalkMsgLogTask -----------------------------------------------------------

CTalkMsgLogTask::~CTalkMsgLogTask() { m_Voice.Release(); }

void CTalkMsgLogTask::Draw() {
  if (!m_Open) return;
  m_Name.Draw();
  m_Text.Draw();
}

void CTalkMsgLogTask::PushLog(const MSG_INFO& message) {
  m_Log.push_front(message);
  _Trim();
}

// Stops the log voice whatever the settings say, but does not close the log view; Close does that.
void CTalkMsgLogTask::ClearLog() {
  m_Log.clear();
  m_Voice.Stop();
}

void CTalkMsgLogTask::SetCapacity(int capacity) {
  // A saved capacity below 0 would trim an empty list for ever.
  m_Capacity = std::max(capacity, 0);
  // Lowering the capacity drops the oldest entries at once.
  _Trim();
}

void CTalkMsgLogTask::_Trim() {
  while (m_Log.size() > static_cast<std::size_t>(m_Capacity)) m_Log.pop_back();
}

// Index 0 is the newest entry. Null for any index outside the list lets callers probe neighbours
// without checking bounds.
const MSG_INFO* CTalkMsgLogTask::GetEntry(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Log.size())) return nullptr;
  return &m_Log[static_cast<std::size_t>(index)];
}

// An index without an entry closes the log instead of leaving the previous entry on screen.
void CTalkMsgLogTask::Open(int index) {
  const MSG_INFO* entry = GetEntry(index);
  if (entry == nullptr) {
    Close();
    return;
  }
  m_Current = index;
  m_Open = true;
  m_Name.SetString(entry->m_Name);
  m_Text.SetString(entry->m_Text);
  m_Name.ShowAll();
  m_Text.ShowAll();
}

void CTalkMsgLogTask::Close() {
  m_Open = false;
  m_Name.Clear();
  m_Text.Clear();
}

// Back means older, so a higher index. With three entries, index 2 has nothing behind it; a closed
// log can go back if it holds any entry.
bool CTalkMsgLogTask::CanBack() const { return GetEntry(m_Open ? m_Current + 1 : 0) != nullptr; }

// At index 0 this probes -1, which GetEntry answers with null, so the newest entry has no next.
bool CTalkMsgLogTask::CanNext() const { return m_Open && GetEntry(m_Current - 1) != nullptr; }

bool CTalkMsgLogTask::IsVoiceEnabled() const {
  if (!m_Open || m_pConfig == nullptr) return false;
  const MSG_INFO* entry = GetEntry(m_Current);
  if (entry == nullptr || entry->m_Voice.empty() || _Config(kConfigVoiceVolume) == 0) return false;
  return m_pConfig->GetVoiceTypeVolume(m_pConfig->GetVoiceType(entry->m_Voice)) != 0;
}

void CTalkMsgLogTask::PlayVoice() {
  if (!IsVoiceEnabled()) return;
  // Dereferencing is fine here because IsVoiceEnabled has just found this entry. Unlike the live
  // message, skipping does not suppress a voice asked for in the log.
  const MSG_INFO& entry = *GetEntry(m_Current);
  m_Voice.Load(entry.m_Voice);
  m_Voice.SetVolumeLevel(VoiceLevel(*m_pConfig, entry.m_VoiceVolume, entry.m_VoiceType));
  m_Voice.SetPanLevel(std::clamp(entry.m_VoicePan, -100, 100) * 10);
  m_Voice.Play(false, 0.0);
}

}  // namespace VeskGameSDK4th::GameLibrary
