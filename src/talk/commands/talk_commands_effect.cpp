// Commands that start and end screen effects, and the two flow commands:
// the scene-replay branch and the wait for the slash effect.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/talk_manager.h"
#include "talk/commands/talk_translator.h"
#include "transitions/trans3d_simple.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

constexpr int kNoiseLayer = 10000;
constexpr int kFogLayer = 9999;
constexpr int kSandLayer = 9998;
constexpr int kRainLayer = 9997;
constexpr int kRainExLayer = 9996;
constexpr int kFogSubLayer = 111;
constexpr int kSandSubLayer = 112;
constexpr int kRainSubLayer = 113;
constexpr int kRainExSubLayer = 114;
// The plain flash, and its wait beyond the flash itself.
constexpr int kFlashKind = -1;
constexpr int kFlashExtraMs = 120;
// Slash effects start with a fade of this kind and length.
constexpr int kZangekiTransKind = 1;
constexpr int kZangekiTransFrames = 20;

int Clamped(std::int64_t n) {
  return static_cast<int>(
      std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int ScreenWidth(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenWidth : 0;
}
int ScreenHeight(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenHeight : 0;
}

}  // namespace

int CTransFlushCmd::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const std::int32_t* v = command.ints;
  const CConfigData* config = m_owner->GetConfigData();
  auto& colours = Base::Graphics::Graphics3D::GetTrans3DFlashColor();
  // Wait modes of the fade flash: 0 none, 1 the fade-out, 2 and the hold,
  // 3 and the fade-in, 4 int 9 milliseconds.
  const int mode = v[8];
  std::int64_t wait = 0;
  if (v[4] != 0 || v[6] != 0) {
    colours.FlashRed = v[1];
    colours.FlashGreen = v[2];
    colours.FlashBlue = v[3];
    int out = -1;
    std::int64_t total = 0;
    if (v[4] != 0) {
      out = TalkFrames(config, v[5]);
      total = out;
      if (mode > 0) wait = out;
    }
    const int hold = TalkFrames(config, v[0]);
    total += hold;
    if (mode > 1) wait += hold;
    int in = -1;
    if (v[6] != 0) {
      in = TalkFrames(config, v[7]);
      total += in;
      if (mode == 3) wait += in;
    }
    if (mode == 4) wait = TalkFrames(config, v[9]);
    m_owner->BeginCgFlush(Clamped(total), out, hold, in);
  } else {
    colours.FlashColor = 0xFF000000u | (static_cast<std::uint32_t>(v[1] & 0xFF) << 16) |
                         (static_cast<std::uint32_t>(v[2] & 0xFF) << 8) | static_cast<std::uint32_t>(v[3] & 0xFF);
    m_owner->BeginCgTransition(kFlashKind, TalkFrames(config, v[0]));
    wait = TalkFrames(config, std::int64_t{v[0]} + kFlashExtraMs);
  }
  m_owner->SetWait(false, Clamped(wait), false, false, false);
  return 1;
}

int CTransBeginNoise::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadNoise(kNoiseLayer, false, ScreenWidth(*m_owner), ScreenHeight(*m_owner));
  return 2;
}

int CTransEndNoise::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(kNoiseLayer, false);
  return 2;
}

int CTransBeginShake::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.EndShake(false);
  const int kind = command.ints[0];
  // The shakes that die down by themselves are left out while skipping.
  if (kind >= 4 && kind <= 6 && m_owner->IsSkip()) return 2;
  cg.BeginShake(kind, command.ints[1]);
  return 2;
}

int CTransEndShake::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->EndShake(true);
  return 2;
}

int CTransIsPlayView::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  if (!m_owner->IsPlayView()) return 2;
  // A branch naming no command ends the script.
  m_owner->GetCommandControl()->SetPosition(command.branchIds[0]);
  return 4;
}

int CTransZangeki::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadZangeki(command.ints[0], command.ints[1], command.ints[4]);
  m_owner->BeginCgTransition(kZangekiTransKind, kZangekiTransFrames);
  return 2;
}

int CTransDelZangeki::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(CTalkCgImageManager::kZangekiLayer, false);
  return 2;
}

int CTransIsZangekiWait::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetTalkData().m_SlashWait = true;
  return 1;
}

int CTransBeginMotionBlur::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->StartMotionBlur(command.ints[0]);
  return 2;
}

int CTransEndMotionBlur::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->FinishMotionBlur(command.ints[0]);
  return 2;
}

int CTransBeginFog::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  return 2;
}

int CTransEndFog::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(kFogLayer, false);
  m_owner->DeleteCg(kFogSubLayer, false);
  return 2;
}

int CTransBeginSand::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadSand(kSandLayer, false, command.ints[1], command.ints[0], command.ints[2]);
  return 2;
}

int CTransEndSand::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(kSandLayer, false);
  m_owner->DeleteCg(kSandSubLayer, false);
  return 2;
}

int CTransBeginRain::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadRain(kRainLayer, false, command.ints[1], command.ints[0], command.ints[2]);
  return 2;
}

int CTransEndRain::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(kRainLayer, false);
  m_owner->DeleteCg(kRainSubLayer, false);
  return 2;
}

int CTransBeginRainEx::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const std::int32_t* v = command.ints;
  m_owner->GetCgImageManager()->LoadRainEx(kRainExLayer, false, v[1], v[0], v[2], v[3], v[4]);
  return 2;
}

int CTransEndRainEx::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(kRainExLayer, false);
  m_owner->DeleteCg(kRainExSubLayer, false);
  return 2;
}

int CTransBeginNoise2::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadNoiseEx(kNoiseLayer, false, command.strings[0], ScreenWidth(*m_owner),
                                            ScreenHeight(*m_owner));
  return 2;
}

int CTransBeginParticle1::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[0];
  cg.LoadParticle1(id, false, command.ints[1], MakeParticleInitializeInfo(command));
  cg.SetAlpha(id, 255);
  cg.FinishFadeIn(id);
  return 2;
}

int CTransEndParticle1::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(command.ints[0], false);
  return 2;
}

int CTransBeginWave::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[0];
  cg.SetWaveSpeed(id, command.ints[1]);
  cg.SetWaveFrequency(id, command.ints[2]);
  cg.SetWaveAmplitude(id, command.ints[3]);
  cg.SetWave(id, true);
  return 2;
}

int CTransEndWave::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->SetWave(command.ints[0], false);
  return 2;
}

int CTransBeginMovie::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.LoadMovie(command.ints[3], false, command.strings[0]);
  cg.FinishFadeIn(command.ints[3]);
  return 2;
}

int CTransEndMovie::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->DeleteCg(command.ints[0], false);
  return 2;
}

}  // namespace VeskGameSDK4th::GameLibrary
