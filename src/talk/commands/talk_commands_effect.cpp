// Commands that start and end screen effects, and the two flow commands:
// the scene-replay branch and the wait for the slash effect.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/clamp.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/talk_manager.h"
#include "talk/commands/talk_translator.h"
#include "transitions/trans3d_simple.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

// Fixed layer numbers let an end command find what its begin command loaded without any argument
// from the script. Both noise commands use the same layer, so one end command serves them.
constexpr int kNoiseLayer = 10000;
constexpr int kFogLayer = 9999;
constexpr int kSandLayer = 9998;
constexpr int kRainLayer = 9997;
constexpr int kRainExLayer = 9996;
// The end commands of fog, sand and rain delete these along with the layer above, so the two lists
// must stay paired.
constexpr int kFogSubLayer = 111;
constexpr int kSandSubLayer = 112;
constexpr int kRainSubLayer = 113;
constexpr int kRainExSubLayer = 114;
// The plain flash, and its wait beyond the flash itself.
constexpr int kFlashKind = -1;
// Added to the hold before the conversion to frames: a hold of 500 ms waits 620 ms, which is 37
// frames at 60 a second.
constexpr int kFlashExtraMs = 120;
// Slash effects start with a fade of this kind and length.
constexpr int kZangekiTransKind = 1;
// Counted in frames and passed on without TalkFrames, so its length in time depends on the frame
// rate.
constexpr int kZangekiTransFrames = 20;

int ScreenWidth(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenWidth : 0;
}
int ScreenHeight(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenHeight : 0;
}

}  // namespace

// Runs one of two flashes. With a fade-out or a fade-in the colour is stored as three components
// and the phases go to BeginCgFlush; with neither, the colour is packed into one value and a plain
// transition is started. Either way the colour is set before the flash begins, and the script's
// wait is set last.
void CTransFlushCmd::Run(Args args) {
  const CConfigData* config = m_owner->GetConfigData();
  auto& colours = Base::Graphics::Graphics3D::GetTrans3DFlashColor();
  // Wait modes of the fade flash: 0 none, 1 the fade-out, 2 and the hold,
  // 3 and the fade-in, 4 the wait time given.
  const int mode = args.waitMode();
  std::int64_t wait = 0;
  if (args.fadeOut() != 0 || args.fadeIn() != 0) {
    colours.FlashRed = args.red();
    colours.FlashGreen = args.green();
    colours.FlashBlue = args.blue();
    // A phase that is left out is passed on as -1, which tells it apart from a phase of 0 frames.
    int out = -1;
    std::int64_t total = 0;
    if (args.fadeOut() != 0) {
      out = TalkFrames(config, args.fadeOutTime());
      total = out;
      if (mode > 0) wait = out;
    }
    const int hold = TalkFrames(config, args.hold());
    // At 60 frames a second, a fade-out of 500 ms, a hold of 200 and a fade-in of 300 give 30, 12
    // and 18 frames, 60 in total. Mode 1 then waits 30 frames, mode 2 waits 42 and mode 3 waits
    // 60.
    total += hold;
    if (mode > 1) wait += hold;
    int in = -1;
    if (args.fadeIn() != 0) {
      in = TalkFrames(config, args.fadeInTime());
      total += in;
      // Mode 4 needs no share of the fade-in, because its own time replaces the sum below.
      if (mode == 3) wait += in;
    }
    if (mode == 4) wait = TalkFrames(config, args.waitTime());
    m_owner->BeginCgFlush(Base::ClampToInt(total), out, hold, in);
  } else {
    // Opaque alpha on top, then red, green and blue: 255, 128 and 0 give 0xFFFF8000. The masks
    // keep a component from spilling into its neighbour.
    colours.FlashColor = 0xFF000000u | (static_cast<std::uint32_t>(args.red() & 0xFF) << 16) |
                         (static_cast<std::uint32_t>(args.green() & 0xFF) << 8) |
                         static_cast<std::uint32_t>(args.blue() & 0xFF);
    m_owner->BeginCgTransition(kFlashKind, TalkFrames(config, args.hold()));
    // Widened to 64 bits before the addition, so that a very long hold cannot overflow.
    wait = TalkFrames(config, std::int64_t{args.hold()} + kFlashExtraMs);
  }
  m_owner->SetWait(false, Base::ClampToInt(wait), false, false, false);
}

void CTransBeginNoise::Run(Args) {
  m_owner->GetCgImageManager()->LoadNoise(kNoiseLayer, false, ScreenWidth(*m_owner), ScreenHeight(*m_owner));
}

void CTransEndNoise::Run(Args) { m_owner->DeleteCg(kNoiseLayer, false); }

void CTransBeginShake::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // The running shake is ended before the skip test, so a skipped command still stops the earlier
  // one.
  cg.EndShake(false);
  const int kind = args.kind();
  // The shakes that die down by themselves are left out while skipping.
  if (kind >= 4 && kind <= 6 && m_owner->IsSkip()) return;
  cg.BeginShake(kind, args.amplitude());
}

void CTransEndShake::Run(Args) { m_owner->GetCgImageManager()->EndShake(true); }

// Outside the play view the position is left alone and 2 is returned; in it the script is moved to
// the branch and 4 is returned. The two results must stay distinct for the caller.
int CTransIsPlayView::Run(Args args) {
  if (!m_owner->IsPlayView()) return 2;
  // A branch naming no command ends the script.
  m_owner->GetCommandControl()->SetPosition(args.branch());
  return 4;
}

void CTransZangeki::Run(Args args) {
  // The effect is loaded before the transition starts, so that the transition has it to reveal.
  m_owner->GetCgImageManager()->LoadZangeki(args.kind(), args.first(), args.second());
  m_owner->BeginCgTransition(kZangekiTransKind, kZangekiTransFrames);
}

void CTransDelZangeki::Run(Args) { m_owner->DeleteCg(CTalkCgImageManager::kZangekiLayer, false); }

// Sets just the flag in the talk data and makes no SetWait call of its own.
void CTransIsZangekiWait::Run(Args) { m_owner->GetTalkData().m_SlashWait = true; }

void CTransBeginMotionBlur::Run(Args args) { m_owner->GetCgImageManager()->StartMotionBlur(args.strength()); }

// The script gives this length in frames already, so it does not go through TalkFrames.
void CTransEndMotionBlur::Run(Args args) { m_owner->GetCgImageManager()->FinishMotionBlur(args.frames()); }

void CTransBeginFog::Run(Args) {}

void CTransEndFog::Run(Args) {
  m_owner->DeleteCg(kFogLayer, false);
  m_owner->DeleteCg(kFogSubLayer, false);
}

void CTransBeginSand::Run(Args args) {
  m_owner->GetCgImageManager()->LoadSand(kSandLayer, false, args.speed(), args.turn(), args.limit());
}

void CTransEndSand::Run(Args) {
  m_owner->DeleteCg(kSandLayer, false);
  m_owner->DeleteCg(kSandSubLayer, false);
}

void CTransBeginRain::Run(Args args) {
  m_owner->GetCgImageManager()->LoadRain(kRainLayer, false, args.speed(), args.turn(), args.limit());
}

void CTransEndRain::Run(Args) {
  m_owner->DeleteCg(kRainLayer, false);
  m_owner->DeleteCg(kRainSubLayer, false);
}

void CTransBeginRainEx::Run(Args args) {
  m_owner->GetCgImageManager()->LoadRainEx(kRainExLayer, false, args.speed(), args.turn(), args.limit(),
                                           args.centreX(), args.centreY());
}

void CTransEndRainEx::Run(Args) {
  m_owner->DeleteCg(kRainExLayer, false);
  m_owner->DeleteCg(kRainExSubLayer, false);
}

void CTransBeginNoise2::Run(Args args) {
  m_owner->GetCgImageManager()->LoadNoiseEx(kNoiseLayer, false, args.picture(), ScreenWidth(*m_owner),
                                            ScreenHeight(*m_owner));
}

// The layer number comes from the script here, so the end command has to be given the same one.
// Full alpha and a finished fade-in show the particles at once.
void CTransBeginParticle1::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  cg.LoadParticle1(id, false, args.kind(), MakeParticleInitializeInfo(args.Record()));
  cg.SetAlpha(id, 255);
  cg.FinishFadeIn(id);
}

void CTransEndParticle1::Run(Args args) { m_owner->DeleteCg(args.layer(), false); }

void CTransBeginWave::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  // Speed, frequency and amplitude are set before the wave is switched on, so that it starts with
  // the values of this command.
  cg.SetWaveSpeed(id, args.speed());
  cg.SetWaveFrequency(id, args.frequency());
  cg.SetWaveAmplitude(id, args.amplitude());
  cg.SetWave(id, true);
}

void CTransEndWave::Run(Args args) { m_owner->GetCgImageManager()->SetWave(args.layer(), false); }

void CTransBeginMovie::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.LoadMovie(args.layer(), false, args.file());
  cg.FinishFadeIn(args.layer());
}

void CTransEndMovie::Run(Args args) { m_owner->DeleteCg(args.layer(), false); }

}  // namespace VeskGameSDK4th::GameLibrary
