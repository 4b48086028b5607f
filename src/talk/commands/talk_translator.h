// The command objects of talk scripts: one shared, stateless object per
// command code, bound to the calling talk manager for every use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/mediator.h"
#include "base/singleton.h"
#include "talk/script_command_control.h"
#include "talk/script_translator.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkManager;

class CTalkTranslatorBase : public IScriptTranslator, public VeskGameSDK4th::Base::mediator<CTalkManager> {
 public:
  // Texture memory a machine needs before the coming lines are preloaded.
  static constexpr std::uint32_t kPreloadTextureMemory = 0x5000000;

  // The step every command runs first: the tool's line, the read mark, and on
  // capable machines the preloads of what the lines up to the next Wait or
  // ShowMsg need.
  static void PreExecute(TALK_COMMAND& command, CTalkManager* manager);

  // "DebugMode" is read once per process; tests read it again after this.
  static void ResetDebugModeForTest();
};

// The record BeginParticle1 builds from its command (images, speed, sway,
// direction, spread, amount, centre).
ParticleInitializeInfo MakeParticleInitializeInfo(const TALK_COMMAND& command);

// The command classes by code, one line each; code 1 is served by a second
// CTransComment. The classes below are declared from this list; their
// Execute lives in talk_commands_message.cpp, talk_commands_sound.cpp,
// talk_commands_picture.cpp and talk_commands_effect.cpp:
// CTransComment, CTransWait, CTransShowMsgWindow, CTransHideMsgWindow,
// CTransShowMsg, CTransShowBalloon, CTransHideBalloon, CTransHideAllBalloon,
// CTransUpdateCg, CTransLoadBg, CTransLoadCg, CTransDeleteBg, CTransLoadSc,
// CTransDeleteSc, CTransLoadSprite, CTransLoadSpriteAnime, CTransDeleteSprite,
// CTransChangeSpriteInfo, CTransBeginChangeSpriteInfoAnime,
// CTransEndChangeSpriteInfoAnime, CTransDeleteScAll, CTransDeleteCgAll,
// CTransPlayBGM, CTransStopBGM, CTransStopAllBGM, CTransSetBGMVolume,
// CTransSetBGMPan, CTransPlaySE, CTransStopSE, CTransStopAllSE,
// CTransSetSEVolume, CTransSetSEPan, CTransStopAllSound, CTransPlayVoice,
// CTransStopVoice, CTransStopAllVoice, CTransSetVoiceVolume,
// CTransSetVoicePan, CTransMultiPlayBGM, CTransMultiPlaySE,
// CTransMultiPlayVoice, CTransFlushCmd, CTransBeginNoise, CTransEndNoise,
// CTransBeginShake, CTransEndShake, CTransIsPlayView, CTransZangeki,
// CTransDelZangeki, CTransIsZangekiWait, CTransBeginMotionBlur,
// CTransEndMotionBlur, CTransBeginFog, CTransEndFog, CTransBeginSand,
// CTransEndSand, CTransBeginRain, CTransEndRain, CTransBeginRainEx,
// CTransEndRainEx, CTransLoadSpriteAura, CTransPushMessageLog,
// CTransLoadScrollX, CTransLoadScrollY, CTransLoadSprite2, CTransLoadText,
// CTransBeginNoise2, CTransBeginParticle1, CTransEndParticle1,
// CTransLoadAnime2, CTransBeginWave, CTransEndWave, CTransBeginMovie,
// CTransEndMovie.
#define VESK_TALK_TRANSLATOR_CLASSES(X)                                                                  \
  X(0, Comment) X(2, Wait) X(3, ShowMsgWindow) X(4, HideMsgWindow) X(5, ShowMsg) X(6, ShowBalloon)      \
  X(7, HideBalloon) X(8, HideAllBalloon) X(9, UpdateCg) X(10, LoadBg) X(11, LoadCg) X(12, DeleteBg)     \
  X(13, LoadSc) X(14, DeleteSc) X(15, LoadSprite) X(16, LoadSpriteAnime) X(17, DeleteSprite)            \
  X(18, ChangeSpriteInfo) X(19, BeginChangeSpriteInfoAnime) X(20, EndChangeSpriteInfoAnime)             \
  X(21, DeleteScAll) X(22, DeleteCgAll) X(30, PlayBGM) X(31, StopBGM) X(32, StopAllBGM)                 \
  X(33, SetBGMVolume) X(34, SetBGMPan) X(35, PlaySE) X(36, StopSE) X(37, StopAllSE) X(38, SetSEVolume)  \
  X(39, SetSEPan) X(40, StopAllSound) X(41, PlayVoice) X(42, StopVoice) X(43, StopAllVoice)             \
  X(44, SetVoiceVolume) X(45, SetVoicePan) X(46, MultiPlayBGM) X(47, MultiPlaySE) X(48, MultiPlayVoice) \
  X(50, FlushCmd) X(51, BeginNoise) X(52, EndNoise) X(53, BeginShake) X(54, EndShake)                   \
  X(60, IsPlayView) X(71, Zangeki) X(72, DelZangeki) X(73, IsZangekiWait) X(74, BeginMotionBlur)        \
  X(75, EndMotionBlur) X(80, BeginFog) X(81, EndFog) X(82, BeginSand) X(83, EndSand) X(84, BeginRain)   \
  X(85, EndRain) X(86, BeginRainEx) X(87, EndRainEx) X(88, LoadSpriteAura) X(89, PushMessageLog)        \
  X(90, LoadScrollX) X(91, LoadScrollY) X(92, LoadSprite2) X(93, LoadText) X(94, BeginNoise2)           \
  X(95, BeginParticle1) X(96, EndParticle1) X(97, LoadAnime2) X(98, BeginWave) X(99, EndWave)           \
  X(100, BeginMovie) X(101, EndMovie)

#define VESK_TALK_TRANSLATOR_DECLARE(code, name)          \
  class CTrans##name final : public CTalkTranslatorBase { \
   public:                                                \
    static constexpr int kCode = code;                    \
    int Execute(TALK_COMMAND& command) override;          \
  };
VESK_TALK_TRANSLATOR_CLASSES(VESK_TALK_TRANSLATOR_DECLARE)
#undef VESK_TALK_TRANSLATOR_DECLARE

// The 200 slots of command objects, built on first use and kept to exit.
class CTalkTranslatorCreator {
 public:
  static constexpr int kSlotCount = 200;

  static CTalkTranslatorCreator* GetInstance() {
    return VeskGameSDK4th::Base::CSingleton<CTalkTranslatorCreator>::GetInstance();
  }

  // The object of a slot; null for an empty slot or one out of range.
  CTalkTranslatorBase* GetTranslator(int slot) const;

 private:
  friend class VeskGameSDK4th::Base::CSingleton<CTalkTranslatorCreator>;
  CTalkTranslatorCreator();

  std::array<std::unique_ptr<CTalkTranslatorBase>, kSlotCount> m_Slots;
};

// A member of the talk manager: hands out the shared objects bound to it.
class CTalkTranslatorFactory : public IScriptTranslatorFactory,
                               public VeskGameSDK4th::Base::mediator<CTalkManager> {
 public:
  // Codes below 0 or above 199 take slot 0; null for an empty slot.
  IScriptTranslator* Create(int code) override;
  // The objects are shared and live to exit.
  void Destroy(IScriptTranslator* /*translator*/) override {}
};

}  // namespace VeskGameSDK4th::GameLibrary
