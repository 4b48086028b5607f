/*
 * Runs one scene from a script: each update wakes the suspended script once, and the script's
 * loads fill the scene with pictures, buttons, particles and sounds. Each object is kept under a
 * number the script chose, in a pool for its kind; pictures are also entered in the task control,
 * which updates them, while sounds live in their pool alone. A load builds and fills the new
 * object first and replaces the old one only on success. While another scene is on top, the
 * textures in use are set aside in the shared texture pool, and they are taken back on resume or
 * in the destructor.
 */
#include "scriptframe/game_script.h"

#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/mouse.h"
#include "base/system_util.h"
#include "base/virtual_key.h"
#include "sound/audio_file.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameFrameWithScript {

CGameScript::~CGameScript() {
  // The machine and its bindings go first: nothing may call into the
  // objects while they are taken down.
  m_Squirrel.Close();
  // Removed while set aside (the scenes' history cleared): the uses go back
  // with the objects, not loaded for that.
  if (m_bSetAside && m_pTexturePool != nullptr) m_pTexturePool->TakeBack(m_SetAsideUses, false);
  _ReleaseAllTask();
  _ReleaseAllCounter();
}

// The order matters: buttons take the pointer and click first, so the script wakes to this frame's
// button state. The task control runs after the script, so a picture loaded in this step is
// updated in the same frame. The pools are flushed last, when neither script nor tasks are
// running.
void CGameScript::Update() {
  _UpdateButtonInput();
  WakeUp();
  m_TaskControl.Update();
  _FlushPools();
}

void CGameScript::WakeUp() {
  HSQUIRRELVM vm = m_Squirrel.GetVM();
  if (vm == nullptr || !m_Squirrel.IsSuspended()) return;
  // Set again before every wake-up, so the steps used in one frame do not count against the next.
  sq_setsteplimit(vm, kStepLimit);
  // The first SQTrue makes the value on top of the stack the result of the script's suspend call,
  // so one must be lying there. The second leaves a result on the stack after the run, and the
  // third lets the error handler report a failure.
  sq_wakeupvm(vm, SQTrue, SQTrue, SQTrue, SQFalse);
  // A script that ended leaves its return value; a suspended one the
  // value the next wake-up takes back.
  if (!m_Squirrel.IsSuspended()) sq_settop(vm, m_IdleTop);
}

// The pool is the frame's, shared with the scene this one called: that
// scene's pictures, loaded as it started, must stay.
void CGameScript::Suspend() {
  // The flag keeps a second Suspend without a Resume between from setting the same uses aside
  // twice. The list is stored because Resume or the destructor must hand back the same uses that
  // were set aside here.
  if (m_pTexturePool != nullptr && !m_bSetAside) {
    m_SetAsideUses = _PictureUses();
    m_pTexturePool->SetAside(m_SetAsideUses);
    m_bSetAside = true;
  }
  m_TaskControl.Suspend();
}

void CGameScript::Resume() {
  if (m_bSetAside) {
    // The textures come back before the tasks resume.
    if (m_pTexturePool != nullptr) m_pTexturePool->TakeBack(m_SetAsideUses);
    m_SetAsideUses.clear();
    m_bSetAside = false;
  }
  m_TaskControl.Resume();
}

// Lists uses, not distinct textures: two sprites showing the same texture give two entries, and a
// particle sprite gives up to kKinds. Empty slots are skipped.
std::vector<Base::Graphics::ITexture*> CGameScript::_PictureUses() const {
  std::vector<Base::Graphics::ITexture*> uses;
  auto add = [&uses](Base::Graphics::ITexture* texture) {
    if (texture != nullptr) uses.push_back(texture);
  };
  for (const auto& e : m_SpritePool.GetEntries()) add(e.task->GetTexture());
  for (const auto& e : m_DivideSpritePool.GetEntries()) add(e.task->GetTexture());
  for (const auto& e : m_ButtonSpritePool.GetEntries()) add(e.task->GetTexture());
  for (const auto& e : m_ParticleSpritePool.GetEntries())
    for (int kind = 0; kind < CGameScript_ParticleSpriteTask::kKinds; ++kind) add(e.task->GetTexture(kind));
  return uses;
}

template <class T, class LoadFn>
bool CGameScript::_Create(CGameScript_TaskPool<T>& pool, std::int32_t id, std::unique_ptr<T> task, LoadFn load) {
  // Loading comes before the release, so a failed load leaves the picture already under this
  // number in place, and the new task is destroyed on return.
  if (!load(*task)) return false;
  // Clears the number in all four picture pools, not just this one: loading a button as 7 also
  // removes a sprite 7.
  _ReleaseTaskById(id);
  // Taken before the move, which leaves `task` empty; the pool then owns the object and the task
  // control gets this pointer.
  T* added = task.get();
  pool.Add(id, std::move(task));
  m_TaskControl.AddTask(added, _ControlId(id), false);
  return true;
}

bool CGameScript::LoadSprite(int id, const std::string& file, bool flag) {
  _CheckId(__func__, id);
  // Lives until the function returns, so the script position it carries covers the texture loading
  // inside _Create.
  GameBase::CTexturePool::CRequester requester(m_Squirrel.CallerPosition());
  return _Create(m_SpritePool, id, std::make_unique<CGameScript_SpriteTask>(m_pTexturePool),
                 [&](CGameScript_SpriteTask& t) { return t.Load(file, flag); });
}

bool CGameScript::LoadDivideSprite(int id, const std::string& file, bool flag, int columns, int rows) {
  _CheckId(__func__, id);
  GameBase::CTexturePool::CRequester requester(m_Squirrel.CallerPosition());
  return _Create(m_DivideSpritePool, id, std::make_unique<CGameScript_DivideSpriteTask>(m_pTexturePool),
                 [&](CGameScript_DivideSpriteTask& t) { return t.Load(file, flag, columns, rows); });
}

bool CGameScript::LoadButtonSprite(int id, int mode, const std::string& file, bool flag, int columns, int rows,
                                   int normalColumn, int normalRow, int overColumn, int overRow, int checkedColumn,
                                   int checkedRow, int checkedOverColumn, int checkedOverRow, int disabledColumn,
                                   int disabledRow) {
  _CheckId(__func__, id);
  GameBase::CTexturePool::CRequester requester(m_Squirrel.CallerPosition());
  return _Create(m_ButtonSpritePool, id, std::make_unique<CGameScript_ButtonSpriteTask>(m_pTexturePool),
                 [&](CGameScript_ButtonSpriteTask& t) {
                   return t.Load(mode, file, flag, columns, rows, normalColumn, normalRow, overColumn, overRow,
                                 checkedColumn, checkedRow, checkedOverColumn, checkedOverRow, disabledColumn,
                                 disabledRow);
                 });
}

bool CGameScript::LoadParticleSprite(int id, const std::string& file0, const std::string& file1,
                                     const std::string& file2, const std::string& file3, const std::string& file4,
                                     int angle, int speed, int emitters) {
  _CheckId(__func__, id);
  // Without configuration data the particle task is given a screen of 0 by 0.
  const int width = m_pConfigData ? m_pConfigData->m_ScreenWidth : 0;
  const int height = m_pConfigData ? m_pConfigData->m_ScreenHeight : 0;
  GameBase::CTexturePool::CRequester requester(m_Squirrel.CallerPosition());
  return _Create(m_ParticleSpritePool, id,
                 std::make_unique<CGameScript_ParticleSpriteTask>(m_pTexturePool, width, height),
                 [&](CGameScript_ParticleSpriteTask& t) {
                   return t.Load(file0, file1, file2, file3, file4, angle, speed, emitters);
                 });
}

bool CGameScript::LoadSound(int id, const std::string& file, int group) {
  _CheckId(__func__, id);
  // Noted before the load is tried, so a sound whose file fails still counts as asked for, and
  // _FindSound does not later call it never loaded.
  m_SoundIdsLoaded.insert(id);
  auto task = std::make_unique<CGameScript_SoundTask>();
  // Only these three values may index m_GroupVolumes; with any other group the task keeps the
  // group and group volume it was built with.
  if (group == Base::kSoundGroupMusic || group == Base::kSoundGroupEffect || group == Base::kSoundGroupVoice) {
    task->m_Group = group;
    // A sound loaded after the configuration's volumes were given takes them too.
    task->m_GroupVolume = m_GroupVolumes[static_cast<std::size_t>(group)];
  }
  task->SetVolumeLevel(Base::kVolumeScaleFull);
  // On failure the pool is not touched, so a sound loaded earlier under this number stays. An
  // empty file name fails without a message.
  if (!task->m_Sound.Load(file)) {
    // Named once for the run: a script may try the same sound every frame,
    // or start again and again.
    if (!file.empty() && FirstReportOf("sound " + file)) {
      // The file's own problem is preferred, then the audio side's last one, then a fixed text.
      std::string why = Base::File::WhyNotLoaded(file);
      if (why.empty()) why = Base::LastAudioProblem();
      m_Squirrel.ReportAtCaller("cannot load the sound " + file + ": " + (why.empty() ? "it cannot be played" : why));
    }
    return false;
  }
  // Sounds neither update nor draw: they stay out of the task control,
  // whose keys the pictures' numbers fill, so picture 100005 and sound 5
  // never take each other's place.
  m_SoundPool.Add(SoundKey(id), std::move(task));
  return true;
}

// Gives null when the number holds no sound. The report is only for numbers no LoadSound has
// named; one that was loaded and is gone, or failed to load, passes silently.
CGameScript_SoundTask* CGameScript::_FindSound(int id, const char* native) const {
  CGameScript_SoundTask* sound = m_SoundPool.Find(SoundKey(id));
  if (sound == nullptr && !m_SoundIdsLoaded.contains(id))
    m_Squirrel.ReportOnceAtCaller(std::string(native) + ": sound " + std::to_string(id) +
                                  " was never loaded (LoadSound); the call does nothing");
  return sound;
}

void CGameScript::_CheckId(const char* native, int id) const {
  if (id < 0)
    m_Squirrel.ReportOnceAtCaller(std::string(native) + ": id " + std::to_string(id) +
                                  " is negative; ids are 0 or more (the call goes on)");
}

// `group` indexes the table directly, so it must be a valid sound group. The level is stored as
// well as applied, because LoadSound reads it for sounds that come later.
void CGameScript::_SetGroupVolume(int group, int level) {
  m_GroupVolumes[static_cast<std::size_t>(group)] = level;
  for (const auto& entry : m_SoundPool.GetEntries()) {
    CGameScript_SoundTask* sound = entry.task.get();
    if (sound->m_Group != group) continue;
    sound->m_GroupVolume = level;
    // Gives the sound its own level again, so that the new group volume takes effect.
    sound->SetVolumeLevel(sound->m_Volume);
  }
}

void CGameScript::_ReleaseTaskById(std::int32_t id) {
  // The task control lets go first, while the pool still holds the object. The number alone does
  // not tell the kind of picture, so every picture pool is asked. Sounds are left out: replacing
  // picture 5 does not stop sound 5.
  m_TaskControl.RemoveTaskById(_ControlId(id));
  m_SpritePool.Release(id);
  m_DivideSpritePool.Release(id);
  m_ButtonSpritePool.Release(id);
  m_ParticleSpritePool.Release(id);
}

void CGameScript::_ReleaseAllTask() {
  // Same order as for a single picture: out of the task control before the pools give up the
  // objects.
  m_TaskControl.RemoveAllTask();
  m_SpritePool.ReleaseAll();
  m_DivideSpritePool.ReleaseAll();
  m_ButtonSpritePool.ReleaseAll();
  m_ParticleSpritePool.ReleaseAll();
  m_SoundPool.ReleaseAll();
}

void CGameScript::_FlushPools() {
  m_SpritePool.Flush();
  m_DivideSpritePool.Flush();
  m_ButtonSpritePool.Flush();
  m_ParticleSpritePool.Flush();
  m_SoundPool.Flush();
}

// Gives the pointer to one button at most. In pool order, the first button whose rectangle holds
// the pointer covers the rest: with buttons A, B and C, and the pointer over both B and C, A and B
// get the real position and click, while C is told the pointer is far away and nothing was
// clicked.
void CGameScript::_UpdateButtonInput() {
  // Without a mouse the pointer stays far away.
  int x = GameBase::kPointerFarAway, y = GameBase::kPointerFarAway;
  if (m_pMouse != nullptr) m_pMouse->GetPos(&x, &y);
  const bool clicked = m_pVirtualKey != nullptr && m_pVirtualKey->IsTrigger(Base::kKeyDecide);
  bool covered = false;
  for (const auto& entry : m_ButtonSpritePool.GetEntries()) {
    // A removed button can still be in the list until the flush; it must neither react nor cover
    // the ones after it.
    if (entry.removed) continue;
    CGameScript_ButtonSpriteTask* button = entry.task.get();
    if (covered) {
      button->UpdateInput(false, GameBase::kPointerFarAway, GameBase::kPointerFarAway);
      continue;
    }
    button->UpdateInput(clicked, x, y);
    covered = Base::IsPointInRect(button->GetHitRect(), POINT{x, y});
  }
}

void CGameScript::_AddCounter(std::int32_t id, std::unique_ptr<Base::ICounter> counter) {
  // Destroys a counter already under this number, which keeps numbers unique; _FindCounter and
  // _RemoveCounter rely on that when they stop at the first match.
  _RemoveCounter(id);
  m_Counters.emplace_back(id, std::move(counter));
}

// The result is still owned by m_Counters and is valid only until that number is removed or added
// again; null when there is none.
Base::ICounter* CGameScript::_FindCounter(std::int32_t id) const {
  for (const auto& [key, counter] : m_Counters)
    if (key == id) return counter.get();
  return nullptr;
}

void CGameScript::_RemoveCounter(std::int32_t id) {
  for (auto it = m_Counters.begin(); it != m_Counters.end(); ++it) {
    if (it->first == id) {
      m_Counters.erase(it);
      // Must leave the loop here: the erase has made `it` invalid.
      return;
    }
  }
}

void CGameScript::_ReleaseAllCounter() { m_Counters.clear(); }

}  // namespace VeskGameSDK4th::GameFrameWithScript
