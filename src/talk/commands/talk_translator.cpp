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
#include "talk/script_tool_helper.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_command_table.h"
#include "talk/talk_manager.h"
#include "talk/talk_sound_manager.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

// The class list and the command table must name the same commands.
constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr bool InTable(int code, const char* name) {
  for (const TalkCommandInfo& info : kTalkCommandTable)
    if (info.code == code) return SameText(info.name, name);
  return false;
}
#define VESK_TALK_TRANSLATOR_CHECK(code, name) \
  static_assert(InTable(code, #name), "CTrans" #name " is not the command of code " #code);
VESK_TALK_TRANSLATOR_CLASSES(VESK_TALK_TRANSLATOR_CHECK)
#undef VESK_TALK_TRANSLATOR_CHECK
#define VESK_TALK_TRANSLATOR_COUNT(code, name) +1
// Code 1 is the one table entry without a class line of its own.
static_assert(0 VESK_TALK_TRANSLATOR_CLASSES(VESK_TALK_TRANSLATOR_COUNT) + 1 == std::size(kTalkCommandTable),
              "one class line per command code");
#undef VESK_TALK_TRANSLATOR_COUNT

// -1 not read yet, else whether "DebugMode" is non-zero.
std::atomic<int> g_DebugMode{-1};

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
  Base::Graphics::CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  return caps != nullptr ? caps->GetTextureMemory() : 0;
}

bool HasTxtExtension(const std::string& file) {
  std::string extension;
  Base::SplitFileName(file, nullptr, &extension);
  return platform::ShiftJisToLowerAscii(extension) == "txt";
}

bool IsLineCode(int code) { return code == 2 || code == 5; }

// The preload a coming command d asks for.
void PreloadFor(const TALK_COMMAND& d, CTalkManager& m, bool* ruleRequested) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const std::string& file = d.strings[0];
  const CConfigData* config = m.GetConfigData();
  const int width = config != nullptr ? config->m_ScreenWidth : 0;
  const int height = config != nullptr ? config->m_ScreenHeight : 0;
  switch (d.code) {
    case 9:  // the rule picture of the coming transition
      if (!*ruleRequested && !file.empty()) {
        *ruleRequested = true;
        Base::File::CFilePool::GetInstance()->Request(file);
      }
      break;
    case 10:
    case 11:
      cg.PreLoadImage(file);
      break;
    case 13:
      if (d.ints[0] >= 0 && d.ints[0] <= 5) {
        if (HasTxtExtension(file))
          cg.PreLoadEye(file);
        else
          cg.PreLoadImage(file);
      }
      break;
    case 15:
      if (d.ints[4] == 1 || d.ints[4] == 2) cg.PreLoadImage(file);
      break;
    case 16:
      if (d.ints[4] == 0 || d.ints[4] == 1) cg.PreLoadAnime(file, d.ints[7], d.ints[8], d.ints[9] != 0);
      break;
    case 30:
      m.PreloadSound(0, d.ints[0], file);
      break;
    case 35:
      m.PreloadSound(1, d.ints[0], file);
      break;
    case 41:  // voice channels count from 1
      m.PreloadSound(2, static_cast<int>(static_cast<std::uint32_t>(d.ints[0]) + 1u), file);
      break;
    case 51:
      cg.PreLoadNoise(width, height);
      break;
    case 71:
      cg.PreLoadZangeki(d.ints[0], d.ints[1], d.ints[4]);
      break;
    case 82:
      cg.PreLoadSand(d.ints[1], d.ints[0], d.ints[2]);
      break;
    case 84:
      cg.PreLoadRain(d.ints[1], d.ints[0], d.ints[2]);
      break;
    case 86:
      cg.PreLoadRainEx(d.ints[1], d.ints[0], d.ints[2], d.ints[3], d.ints[4]);
      break;
    case 88:
      if (d.ints[4] == 0 || d.ints[4] == 1) cg.PreLoadAura(file, d.ints[7]);
      break;
    case 90:
      cg.PreLoadScrollX(file, static_cast<float>(d.ints[3]) / 1000.0f);
      break;
    case 91:
      cg.PreLoadScrollY(file, static_cast<float>(d.ints[3]) / 1000.0f);
      break;
    case 94:
      cg.PreLoadNoiseEx(file, width, height);
      break;
    case 95:
      cg.PreLoadParticle1(d.ints[1], MakeParticleInitializeInfo(d));
      break;
    case 97:
      if (!m.IsSkip()) cg.PreLoadAnime2(file, d.ints[8], d.ints[11] != 0);
      break;
    default:
      break;
  }
}

}  // namespace

ParticleInitializeInfo MakeParticleInitializeInfo(const TALK_COMMAND& command) {
  ParticleInitializeInfo info;
  for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i) info.m_ImageName[i] = command.strings[i];
  info.m_Speed = static_cast<float>(command.ints[2]) / 1000.0f;
  info.m_Sway = static_cast<float>(command.ints[7]) / 1000.0f;
  info.m_Direction = command.ints[8];
  info.m_Spread = command.ints[9];
  info.m_Amount = command.ints[3];
  info.m_CenterX = static_cast<float>(command.ints[4]);
  info.m_CenterY = static_cast<float>(command.ints[5]);
  return info;
}

void CTalkTranslatorBase::ResetDebugModeForTest() { g_DebugMode.store(-1); }

void CTalkTranslatorBase::PreExecute(TALK_COMMAND& command, CTalkManager* manager) {
  NotifyScriptToolLine(command.id);
  if (manager == nullptr) return;
  if (CConfigData* config = manager->GetConfigData())
    config->m_ReadChecker.Mark(manager->GetScriptName(), static_cast<std::uint32_t>(command.id));
  if (IsDebugMode() || !IsLineCode(command.code) || TextureMemory() <= kPreloadTextureMemory) return;

  // Up to the next Wait or ShowMsg. A chain of next ids that comes back
  // without one ends after as many steps as the script has commands.
  CScriptCommandControl& control = *manager->GetCommandControl();
  bool ruleRequested = false;
  TALK_COMMAND* d = control.FindById(command.nextId);
  for (std::size_t steps = 0; d != nullptr && steps < control.GetCount(); ++steps) {
    if (IsLineCode(d->code)) break;
    PreloadFor(*d, *manager, &ruleRequested);
    d = control.FindById(d->nextId);
  }
}

CTalkTranslatorCreator::CTalkTranslatorCreator() {
#define VESK_TALK_TRANSLATOR_SLOT(code, name) m_Slots[code] = std::make_unique<CTrans##name>();
  VESK_TALK_TRANSLATOR_CLASSES(VESK_TALK_TRANSLATOR_SLOT)
#undef VESK_TALK_TRANSLATOR_SLOT
  m_Slots[1] = std::make_unique<CTransComment>();
}

CTalkTranslatorBase* CTalkTranslatorCreator::GetTranslator(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return m_Slots[static_cast<std::size_t>(slot)].get();
}

IScriptTranslator* CTalkTranslatorFactory::Create(int code) {
  if (code < 0 || code >= CTalkTranslatorCreator::kSlotCount) code = 0;
  CTalkTranslatorBase* translator = CTalkTranslatorCreator::GetInstance()->GetTranslator(code);
  if (translator != nullptr) translator->SetOwner(m_owner);
  return translator;
}

}  // namespace VeskGameSDK4th::GameLibrary
