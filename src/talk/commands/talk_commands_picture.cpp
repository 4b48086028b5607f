// Commands that load, place, change and remove picture layers, and the one
// that starts the transition revealing the changes.
#include <algorithm>
#include <cstdint>

#include "base/critical_lock.h"
#include "base/sin_table.h"
#include "platform/win32/shift_jis.h"
#include "talk/config_data.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/commands/talk_commands_picture.h"
#include "talk/talk_manager.h"
#include "talk/commands/talk_translator.h"
#include "transitions/trans3d_bitmap_fade.h"

namespace VeskGameSDK4th::GameLibrary {

namespace G3D = VeskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 720;
constexpr int kBackground = 100;
constexpr int kEventPicture = 102;
constexpr int kRuleFadeKind = 2;
// A rule picture's name for the smaller screens gets its suffix here.
constexpr std::size_t kRuleSuffixAt = 15;

// Standing-picture slots: first layer number and x offset.
struct SC_SLOT {
  int layer;
  int offset;
};
constexpr SC_SLOT kScSlots[] = {{200, 0}, {400, -272}, {300, 272}, {600, -400}, {500, 400}, {700, 0}};
constexpr int kScSlotCount = static_cast<int>(std::size(kScSlots));
// The order the bulk deletes go through the slots.
constexpr int kScDeleteOrder[] = {200, 400, 300, 600, 500, 700};

// How a placed layer's y follows from int 2 for alignments 1 to 3.
enum class PlaceY {
  kGiven,           // int 2
  kBottom,          // int 2 below the bottom of the design screen
  kScreenCentre,    // centred on the real screen, moved by int 2
  kScreenBottom,    // int 2 below the bottom of the real screen
};

DWORD Rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return 0xFF000000u | (static_cast<DWORD>(r & 0xFF) << 16) | (static_cast<DWORD>(g & 0xFF) << 8) |
         static_cast<DWORD>(b & 0xFF);
}

int ScreenWidth(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenWidth : 0;
}
int ScreenHeight(const CTalkManager& m) {
  return m.GetConfigData() != nullptr ? m.GetConfigData()->m_ScreenHeight : 0;
}

void SeenInGallery(CTalkManager& m, const std::string& file) {
  if (CConfigData* config = m.GetConfigData()) config->SetCgViewSeen(file);
}

// Alignment int 0, x offset int 1 and y int 2 of the record; an unknown
// alignment places nothing. areaWidth is the design width, or the real one
// for the layers measured on the screen.
void Place(CTalkManager& m, int id, const TALK_COMMAND& c, int side, int areaWidth, PlaceY rule) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const SIZE size = cg.GetSize(id);
  int x = 0;
  if (!TalkAlignedX(c.ints[0], c.ints[1], side, areaWidth, size.cx, &x)) return;
  int y = c.ints[2];
  if (c.ints[0] != 0) {
    switch (rule) {
      case PlaceY::kGiven:
        break;
      case PlaceY::kBottom:
        y = c.ints[2] - size.cy + kDesignHeight;
        break;
      case PlaceY::kScreenCentre:
        y = (ScreenHeight(m) - size.cy) / 2 + c.ints[2];
        break;
      case PlaceY::kScreenBottom:
        y = c.ints[2] + ScreenHeight(m) - size.cy;
        break;
    }
  }
  cg.SetPosition(id, x, y);
}

// Mode 1 of the sprite loads: the layer fades in by its own motion.
void PlayOwnFadeIn(CTalkManager& m, int id, const TALK_COMMAND& c) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  cg.SetFadeInMotion(id, c.ints[5], TalkFrames(m.GetConfigData(), c.ints[6]));
  m.PlayCgFadeIn(id);
  if (m.IsSkip()) cg.FinishFadeIn(id);
}

// A full-screen picture at the origin, shown at once.
void ShowPicture(CTalkManager& m, int layer, const std::string& file) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  cg.LoadImage(layer, false, file);
  cg.SetPosition(layer, 0, 0);
  cg.SetAlpha(layer, 255);
  cg.FinishFadeIn(layer);
  SeenInGallery(m, file);
}

// The sprite loads whose layers always come with a fade: mode 0 shows the
// layer at once, mode 1 fades it in; the layer is then placed and made opaque.
template <class Load>
void LoadFadingSprite(CTalkManager& m, const TALK_COMMAND& c, Load load) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const int id = c.ints[3];
  SeenInGallery(m, c.strings[0]);
  if (c.ints[4] == 0 || c.ints[4] == 1) {
    load(cg, id);
    if (c.ints[4] == 0)
      cg.FinishFadeIn(id);
    else
      PlayOwnFadeIn(m, id, c);
  }
  Place(m, id, c, 170, kDesignWidth, PlaceY::kBottom);
  cg.SetAlpha(id, 255);
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
  return out;
}

D3DMATRIX Identity() {
  D3DMATRIX out{};
  for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
  return out;
}

}  // namespace

std::string TalkRuleFileName(const std::string& name, int screenWidth) {
  const char* suffix = screenWidth == 1024 ? "_b" : screenWidth == 800 ? "_c" : nullptr;
  if (suffix == nullptr) return name;
  // The first character boundary at or after the insertion byte; a name
  // shorter than that gets the suffix at its end.
  std::size_t at = 0;
  while (at < kRuleSuffixAt && at < name.size())
    at += platform::IsShiftJisLead(static_cast<unsigned char>(name[at])) && at + 1 < name.size() ? 2 : 1;
  std::string out = name;
  out.insert(std::min(at, out.size()), suffix);
  return out;
}

D3DMATRIX TalkTiltMatrix(int a, int b) {
  const float cosA = Base::LookupCos(static_cast<unsigned>(a));
  const float sinA = Base::LookupSin(static_cast<unsigned>(a));
  const float cosB = Base::LookupCos(static_cast<unsigned>(b));
  const float sinB = Base::LookupSin(static_cast<unsigned>(b));
  D3DMATRIX rx = Identity();
  rx.m[1][1] = cosA;
  rx.m[1][2] = sinA;
  rx.m[2][1] = -sinA;
  rx.m[2][2] = cosA;
  D3DMATRIX ry = Identity();
  ry.m[0][0] = cosB;
  ry.m[0][2] = -sinB;
  ry.m[2][0] = sinB;
  ry.m[2][2] = cosB;
  return Multiply(rx, ry);
}

int CTransUpdateCg::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  if (m_owner->IsSkip()) {
    G3D::ReleaseBitmapFadeRule();
    m_owner->BeginCgTransition(0, 0);
    return 2;
  }
  if (!command.strings[0].empty() && command.ints[0] == kRuleFadeKind) {
    const int width = ScreenWidth(*m_owner);
    G3D::LoadBitmapFadeRule(TalkRuleFileName(command.strings[0], width), width, ScreenHeight(*m_owner));
    Base::CCriticalLock lock(&G3D::GetSharedBitmapFadeLock());
    G3D::GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(std::clamp(command.ints[2], 0, 255)));
  } else {
    G3D::ReleaseBitmapFadeRule();
  }
  m_owner->BeginCgTransition(command.ints[0], TalkFrames(m_owner->GetConfigData(), command.ints[1]));
  return 1;
}

int CTransLoadBg::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  for (int n = kBackground; n <= kBackground + 3; ++n) cg.DeleteLayer(n, false);
  ShowPicture(*m_owner, kBackground, command.strings[0]);
  return 2;
}

int CTransLoadCg::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.DeleteLayer(kEventPicture, false);
  cg.DeleteLayer(kBackground, false);
  ShowPicture(*m_owner, kEventPicture, command.strings[0]);
  return 2;
}

int CTransDeleteBg::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.DeleteLayer(kBackground, false);
  m_owner->LoadColor(kBackground, ScreenWidth(*m_owner), ScreenHeight(*m_owner),
                     Rgb(command.ints[0], command.ints[1], command.ints[2]));
  cg.FinishFadeIn(kBackground);
  for (int n = kBackground + 1; n <= kBackground + 3; ++n) cg.DeleteLayer(n, false);
  return 2;
}

int CTransLoadSc::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const int slot = command.ints[0];
  if (slot < 0 || slot >= kScSlotCount) return 2;
  const SC_SLOT& sc = kScSlots[slot];
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // A ".txt" name is loaded as a picture too: no command makes eye layers.
  cg.LoadImage(sc.layer, false, command.strings[0]);
  const SIZE size = cg.GetSize(sc.layer);
  cg.SetPosition(sc.layer, sc.offset + (kDesignWidth - size.cx) / 2 + command.ints[2], command.ints[3] - 30);
  cg.SetAlpha(sc.layer, 255);
  cg.FinishFadeIn(sc.layer);
  SeenInGallery(*m_owner, command.strings[0]);
  return 2;
}

int CTransDeleteSc::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const int slot = command.ints[0];
  if (slot < 0 || slot >= kScSlotCount) return 2;
  for (int i = 0; i < 3; ++i) m_owner->GetCgImageManager()->DeleteLayer(kScSlots[slot].layer + i, false);
  return 2;
}

int CTransLoadSprite::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[3];
  SeenInGallery(*m_owner, command.strings[0]);
  if (command.ints[4] == 0) {
    cg.LoadImage(id, false, command.strings[0]);
    cg.FinishFadeIn(id);
  } else if (command.ints[4] == 1) {
    cg.LoadImage(id, true, command.strings[0]);
    PlayOwnFadeIn(*m_owner, id, command);
  }
  Place(*m_owner, id, command, 272, kDesignWidth, PlaceY::kGiven);
  cg.SetAlpha(id, 255);
  return 2;
}

int CTransLoadSpriteAnime::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  LoadFadingSprite(*m_owner, command, [&command](CTalkCgImageManager& cg, int id) {
    cg.LoadAnime(id, true, command.strings[0], command.ints[7], command.ints[8], command.ints[9] != 0);
  });
  return 2;
}

int CTransLoadSpriteAura::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  LoadFadingSprite(*m_owner, command, [&command](CTalkCgImageManager& cg, int id) {
    cg.LoadAura(id, true, command.strings[0], command.ints[7]);
  });
  return 2;
}

int CTransDeleteSprite::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[0];
  if (command.ints[1] == 0) {
    m_owner->DeleteCg(id, false);
  } else if (command.ints[1] == 1) {
    // The layer stays, faded out.
    cg.SetFadeOutMotion(id, command.ints[2], TalkFrames(m_owner->GetConfigData(), command.ints[3]));
    if (TalkConfig(*m_owner, kConfigEffects) != 0)
      cg.PlayFadeOut(id);
    else
      cg.FinishFadeOut(id);
    if (m_owner->IsSkip()) cg.FinishFadeOut(id);
  }
  return 2;
}

int CTransChangeSpriteInfo::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const std::int32_t* v = command.ints;
  const int id = v[3];
  const SIZE size = cg.GetSize(id);
  if (v[16] != 0) Place(*m_owner, id, command, 272, kDesignWidth, PlaceY::kBottom);
  if (v[17] != 0) {
    // Factors in thousandths: 1500 is one and a half.
    cg.SetScale(id, static_cast<float>(v[4]) / 1000.0f, static_cast<float>(v[5]) / 1000.0f,
                v[8] != 0 ? size.cx / 2 : v[6], v[9] != 0 ? size.cy / 2 : v[7]);
  }
  if (v[18] != 0) {
    m_owner->SetCgRotate(id, v[10], v[13] != 0 ? size.cx / 2 : v[11], v[14] != 0 ? size.cy / 2 : v[12]);
    cg.SetMatrix(id, TalkTiltMatrix(v[22], v[23]));
  }
  if (v[19] != 0) cg.SetAlpha(id, v[15]);
  if (v[21] != 0) cg.SetBlur(id, v[20]);
  return 2;
}

int CTransBeginChangeSpriteInfoAnime::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[0];
  cg.LoadMotion3D(id, command.strings[0]);
  cg.PlayMotion(id, command.ints[1] != 0);
  if (TalkConfig(*m_owner, kConfigEffects) == 0) cg.FinishMotion(id);
  return 2;
}

int CTransEndChangeSpriteInfoAnime::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->FinishMotion(command.ints[0]);
  return 2;
}

int CTransDeleteScAll::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  for (int i = 0; i < 3; ++i)
    for (int first : kScDeleteOrder) cg.DeleteLayer(first + i, false);
  return 2;
}

int CTransDeleteCgAll::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  cg.DeleteAllLayer(false);
  m_owner->LoadColor(CTalkManager::kBackdropLayer, ScreenWidth(*m_owner), ScreenHeight(*m_owner),
                     CTalkManager::kBackdropColor);
  cg.FinishFadeIn(CTalkManager::kBackdropLayer);
  cg.DeleteLayer(kBackground, false);
  cg.DeleteLayer(kEventPicture, false);
  cg.FinishFadeIn(kBackground);
  for (int first : kScDeleteOrder) cg.DeleteLayer(first, false);
  return 2;
}

namespace {

// The two scroll commands differ in their load and position.
void FinishScroll(CTalkManager& m, const TALK_COMMAND& c, int x, int y) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const int id = c.ints[0];
  cg.SetPosition(id, x, y);
  cg.SetAlpha(id, 255);
  cg.FinishFadeIn(id);
  m.SetCgRotate(id, c.ints[10], c.ints[11], c.ints[12]);
  cg.SetDrawMode(id, c.ints[4]);
  SeenInGallery(m, c.strings[0]);
}

}  // namespace

int CTransLoadScrollX::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadScrollX(command.ints[0], false, command.strings[0],
                                            static_cast<float>(command.ints[3]) / 1000.0f);
  FinishScroll(*m_owner, command, 0, command.ints[2]);
  return 2;
}

int CTransLoadScrollY::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  m_owner->GetCgImageManager()->LoadScrollY(command.ints[0], false, command.strings[0],
                                            static_cast<float>(command.ints[3]) / 1000.0f);
  FinishScroll(*m_owner, command, command.ints[1], 0);
  return 2;
}

int CTransLoadSprite2::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = command.ints[3];
  SeenInGallery(*m_owner, command.strings[0]);
  cg.LoadImage(id, false, command.strings[0]);
  cg.SetDrawMode(id, command.ints[4]);
  cg.FinishFadeIn(id);
  Place(*m_owner, id, command, 272, kDesignWidth, PlaceY::kBottom);
  cg.SetAlpha(id, 255);
  return 2;
}

int CTransLoadText::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const std::int32_t* v = command.ints;
  const int id = v[3];
  const DWORD colour = Rgb(v[7], v[8], v[9]);
  const DWORD second = Rgb(v[10], v[11], v[12]);
  const int alignment = v[13] == 0 ? 3 : v[13] == 1 ? 1 : 0;
  if (v[4] == 0) {
    m_owner->LoadText(id, false, command.strings[0], colour, second, v[14], alignment, 0, v[15]);
    m_owner->FinishCgFadeIn(id);
  } else if (v[4] == 1) {
    m_owner->LoadText(id, true, command.strings[0], colour, second, v[14], alignment, 0, v[15]);
    PlayOwnFadeIn(*m_owner, id, command);
  }
  Place(*m_owner, id, command, 170, ScreenWidth(*m_owner), PlaceY::kScreenCentre);
  cg.SetAlpha(id, 255);
  return 2;
}

int CTransLoadAnime2::Execute(TALK_COMMAND& command) {
  PreExecute(command, m_owner);
  const int id = command.ints[3];
  if (m_owner->IsSkip()) {
    m_owner->DeleteCg(id, true);
    return 2;
  }
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  SeenInGallery(*m_owner, command.strings[0]);
  cg.LoadAnime2(id, false, command.strings[0], command.ints[8], command.ints[11] != 0);
  cg.SetDrawMode(id, command.ints[10]);
  cg.FinishFadeIn(id);
  Place(*m_owner, id, command, 170, ScreenWidth(*m_owner), PlaceY::kScreenBottom);
  cg.SetAlpha(id, 255);
  return 2;
}

}  // namespace VeskGameSDK4th::GameLibrary
