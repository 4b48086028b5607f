// The task that runs one scene script, and the objects that script makes:
// pictures, divided pictures, buttons, particle fields and sounds under the
// script's own numbers, and its counters. The objects live in one pool per
// kind and are run and drawn by the task's own task control.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/counter.h"
#include "gamebase/squirrel_host.h"
#include "gamebase/task.h"
#include "gamebase/task_control.h"
#include "gamebase/texture_pool.h"
#include "scriptframe/game_script_task_pool.h"
#include "scriptframe/game_script_tasks.h"
#include "sound/sound_group.h"

namespace VeskGameSDK4th::Base {
class CRandom;
class IKeyboard;
class IMouse;
class CVirtualKey;
}  // namespace VeskGameSDK4th::Base
namespace VeskGameSDK4th::GameLibrary {
class CConfigData;
}

namespace VeskGameSDK4th::GameFrameWithScript {

// The type of a data member, from a pointer to it.
template <class M>
struct SqMemberType;
template <class C, class V>
struct SqMemberType<V C::*> {
  using Type = V;
};

class CGameScript : public GameBase::ITask {
 public:
  // Far above honest work: a script that never suspends and never ends is
  // stopped with an error instead of hanging the game.
  static constexpr int kStepLimit = 10000000;
  // A sound's number is kept this far above the pictures' numbers.
  static constexpr std::int32_t kSoundIdOffset = 100000;

  CGameScript() = default;
  ~CGameScript() override;
  CGameScript(const CGameScript&) = delete;
  CGameScript& operator=(const CGameScript&) = delete;

  void OnAdd() override {}
  // Button input, the script's own turn, the objects, then the deletion of
  // the objects released or replaced during this update.
  void Update() override;
  // Runs the suspended script on to its next "Suspend" (or its end).
  void WakeUp();
  void Draw() override { m_TaskControl.Draw(); }
  void Restore() override { m_TaskControl.Restore(); }
  // Suspended, the pictures that only this script uses give their texture
  // memory back; those the running scenes use too stay. Resumed, it gets
  // them back.
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}

  // Registers this task's natives in the host's machine.
  void _RegisterNatives();
  void _RegisterSpriteNatives();
  void _RegisterSoundNatives();
  template <auto Method>
  bool _RegisterNative(const std::string& name) {
    return m_Squirrel.RegisterNative<Method>(name, this);
  }

  // ---- natives ----
  // Stops the script at this call until the next update wakes it.
  GameBase::SqRawResult ScriptSuspend();
  bool MessageBox(const std::string& text, const std::string& caption, int type, int icon);
  // Modes: 0 held, 1 just pressed, 2 just released; other modes answer false.
  bool IsPushKey(const std::string& name, int mode);
  bool IsPushLButton(int mode);
  bool IsPushRButton(int mode);
  bool IsPushMButton(int mode);
  int GetMousePosX();
  int GetMousePosY();
  bool IsPushGameKey(const std::string& name, int mode);
  void SetGuardMouse(int frames);
  bool IsGuardMouse();
  int GetRandom(int n);
  // Angles in 512ths of a turn.
  float GetSin(int angle);
  float GetCos(int angle);
  bool CreateCounter(int id, int kind);
  void ReleaseCounter(int id);
  void SetCounter(int id, int start, int end, int count);
  int GetCounterValue(int id, int position);

  // Natives of the pictures, by the pool of their kind: a setter on an id
  // without a live object does nothing, a getter answers 0, 0.0 or false.
  template <auto Pool>
  bool IsEnable(int id);
  template <auto Pool>
  void SetLinear(int id, bool on);
  template <auto Pool>
  bool IsLinear(int id);
  template <auto Pool>
  void SetPos(int id, int x, int y);
  template <auto Pool>
  void SetBright(int id, int value);
  template <auto Pool>
  void SetScale(int id, float x, float y, int centerX, int centerY);
  template <auto Pool>
  void SetRotate(int id, int x, int y, int z, int centerX, int centerY);
  template <auto Pool>
  int GetWidth(int id);
  template <auto Pool>
  int GetHeight(int id);
  template <auto Pool, auto Field>
  typename SqMemberType<decltype(Field)>::Type GetField(int id);
  void SetDivideSpriteNum(int id, int column, int row);
  void SetButtonSpriteEnableIntersect(int id, bool on);
  bool GetButtonSpriteEnableIntersect(int id);
  void PushDownButtonSprite(int id);
  void PushUpButtonSprite(int id);
  void DisableButtonSprite(int id);
  bool IsIntersectButtonSprite(int id, int x, int y);
  bool IsIntersectMouseButtonSprite(int id);
  bool IsIntersectMouseButtonSpriteFirst(int id);
  bool IsPushButtonSprite(int id);
  bool IsPushDownButtonSprite(int id);
  bool IsPushUpButtonSprite(int id);
  bool IsDisableButtonSprite(int id);
  void SetButtonSpritePos(int id, int x, int y);
  int GetButtonSpritePosX(int id);
  int GetButtonSpritePosY(int id);

  // Natives of the sounds: script ids are kept at SoundKey(id); volumes and
  // pans are tenths of the sound's levels.
  void ReleaseSound(int id);
  bool PlaySound(int id, int count, float start);
  bool StopSound(int id);
  bool PauseSound(int id);
  bool ReplaySound(int id);
  bool FadeInSound(int id, int count, int milliseconds, float start);
  bool FadeOutSound(int id, int milliseconds);
  void FadeVolumeSound(int id, int volume, int milliseconds);
  void FadePanSound(int id, int pan, int milliseconds);
  bool SetCurrentPosSound(int id, float seconds);
  float GetCurrentPosSound(int id);
  bool SetVolumeSound(int id, int volume);
  int GetVolumeSound(int id);
  bool SetPanSound(int id, int pan);
  int GetPanSound(int id);
  bool SetFrequencySound(int id, int frequency);
  int GetFrequencySound(int id);
  bool IsPlaySound(int id);
  bool IsPauseSound(int id);
  bool IsLoopSound(int id);

  // The Windows key code of a name of "IsPushKey" (0 for none), and the
  // virtual key of a name of "IsPushGameKey" (0 for none).
  static int FindKeyCode(const std::string& name);
  static int FindGameKey(const std::string& name);
  // The generator of "GetRandom", shared by every script task.
  static Base::CRandom& GetSharedRandom();

  // Each makes a new object under the id, replacing an older one of any
  // picture kind only when the new one loads; false keeps the old one.
  bool LoadSprite(int id, const std::string& file, bool flag);
  bool LoadDivideSprite(int id, const std::string& file, bool flag, int columns, int rows);
  bool LoadButtonSprite(int id, int mode, const std::string& file, bool flag, int columns, int rows,
                        int normalColumn, int normalRow, int overColumn, int overRow, int checkedColumn,
                        int checkedRow, int checkedOverColumn, int checkedOverRow, int disabledColumn,
                        int disabledRow);
  bool LoadParticleSprite(int id, const std::string& file0, const std::string& file1, const std::string& file2,
                          const std::string& file3, const std::string& file4, int angle, int speed, int emitters);
  // group 0 music, 1 effects, 2 voice; another value leaves it at full volume.
  bool LoadSound(int id, const std::string& file, int group);

  // The sounds of a group take the level (0..1000) as their group volume.
  void SetMusicVolume(int level) { _SetGroupVolume(Base::kSoundGroupMusic, level); }
  void SetEffectVolume(int level) { _SetGroupVolume(Base::kSoundGroupEffect, level); }
  void SetVoiceVolume(int level) { _SetGroupVolume(Base::kSoundGroupVoice, level); }

  // The key of a script sound in its pool and in the task control.
  static std::int32_t SoundKey(int id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + static_cast<std::uint32_t>(kSoundIdOffset));
  }

  // The picture of any kind under the id leaves the drawing at once and is
  // deleted at the next flush. Sounds are released by "ReleaseSound" only.
  void _ReleaseTaskById(std::int32_t id);
  void _ReleaseAllTask();
  void _FlushPools();
  // Feeds the pointer and click to the buttons; the first one (in load
  // order) with the pointer inside hides it from the later ones.
  void _UpdateButtonInput();

  // Counters under the script's ids; adding under a used id drops the old.
  void _AddCounter(std::int32_t id, std::unique_ptr<Base::ICounter> counter);
  Base::ICounter* _FindCounter(std::int32_t id) const;
  void _RemoveCounter(std::int32_t id);
  void _ReleaseAllCounter();

  GameBase::CSquirrel m_Squirrel;
  GameBase::CTaskControl m_TaskControl;
  Base::IKeyboard* m_pKeyboard = nullptr;
  Base::IMouse* m_pMouse = nullptr;
  Base::CVirtualKey* m_pVirtualKey = nullptr;
  GameLibrary::CConfigData* m_pConfigData = nullptr;
  GameBase::CTexturePool* m_pTexturePool = nullptr;
  CGameScript_TaskPool<CGameScript_SpriteTask> m_SpritePool;
  CGameScript_TaskPool<CGameScript_DivideSpriteTask> m_DivideSpritePool;
  CGameScript_TaskPool<CGameScript_ButtonSpriteTask> m_ButtonSpritePool;
  CGameScript_TaskPool<CGameScript_ParticleSpriteTask> m_ParticleSpritePool;
  CGameScript_TaskPool<CGameScript_SoundTask> m_SoundPool;
  std::vector<std::pair<std::int32_t, std::unique_ptr<Base::ICounter>>> m_Counters;
  // Set while the script's top-level code runs: "Suspend" there would leave
  // the machine suspended before its entry call.
  bool m_bLoading = false;
  // The machine's stack height while no script runs, restored when the
  // script ends.
  SQInteger m_IdleTop = 0;
  // The script file, for the maker's messages.
  std::string m_ScriptFile;

 private:
  // The built task control draws its highest id on top, a script's lowest
  // number must be on top: the control keys each object by the id's
  // complement, which reverses the order for every int32.
  static int _ControlId(std::int32_t id) { return ~id; }

  template <class T, class LoadFn>
  bool _Create(CGameScript_TaskPool<T>& pool, std::int32_t id, std::unique_ptr<T> task, LoadFn load);
  void _SetGroupVolume(int group, int level);
  // The volume each group was last given, for the sounds loaded later.
  std::array<std::int32_t, 3> m_GroupVolumes{1000, 1000, 1000};
  // The live sound under the script's id; an id no "LoadSound" was ever
  // given is the script's mistake, said once at its place.
  CGameScript_SoundTask* _FindSound(int id, const char* native) const;
  // Every id "LoadSound" was given, loaded or not.
  std::set<int> m_SoundIdsLoaded;
  // Ids below zero are the script's mistake, said once at its place.
  void _CheckId(const char* native, int id) const;
  // One entry per pooled picture use of the objects, released ones not yet
  // deleted included.
  std::vector<Base::Graphics::ITexture*> _PictureUses() const;
  // The uses set aside in the pool while suspended; they cannot change
  // before the resume, as the script does not run.
  std::vector<Base::Graphics::ITexture*> m_SetAsideUses;
  bool m_bSetAside = false;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
