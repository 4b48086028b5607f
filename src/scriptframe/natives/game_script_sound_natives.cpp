// The script task's sound natives. A script's sound n lives at SoundKey(n);
// the script speaks in volumes 0..100 and pans -100..100, the sounds in
// tenths of those. An id without a live sound does nothing and reads as
// false, 0 or 0.0.
#include "scriptframe/game_script.h"

#include <algorithm>

#include "sound/sound_group.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

// A negative time would be read as an endless one.
int Milliseconds(int value) { return value < 0 ? 0 : value; }

// A script's pan, brought into -100..100 before it is scaled so that no
// value can overflow.
int PanLevel(int pan) { return std::clamp(pan, -100, 100) * 10; }

}  // namespace

// Goes to the pool by key directly, without the _FindSound lookup the other natives here make.
void CGameScript::ReleaseSound(int id) { m_SoundPool.Release(SoundKey(id)); }

// Finds the sound, then passes the order on; the && keeps a null pointer from being followed. A
// count of 3 is handed over as it is, while -1 becomes 0.
bool CGameScript::PlaySound(int id, int count, float start) {
  auto* s = _FindSound(id, __func__);
  // Any count below one loops, as 0 does.
  return s != nullptr && s->m_Sound.PlayRepeat(count < 0 ? 0 : count, start);
}

// False stands both for an id without a sound and for a sound whose Stop failed; the script cannot
// tell which. The same holds for the other natives that return the sound's own answer.
bool CGameScript::StopSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.Stop();
}

bool CGameScript::PauseSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.Pause();
}

bool CGameScript::ReplaySound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.Replay();
}

// Both the count and the time are raised to at least 0, so (-1, -500) reaches the sound as (0, 0).
bool CGameScript::FadeInSound(int id, int count, int milliseconds, float start) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.FadeIn(count < 0 ? 0 : count, Milliseconds(milliseconds), start);
}

bool CGameScript::FadeOutSound(int id, int milliseconds) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.FadeOut(Milliseconds(milliseconds));
}

// Keeps the new volume at once, not when the fade ends. m_Volume holds the script's own level,
// while the sound itself is sent to the level GroupLevel makes of it.
void CGameScript::FadeVolumeSound(int id, int volume, int milliseconds) {
  auto* s = _FindSound(id, __func__);
  if (s == nullptr) return;
  s->m_Volume = Base::VolumeLevel(volume);
  // This has to follow the assignment above, or the fade would head for the previous volume.
  s->m_Sound.FadeVolume(s->GroupLevel(s->m_Volume), Milliseconds(milliseconds));
}

// A pan passes through no group and is not noted in the task, unlike a volume. A pan of 250 is cut
// to 100 and sent as 1000.
void CGameScript::FadePanSound(int id, int pan, int milliseconds) {
  if (auto* s = _FindSound(id, __func__)) s->m_Sound.FadePan(PanLevel(pan), Milliseconds(milliseconds));
}

bool CGameScript::SetCurrentPosSound(int id, float seconds) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.SetCurrentPos(seconds);
}

// 0.0 can mean a missing sound as well as a sound at its very start.
float CGameScript::GetCurrentPosSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr ? static_cast<float>(s->m_Sound.GetCurrentPos()) : 0.0f;
}

// Hands the level to the task, not straight to m_Sound as SetPanSound does. True says that the
// sound was found, nothing more.
bool CGameScript::SetVolumeSound(int id, int volume) {
  auto* s = _FindSound(id, __func__);
  if (s == nullptr) return false;
  s->SetVolumeLevel(Base::VolumeLevel(volume));
  return true;
}

// Reads the level of the sound itself, not the m_Volume that FadeVolumeSound keeps. The division
// drops the rest: a level of 505 reads as 50.
int CGameScript::GetVolumeSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr ? s->m_Sound.GetVolumeLevel() / 10 : 0;
}

bool CGameScript::SetPanSound(int id, int pan) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.SetPanLevel(PanLevel(pan));
}

// The division cuts towards zero on both sides, so -125 reads as -12 and 125 as 12.
int CGameScript::GetPanSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr ? s->m_Sound.GetPanLevel() / 10 : 0;
}

// The frequency goes through as given, with no limit applied here.
bool CGameScript::SetFrequencySound(int id, int frequency) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.SetFrequency(frequency);
}

int CGameScript::GetFrequencySound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr ? s->m_Sound.GetFrequency() : 0;
}

bool CGameScript::IsPlaySound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.IsPlay();
}

bool CGameScript::IsPauseSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.IsPause();
}

bool CGameScript::IsLoopSound(int id) {
  auto* s = _FindSound(id, __func__);
  return s != nullptr && s->m_Sound.IsLoop();
}

// Called from _RegisterNatives. Each string repeats its method's name, so the __func__ handed to
// _FindSound is also the name the script called; a rename on one side alone would part the two.
void CGameScript::_RegisterSoundNatives() {
  using S = CGameScript;
  _RegisterNative<&S::LoadSound>("LoadSound");
  _RegisterNative<&S::ReleaseSound>("ReleaseSound");
  _RegisterNative<&S::PlaySound>("PlaySound");
  _RegisterNative<&S::StopSound>("StopSound");
  _RegisterNative<&S::PauseSound>("PauseSound");
  _RegisterNative<&S::ReplaySound>("ReplaySound");
  _RegisterNative<&S::FadeInSound>("FadeInSound");
  _RegisterNative<&S::FadeOutSound>("FadeOutSound");
  _RegisterNative<&S::FadeVolumeSound>("FadeVolumeSound");
  _RegisterNative<&S::FadePanSound>("FadePanSound");
  _RegisterNative<&S::SetCurrentPosSound>("SetCurrentPosSound");
  _RegisterNative<&S::GetCurrentPosSound>("GetCurrentPosSound");
  _RegisterNative<&S::SetVolumeSound>("SetVolumeSound");
  _RegisterNative<&S::GetVolumeSound>("GetVolumeSound");
  _RegisterNative<&S::SetPanSound>("SetPanSound");
  _RegisterNative<&S::GetPanSound>("GetPanSound");
  _RegisterNative<&S::SetFrequencySound>("SetFrequencySound");
  _RegisterNative<&S::GetFrequencySound>("GetFrequencySound");
  _RegisterNative<&S::IsPlaySound>("IsPlaySound");
  _RegisterNative<&S::IsPauseSound>("IsPauseSound");
  _RegisterNative<&S::IsLoopSound>("IsLoopSound");
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
