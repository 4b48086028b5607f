/*
 * Does the work that talk commands share around their own Run, and keeps the command objects that
 * are handed out by code. The factory maps a code to a slot of the single creator and binds the
 * object found there to its talk manager. Execute then passes through PreExecute, which reports
 * the line, marks it as read and, at a Wait or ShowMsg, follows the next ids to preload what the
 * coming commands will use. The objects are shared between managers, so the binding made by Create
 * must still hold when Execute runs.
 */
#include "talk/commands/talk_translator.h"

#include <atomic>
#include <iterator>

#include "base/app_manager.h"
#include "base/file/file_pool.h"
#include "base/initializer_script.h"
#include "base/path_util.h"
#include "graphics/device_caps.h"
#include "graphics/direct3d8.h"
#include "platform/win32/shift_jis.h"
#include "sound/sound_group.h"
#include "talk/script_tool_helper.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_command_table.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

// -1 not read yet, else whether "DebugMode" is non-zero.
std::atomic<int> g_DebugMode{-1};

// The setting is read on the first call and kept as 0 or 1, so later calls do not look it up
// again. Threads that find -1 at the same time each read it and store their result.
bool IsDebugMode() {
  int mode = g_DebugMode.load();
  if (mode < 0) {
    mode = Base::CInitializerScript::GetInt("DebugMode") != 0 ? 1 : 0;
    g_DebugMode.store(mode);
  }
  return mode != 0;
}

// Total texture memory of the calling thread's application's device; 0
// without one.
DWORD TextureMemory() {
  Base::Graphics::CDirect3D8* d3d =
      Base::Graphics::CDirect3D8Manager::GetInstance()->GetDirect3D8(Base::CAppManager::GetHWnd());
  // A missing device or missing caps ends as 0, which PreExecute treats as too little memory, so
  // nothing is preloaded.
  Base::Graphics::CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  return caps != nullptr ? caps->GetTextureMemory() : 0;
}

bool HasTxtExtension(const std::string& file) {
  std::string extension;
  Base::SplitFileName(file, nullptr, &extension);
  // The extension is lowered before the comparison, so "TXT" and "txt" both match.
  return platform::ShiftJisToLowerAscii(extension) == "txt";
}

// These two codes both start a preload walk in PreExecute and end it, so each walk covers the
// commands between one line and the next.
bool IsLineCode(int code) { return code == CTransWait::kCode || code == CTransShowMsg::kCode; }

// The preload a coming command d asks for.
void PreloadFor(const TALK_COMMAND& d, CTalkManager& m, bool* ruleRequested) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const CConfigData* config = m.GetConfigData();
  // Without a config both sizes are 0. Only the two noise preloads use them.
  const int width = config != nullptr ? config->m_ScreenWidth : 0;
  const int height = config != nullptr ? config->m_ScreenHeight : 0;
  switch (d.code) {
    case CTransUpdateCg::kCode: {  // the rule picture of the coming transition
      const CTransUpdateCg::ConstArgs args(d);
      // Only the first non-empty rule of a walk is requested. The flag belongs to the caller's
      // loop, and an empty rule leaves it unset, so a later UpdateCg can still make the request.
      if (!*ruleRequested && !args.rule().empty()) {
        *ruleRequested = true;
        Base::File::CFilePool::GetInstance()->Request(args.rule());
      }
      break;
    }
    case CTransLoadBg::kCode:
      cg.PreLoadImage(CTransLoadBg::ConstArgs(d).file());
      break;
    case CTransLoadCg::kCode:
      cg.PreLoadImage(CTransLoadCg::ConstArgs(d).file());
      break;
    case CTransLoadSc::kCode: {
      const CTransLoadSc::ConstArgs args(d);
      if (args.slot() >= 0 && args.slot() <= 5) {
        // A slot's file can be a text file, which goes to the eye preload, or a picture, which
        // goes to the image preload.
        if (HasTxtExtension(args.file()))
          cg.PreLoadEye(args.file());
        else
          cg.PreLoadImage(args.file());
      }
      break;
    }
    case CTransLoadSprite::kCode: {
      const CTransLoadSprite::ConstArgs args(d);
      if (args.mode() == 1 || args.mode() == 2) cg.PreLoadImage(args.file());
      break;
    }
    case CTransLoadSpriteAnime::kCode: {
      const CTransLoadSpriteAnime::ConstArgs args(d);
      if (args.mode() == 0 || args.mode() == 1)
        cg.PreLoadAnime(args.file(), args.cells(), args.speed(), args.crossFade() != 0);
      break;
    }
    case CTransPlayBGM::kCode: {
      const CTransPlayBGM::ConstArgs args(d);
      // Group, channel and file are the ones PlayBGM passes to LoadSound when it runs.
      m.PreloadSound(Base::kSoundGroupMusic, args.channel(), args.file());
      break;
    }
    case CTransPlaySE::kCode: {
      const CTransPlaySE::ConstArgs args(d);
      m.PreloadSound(Base::kSoundGroupEffect, args.channel(), args.file());
      break;
    }
    case CTransPlayVoice::kCode: {  // voice channels count from 1
      const CTransPlayVoice::ConstArgs args(d);
      // The addition is done unsigned because a signed overflow would be undefined. Script channel
      // 0 gives 1, as in PlayVoice.
      m.PreloadSound(Base::kSoundGroupVoice, static_cast<int>(static_cast<std::uint32_t>(args.channel()) + 1u), args.file());
      break;
    }
    case CTransBeginNoise::kCode:
      cg.PreLoadNoise(width, height);
      break;
    case CTransZangeki::kCode: {
      const CTransZangeki::ConstArgs args(d);
      cg.PreLoadZangeki(args.kind(), args.first(), args.second());
      break;
    }
    case CTransBeginSand::kCode: {
      const CTransBeginSand::ConstArgs args(d);
      cg.PreLoadSand(args.speed(), args.turn(), args.limit());
      break;
    }
    case CTransBeginRain::kCode: {
      const CTransBeginRain::ConstArgs args(d);
      cg.PreLoadRain(args.speed(), args.turn(), args.limit());
      break;
    }
    case CTransBeginRainEx::kCode: {
      const CTransBeginRainEx::ConstArgs args(d);
      cg.PreLoadRainEx(args.speed(), args.turn(), args.limit(), args.centreX(), args.centreY());
      break;
    }
    case CTransLoadSpriteAura::kCode: {
      const CTransLoadSpriteAura::ConstArgs args(d);
      if (args.mode() == 0 || args.mode() == 1) cg.PreLoadAura(args.file(), args.colourKind());
      break;
    }
    case CTransLoadScrollX::kCode: {
      const CTransLoadScrollX::ConstArgs args(d);
      // The script gives the speed in thousandths: 1500 becomes 1.5. The cast comes before the
      // division, as an integer division would drop the fraction and give 1.
      cg.PreLoadScrollX(args.file(), static_cast<float>(args.speed()) / 1000.0f);
      break;
    }
    case CTransLoadScrollY::kCode: {
      const CTransLoadScrollY::ConstArgs args(d);
      cg.PreLoadScrollY(args.file(), static_cast<float>(args.speed()) / 1000.0f);
      break;
    }
    case CTransBeginNoise2::kCode:
      cg.PreLoadNoiseEx(CTransBeginNoise2::ConstArgs(d).picture(), width, height);
      break;
    case CTransBeginParticle1::kCode:
      // The record comes from the same function that BeginParticle1 uses, so a change to the
      // conversion applies to the preload and the command alike.
      cg.PreLoadParticle1(CTransBeginParticle1::ConstArgs(d).kind(), MakeParticleInitializeInfo(d));
      break;
    case CTransLoadAnime2::kCode: {
      const CTransLoadAnime2::ConstArgs args(d);
      // This is the only preload here that is left out while the manager is skipping.
      if (!m.IsSkip()) cg.PreLoadAnime2(args.file(), args.speed(), args.loop() != 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace

ParticleInitializeInfo MakeParticleInitializeInfo(const TALK_COMMAND& command) {
  const CTransBeginParticle1::ConstArgs args(command);
  ParticleInitializeInfo info;
  // The pointers refer to strings inside the command's record, and the names are copied into info
  // below, so the result does not depend on the record afterwards.
  const std::string* images[] = {&args.image0(), &args.image1(), &args.image2(), &args.image3(), &args.image4()};
  // If kImageCount changes without this list, the build stops here and the loop cannot run past
  // the array.
  static_assert(static_cast<int>(std::size(images)) == ParticleInitializeInfo::kImageCount);
  for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) info.m_ImageName[i] = *images[i];
  // Speed and sway are thousandths, so 2500 becomes 2.5. The centre below is converted without
  // scaling.
  info.m_Speed = static_cast<float>(args.speed()) / 1000.0f;
  info.m_Sway = static_cast<float>(args.sway()) / 1000.0f;
  info.m_Direction = args.direction();
  info.m_Spread = args.spread();
  info.m_Amount = args.amount();
  info.m_CenterX = static_cast<float>(args.centreX());
  info.m_CenterY = static_cast<float>(args.centreY());
  return info;
}

void CTalkTranslatorBase::ResetDebugModeForTest() { g_DebugMode.store(-1); }

void CTalkTranslatorBase::PreExecute(TALK_COMMAND& command, CTalkManager* manager) {
  // The tool is told of the line before the manager is checked, so this happens even for a command
  // without one.
  NotifyScriptToolLine(command.id);
  if (manager == nullptr) return;
  if (CConfigData* config = manager->GetConfigData())
    config->m_ReadChecker.Mark(manager->GetScriptName(), static_cast<std::uint32_t>(command.id));
  // The cheap tests come first, so the device is asked only at a Wait or ShowMsg outside debug
  // mode. The limit itself is not enough: 0x5000000 bytes is 80 MB, and a device needs more than
  // that.
  if (IsDebugMode() || !IsLineCode(command.code) || TextureMemory() <= kPreloadTextureMemory) return;

  // Up to the next Wait or ShowMsg. A chain of next ids that comes back
  // without one ends after as many steps as the script has commands.
  CScriptCommandControl& control = *manager->GetCommandControl();
  bool ruleRequested = false;
  TALK_COMMAND* d = control.FindById(command.nextId);
  // With three commands where a ShowMsg leads to B, B to C and C back to B, the walk visits B, C
  // and B, then stops at three steps.
  for (std::size_t steps = 0; d != nullptr && steps < control.GetCount(); ++steps) {
    // The line command that ends the walk is not preloaded for. It starts a walk of its own when
    // it runs.
    if (IsLineCode(d->code)) break;
    PreloadFor(*d, *manager, &ruleRequested);
    d = control.FindById(d->nextId);
  }
}

CTalkTranslatorCreator::CTalkTranslatorCreator() {
// The code indexes the array without a check, so every code in the command table must lie in 0 to
// 199. Slots the table does not name stay null.
#define VESK_TALK_TRANSLATOR_SLOT(code, name, result, arguments) m_Slots[code] = std::make_unique<CTrans##name>();
// Only the class names are needed here, so the argument entries of the table expand to nothing.
#define VESK_TALK_NO_ARG(type, index, name)
  VESK_TALK_COMMANDS(VESK_TALK_TRANSLATOR_SLOT, VESK_TALK_NO_ARG)
#undef VESK_TALK_NO_ARG
#undef VESK_TALK_TRANSLATOR_SLOT
  // Code 1 is a second code of Comment.
  m_Slots[1] = std::make_unique<CTransComment>();
}

CTalkTranslatorBase* CTalkTranslatorCreator::GetTranslator(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  // The creator keeps ownership, so callers must not delete the pointer. The cast follows the
  // range check, as a negative slot would turn into a huge index.
  return m_Slots[static_cast<std::size_t>(slot)].get();
}

IScriptTranslator* CTalkTranslatorFactory::Create(int code) {
  // Codes such as -1 or 200 fall back to slot 0, but a code in range whose slot is empty still
  // gives null.
  if (code < 0 || code >= CTalkTranslatorCreator::kSlotCount) code = 0;
  CTalkTranslatorBase* translator = CTalkTranslatorCreator::GetInstance()->GetTranslator(code);
  // The owner is set on every call because another manager may have bound the same object since. A
  // pointer kept across that manager's Create would run for that manager.
  if (translator != nullptr) translator->SetOwner(m_owner);
  return translator;
}

}  // namespace VeskGameSDK4th::GameLibrary
