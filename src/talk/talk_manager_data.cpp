/*
 * Turns the saved state of a talk scene into one flat run of fields. TalkManagerData::Serialize is
 * the root: it hands the archive to the CG, message, sound and selection records in turn, and
 * these pass it on to their layers, log entries and channels. No field carries a tag, so the
 * sequence of calls alone tells which bytes belong to which member. PushLog, Clear and Copy change
 * the records in memory.
 */
#include "talk/talk_manager_data.h"

#include "base/matrix.h"
#include "talk/archive_list.h"

namespace VeskGameSDK4th::GameLibrary {

void ParticleInitializeInfo::Serialize(IArchive& ar) {
  for (auto& name : m_ImageName) ar.Serialize(name);
  ar.Serialize(m_Speed).Serialize(m_Sway).Serialize(m_Direction).Serialize(m_Spread).Serialize(m_Amount);
  ar.Serialize(m_CenterX).Serialize(m_CenterY);
}

// The matrix has no initializer in the class, so it is set here; the other members start from
// their own defaults.
TalkCgImageManagerData::GraphicsData::GraphicsData() { VeskGameSDK4th::Base::MatrixIdentity(&m_Matrix); }

// The order follows the declarations, not the parameter numbers: m_Param14 comes right after
// m_Param10, and m_Param11 to m_Param13 wait until after the motion end. A field added here also
// changes kMinSize: one more int32 makes 427 into 431.
void TalkCgImageManagerData::GraphicsData::Serialize(IArchive& ar) {
  for (auto& v : m_Spare) ar.Serialize(v);
  ar.Serialize(m_MotionWithZ);
  ar.Serialize(m_Use).Serialize(m_Show).Serialize(m_Id).Serialize(m_Type).Serialize(m_FileName);
  ar.Serialize(m_Param1).Serialize(m_Param2).Serialize(m_Param3);
  ar.Serialize(m_DrawMode).Serialize(m_Param4).Serialize(m_Param5).Serialize(m_Param6).Serialize(m_Param7);
  ar.Serialize(m_Param8).Serialize(m_Param9).Serialize(m_SparePair).Serialize(m_Param10);
  ar.Serialize(m_Param14).Serialize(m_Param15).Serialize(m_Param16);
  ar.Serialize(m_ParticleInfo);
  for (auto& row : m_Matrix.m)
    for (float& v : row) ar.Serialize(v);
  ar.Serialize(m_Param17).Serialize(m_Param18).Serialize(m_Param19);
  ar.Serialize(m_Param20).Serialize(m_Param21).Serialize(m_Param22);
  ar.Serialize(m_Param23).Serialize(m_Param24).Serialize(m_Param25).Serialize(m_Param26).Serialize(m_Param27);
  ar.Serialize(m_Position).Serialize(m_Rotate.angle).Serialize(m_Rotate.center);
  ar.Serialize(m_Scale.x).Serialize(m_Scale.y).Serialize(m_ScaleCenter).Serialize(m_Alpha);
  ar.Serialize(m_IsBlur).Serialize(m_Blur);
  ar.Serialize(m_FadeInMotion.kind).Serialize(m_FadeInMotion.frames);
  ar.Serialize(m_FadeOutMotion.kind).Serialize(m_FadeOutMotion.frames);
  ar.Serialize(m_IsWave).Serialize(m_WaveSpeed).Serialize(m_WaveFrequency).Serialize(m_WaveAmplitude);
  ar.Serialize(m_IsMotion).Serialize(m_IsMotionLoop).Serialize(m_MotionFrame).Serialize(m_MotionFileName);
  ar.Serialize(m_MotionEnd.position).Serialize(m_MotionEnd.alpha).Serialize(m_MotionEnd.blur);
  ar.Serialize(m_MotionEnd.scaleX).Serialize(m_MotionEnd.scaleY).Serialize(m_MotionEnd.scaleCenter);
  ar.Serialize(m_MotionEnd.angle).Serialize(m_MotionEnd.rotateCenter);
  ar.Serialize(m_Param11).Serialize(m_Param12).Serialize(m_Param13);
  ar.Serialize(m_BasePosition).Serialize(m_PositionZ).Serialize(m_MotionEndZ);
}

void TalkCgImageManagerData::Serialize(IArchive& ar) {
  SerializeList(ar, m_GraphicsData, GraphicsData::kMinSize, [&](GraphicsData& g) { ar.Serialize(g); });
  ar.Serialize(m_IsShake).Serialize(m_ShakeKind).Serialize(m_IsMotionBlur).Serialize(m_MotionBlur);
  ar.Serialize(m_ShakeAmplitude);
}

// With empty strings this is 4 + 3 * 4 + 2 * 4 = 24 bytes, which is MSG_INFO::kMinSize.
void MSG_INFO::Serialize(IArchive& ar) {
  ar.Serialize(m_VoiceType).Serialize(m_Name).Serialize(m_Text).Serialize(m_Voice);
  ar.Serialize(m_VoiceVolume).Serialize(m_VoicePan);
}

void TalkMessageManagerData::Serialize(IArchive& ar) {
  ar.Serialize(m_WindowShown).Serialize(m_TextShown).Serialize(m_Message);
  ar.Serialize(m_ShowWait).Serialize(m_EraseWait);
  ar.Serialize(m_ShowMotionKind).Serialize(m_ShowMotionFrames);
  ar.Serialize(m_EraseMotionKind).Serialize(m_EraseMotionFrames);
  ar.Serialize(m_LogCapacity);
  SerializeList(ar, m_Log, MSG_INFO::kMinSize, [&](MSG_INFO& m) { ar.Serialize(m); });
}

void TalkMessageManagerData::PushLog(const MSG_INFO& message) {
  m_Log.push_front(message);
  // A zero or negative capacity counts as 0, so even the new message is dropped; a negative value
  // cast directly would become a huge limit. With capacity 60 and 60 entries, the push makes 61
  // and one is popped from the back.
  const std::size_t capacity = m_LogCapacity > 0 ? static_cast<std::size_t>(m_LogCapacity) : 0;
  while (m_Log.size() > capacity) m_Log.pop_back();
}

void TalkSoundManagerData::SOUND_DATA::Serialize(IArchive& ar) {
  ar.Serialize(m_Loop).Serialize(m_FileName).Serialize(m_Volume).Serialize(m_Pan);
  ar.Serialize(m_Position).Serialize(m_Silenced);
}

// No count is stored, so unused channels are written too, and a change to kSoundCount changes the
// layout.
void TalkSoundManagerData::Serialize(IArchive& ar) {
  for (auto& sound : m_Sound) ar.Serialize(sound);
}

void TalkSelectionManagerData::Serialize(IArchive& ar) {
  ar.Serialize(m_Active).Serialize(m_Count);
  // All kButtonCount names are stored, whatever m_Count says.
  for (auto& name : m_FileName) ar.Serialize(name);
}

void TalkManagerData::Serialize(IArchive& ar) {
  ar.Serialize(m_CgData).Serialize(m_MessageData).Serialize(m_SoundData).Serialize(m_SelectionData);
  ar.Serialize(m_ScriptName).Serialize(m_CurrentId);
  ar.Serialize(m_WaitAbsolute).Serialize(m_WaitUntilInput).Serialize(m_WaitCutByDecide).Serialize(m_WaitCutByCancel);
  ar.Serialize(m_WaitFrames).Serialize(m_SkipMode).Serialize(m_SlashWait);
  // The log state and auto mode travel in this array.
  for (auto& v : m_Ints) ar.Serialize(v);
}

// This also resets skip mode, auto mode and the log capacity, so a caller that keeps them must put
// them back.
void TalkManagerData::Clear() { *this = TalkManagerData(); }

void TalkManagerData::Copy(const TalkManagerData& other) {
  if (&other != this) *this = other;
}

}  // namespace VeskGameSDK4th::GameLibrary
