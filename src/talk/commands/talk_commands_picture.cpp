// Commands that load, place, change and remove picture layers, and the one
// that starts the transition revealing the changes.
#include <algorithm>
#include <cstdint>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/sin_table.h"
#include "gamebase/design_size.h"
#include "gamebase/texture_pool.h"
#include "platform/win32/shift_jis.h"
#include "talk/config_data.h"
#include "talk/script_place.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/commands/talk_commands_common.h"
#include "talk/commands/talk_commands_picture.h"
#include "talk/talk_manager.h"
#include "talk/commands/talk_translator.h"
#include "transitions/trans3d_bitmap_fade.h"

namespace VeskGameSDK4th::GameLibrary {

namespace G3D = VeskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

using GameBase::kDesignHeight;
using GameBase::kDesignWidth;
// The background commands clear this layer and the three after it, 100 to 103. The event picture
// at 102 lies in that range, so a new background removes it too.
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
// The index is the slot number of the script. A slot owns three layers from its first number on,
// so slot 1 covers 400 to 402; new entries must keep that gap and be added to the delete order
// below.
constexpr SC_SLOT kScSlots[] = {{200, 0}, {400, -272}, {300, 272}, {600, -400}, {500, 400}, {700, 0}};
constexpr int kScSlotCount = static_cast<int>(std::size(kScSlots));
// The order the bulk deletes go through the slots.
constexpr int kScDeleteOrder[] = {200, 400, 300, 600, 500, 700};

// How a placed layer's y follows from the y given, for alignments 1 to 3.
enum class PlaceY {
  kGiven,           // as given
  kBottom,          // y below the bottom of the design screen
  kScreenCentre,    // centred on the real screen, moved by y
  kScreenBottom,    // y below the bottom of the real screen
};

// Opaque colour from the low eight bits of the components: 255, 0 and 128 give 0xFFFF0080.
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
  // Without a configuration nothing is recorded.
  if (CConfigData* config = m.GetConfigData()) config->SetCgViewSeen(file);
}

// Places a layer by the alignment, x offset and y of the command; an
// unknown alignment places nothing. areaWidth is the design width, or the
// real one for the layers measured on the screen.
template <class Args>
void Place(CTalkManager& m, int id, const Args& args, int side, int areaWidth, PlaceY rule) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  // The size is read from the layer itself, so the picture has to be loaded before it is placed.
  const SIZE size = cg.GetSize(id);
  int x = 0;
  if (!TalkAlignedX(args.alignment(), args.x(), side, areaWidth, size.cx, &x)) return;
  int y = args.y();
  // Alignment 0 takes both coordinates as they are, whatever rule the caller passes.
  if (args.alignment() != 0) {
    switch (rule) {
      case PlaceY::kGiven:
        break;
      case PlaceY::kBottom:
        // With y 0 the lower edge of the layer lies on the bottom of the design screen; a negative
        // y lifts it.
        y = args.y() - size.cy + kDesignHeight;
        break;
      case PlaceY::kScreenCentre:
        // On a screen 1080 high, a layer 200 high with y 10 lands at 440 + 10 = 450.
        y = (ScreenHeight(m) - size.cy) / 2 + args.y();
        break;
      case PlaceY::kScreenBottom:
        y = args.y() + ScreenHeight(m) - size.cy;
        break;
    }
  }
  cg.SetPosition(id, x, y);
}

// Mode 1 of the sprite loads: the layer fades in by its own motion.
template <class Args>
void PlayOwnFadeIn(CTalkManager& m, const Args& args) {
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  // The motion has to be set before it is played. While skipping it is started as well and then
  // finished at once, so the layer ends up fully shown.
  cg.SetFadeInMotion(args.layer(), args.fadeKind(), TalkFrames(m.GetConfigData(), args.fadeTime()));
  m.PlayCgFadeIn(args.layer());
  if (m.IsSkip()) cg.FinishFadeIn(args.layer());
}

// A full-screen picture at the origin, shown at once.
void ShowPicture(CTalkManager& m, int layer, const std::string& file) {
  // The layer is loaded first, since position, alpha and fade are set on the loaded layer. The
  // file is then marked as seen in the gallery.
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  cg.LoadImage(layer, false, file);
  cg.SetPosition(layer, 0, 0);
  cg.SetAlpha(layer, 255);
  cg.FinishFadeIn(layer);
  SeenInGallery(m, file);
}

// The sprite loads whose layers always come with a fade: mode 0 shows the
// layer at once, mode 1 fades it in; the layer is then placed and made opaque.
template <class Args, class Load>
void LoadFadingSprite(CTalkManager& m, const Args& args, Load load) {
  // The caller supplies the load itself, and the steps around it are shared. A mode other than 0
  // and 1 loads nothing: the layer with that number is just placed again and made opaque.
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const int id = args.layer();
  // Comes before the test of the mode, so the file counts as seen in any mode.
  SeenInGallery(m, args.file());
  if (args.mode() == 0 || args.mode() == 1) {
    load(cg, id);
    if (args.mode() == 0)
      cg.FinishFadeIn(id);
    else
      PlayOwnFadeIn(m, args);
  }
  Place(m, id, args, 170, kDesignWidth, PlaceY::kBottom);
  cg.SetAlpha(id, 255);
}

// Without its rule the change is a plain fade; the screens 800 and 1024 wide
// read a form of their own, which the maker may not have made.
void SayRuleNotLoaded(const std::string& rule, const std::string& file, int width) {
  const std::string place = CScriptPlace::Where();
  // The key joins the script place and the file, so a line that is run again does not repeat its
  // report, while another place using the same file gets its own.
  if (!FirstReportOf("rule picture\n" + place + "\n" + file)) return;
  std::string text = "cannot load the picture " + file + ": " + GameBase::WhyPictureDoesNotLoad(file);
  if (file != rule) text += " (the form of " + rule + " for a screen " + std::to_string(width) + " wide)";
  TalkMakerTrace(text + "; the change fades without its rule");
}

// Plain row by column product. The order of the arguments matters: with Direct3D's row vectors, a
// is applied first and b second.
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

// Widths other than 1024 and 800 use the name unchanged. For 1024, "effect\rule_001.bmp" becomes
// "effect\rule_001_b.bmp", as the first 15 bytes end just before the dot.
std::string TalkRuleFileName(const std::string& name, int screenWidth) {
  const char* suffix = screenWidth == 1024 ? "_b" : screenWidth == 800 ? "_c" : nullptr;
  if (suffix == nullptr) return name;
  // The first character boundary at or after the insertion byte; a name
  // shorter than that gets the suffix at its end.
  std::size_t at = 0;
  // Steps over whole Shift-JIS characters so that the suffix cannot split one. A two-byte
  // character that starts at byte 14 moves the insertion to 16. A lead byte at the very end of the
  // name counts as one byte, which keeps the position inside the name.
  while (at < kRuleSuffixAt && at < name.size())
    at += platform::IsShiftJisLead(static_cast<unsigned char>(name[at])) && at + 1 < name.size() ? 2 : 1;
  std::string out = name;
  out.insert(std::min(at, out.size()), suffix);
  return out;
}

// Builds a turn by a about the x axis followed by one by b about the y axis, in Direct3D's
// row-vector layout. Swapping the factors would give a different tilt when both angles are set.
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

// Starts the transition that reveals the layer changes made before it. While skipping, the rule
// picture is released, a transition of no length is begun and 2 is returned; otherwise the result
// is 1.
int CTransUpdateCg::Run(Args args) {
  if (m_owner->IsSkip()) {
    G3D::ReleaseBitmapFadeRule();
    m_owner->BeginCgTransition(0, 0);
    return 2;
  }
  if (!args.rule().empty() && args.kind() == kRuleFadeKind) {
    const int width = ScreenWidth(*m_owner);
    const std::string file = TalkRuleFileName(args.rule(), width);
    // A rule that fails to load is reported and the command goes on, so the script still gets its
    // transition.
    if (!G3D::LoadBitmapFadeRule(file, width, ScreenHeight(*m_owner))) SayRuleNotLoaded(args.rule(), file, width);
    // The fade information is shared, so it is changed under its lock. The lock ends with this
    // block, before the transition is begun. An edge of 300 is stored as 255, a negative one as 0.
    Base::CCriticalLock lock(&G3D::GetSharedBitmapFadeLock());
    G3D::GetSharedBitmapFadeInfo()->SetVagueness(static_cast<BYTE>(std::clamp(args.edge(), 0, 255)));
  } else {
    // Drops the rule of an earlier transition, so that it does not carry over into this one.
    G3D::ReleaseBitmapFadeRule();
  }
  m_owner->BeginCgTransition(args.kind(), TalkFrames(m_owner->GetConfigData(), args.time()));
  return 1;
}

void CTransLoadBg::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  for (int n = kBackground; n <= kBackground + 3; ++n) cg.DeleteLayer(n, false);
  ShowPicture(*m_owner, kBackground, args.file());
}

void CTransLoadCg::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // Removes the old event picture and the background it covers; layers 101 and 103 are left as
  // they are.
  cg.DeleteLayer(kEventPicture, false);
  cg.DeleteLayer(kBackground, false);
  ShowPicture(*m_owner, kEventPicture, args.file());
}

void CTransDeleteBg::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // The background is replaced by a plain colour as large as the screen, not just removed, so the
  // layer number stays in use. Finishing the fade-in shows the colour at once.
  cg.DeleteLayer(kBackground, false);
  m_owner->LoadColor(kBackground, ScreenWidth(*m_owner), ScreenHeight(*m_owner),
                     Rgb(args.red(), args.green(), args.blue()));
  cg.FinishFadeIn(kBackground);
  for (int n = kBackground + 1; n <= kBackground + 3; ++n) cg.DeleteLayer(n, false);
}

void CTransLoadSc::Run(Args args) {
  const int slot = args.slot();
  // An unknown slot is dropped before anything is loaded or marked as seen; it would also index
  // past the table.
  if (slot < 0 || slot >= kScSlotCount) return;
  const SC_SLOT& sc = kScSlots[slot];
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // A ".txt" name is loaded as a picture too: no command makes eye layers.
  cg.LoadImage(sc.layer, false, args.file());
  const SIZE size = cg.GetSize(sc.layer);
  // The picture is centred on the design width, then moved by the slot and by the script: slot 1
  // with x 20 stands 252 to the left of the centre. The y is raised by 30, so y 30 puts the top
  // edge at 0.
  cg.SetPosition(sc.layer, sc.offset + (kDesignWidth - size.cx) / 2 + args.x(), args.y() - 30);
  cg.SetAlpha(sc.layer, 255);
  cg.FinishFadeIn(sc.layer);
  SeenInGallery(*m_owner, args.file());
}

void CTransDeleteSc::Run(Args args) {
  const int slot = args.slot();
  if (slot < 0 || slot >= kScSlotCount) return;
  // Removes the three layers of the slot, for slot 2 those are 300, 301 and 302.
  for (int i = 0; i < 3; ++i) m_owner->GetCgImageManager()->DeleteLayer(kScSlots[slot].layer + i, false);
}

// Mode 0 shows the picture at once and mode 1 fades it in. Another mode loads nothing and just
// places the layer again. Unlike the animated sprites, y is used as given for each alignment, and
// side is 272 instead of 170.
void CTransLoadSprite::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  SeenInGallery(*m_owner, args.file());
  if (args.mode() == 0) {
    cg.LoadImage(id, false, args.file());
    cg.FinishFadeIn(id);
  } else if (args.mode() == 1) {
    cg.LoadImage(id, true, args.file());
    PlayOwnFadeIn(*m_owner, args);
  }
  Place(*m_owner, id, args, 272, kDesignWidth, PlaceY::kGiven);
  cg.SetAlpha(id, 255);
}

void CTransLoadSpriteAnime::Run(Args args) {
  // args is captured by reference, which holds because LoadFadingSprite runs the load before it
  // returns.
  LoadFadingSprite(*m_owner, args, [&args](CTalkCgImageManager& cg, int id) {
    cg.LoadAnime(id, true, args.file(), args.cells(), args.speed(), args.crossFade() != 0);
  });
}

void CTransLoadSpriteAura::Run(Args args) {
  LoadFadingSprite(*m_owner, args, [&args](CTalkCgImageManager& cg, int id) {
    cg.LoadAura(id, true, args.file(), args.colourKind());
  });
}

void CTransDeleteSprite::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  // Mode 0 removes the layer; a mode other than 0 and 1 does nothing.
  if (args.mode() == 0) {
    m_owner->DeleteCg(id, false);
  } else if (args.mode() == 1) {
    // The layer stays, faded out.
    cg.SetFadeOutMotion(id, args.fadeKind(), TalkFrames(m_owner->GetConfigData(), args.fadeTime()));
    // With effects switched off in the configuration the layer jumps to the end of its fade.
    if (TalkConfig(*m_owner, kConfigEffects) != 0)
      cg.PlayFadeOut(id);
    else
      cg.FinishFadeOut(id);
    // Skipping ends the fade that was just started, so the script does not run on with the layer
    // half visible.
    if (m_owner->IsSkip()) cg.FinishFadeOut(id);
  }
}

// Changes a loaded layer in place. The flags are tested one by one, so a command can change the
// alpha alone and leave position, scale, rotation and blur untouched.
void CTransChangeSpriteInfo::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  // Needed for the middle flags below: on a layer 300 wide they put the centre at x 150 and ignore
  // the centre given by the script.
  const SIZE size = cg.GetSize(id);
  if (args.setPosition() != 0) Place(*m_owner, id, args, 272, kDesignWidth, PlaceY::kBottom);
  if (args.setScale() != 0) {
    // Factors in thousandths: 1500 is one and a half.
    cg.SetScale(id, static_cast<float>(args.scaleX()) / 1000.0f, static_cast<float>(args.scaleY()) / 1000.0f,
                args.scaleMiddleX() != 0 ? size.cx / 2 : args.scaleCentreX(),
                args.scaleMiddleY() != 0 ? size.cy / 2 : args.scaleCentreY());
  }
  if (args.setRotation() != 0) {
    m_owner->SetCgRotate(id, args.angle(), args.rotateMiddleX() != 0 ? size.cx / 2 : args.rotateCentreX(),
                         args.rotateMiddleY() != 0 ? size.cy / 2 : args.rotateCentreY());
    // The tilt shares the flag of the rotation, so a command that sets an angle also replaces the
    // tilt matrix.
    cg.SetMatrix(id, TalkTiltMatrix(args.tiltX(), args.tiltY()));
  }
  if (args.setAlpha() != 0) cg.SetAlpha(id, args.alpha());
  if (args.setBlur() != 0) cg.SetBlur(id, args.blur());
}

void CTransBeginChangeSpriteInfoAnime::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  // The motion is loaded before it is played. With effects off it is finished right after its
  // start, even when the command asks for a loop.
  cg.LoadMotion3D(id, args.motion());
  cg.PlayMotion(id, args.loop() != 0);
  if (TalkConfig(*m_owner, kConfigEffects) == 0) cg.FinishMotion(id);
}

void CTransEndChangeSpriteInfoAnime::Run(Args args) { m_owner->GetCgImageManager()->FinishMotion(args.layer()); }

void CTransDeleteScAll::Run(Args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // Goes through the slots three times: the first layers of the six slots, then the second ones,
  // then the third.
  for (int i = 0; i < 3; ++i)
    for (int first : kScDeleteOrder) cg.DeleteLayer(first + i, false);
}

void CTransDeleteCgAll::Run(Args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  // The delete comes first, since the backdrop laid down next would otherwise be removed with the
  // other layers. The backdrop is a plain colour of screen size, shown at once.
  cg.DeleteAllLayer(false);
  m_owner->LoadColor(CTalkManager::kBackdropLayer, ScreenWidth(*m_owner), ScreenHeight(*m_owner),
                     CTalkManager::kBackdropColor);
  cg.FinishFadeIn(CTalkManager::kBackdropLayer);
  cg.DeleteLayer(kBackground, false);
  cg.DeleteLayer(kEventPicture, false);
  cg.FinishFadeIn(kBackground);
  for (int first : kScDeleteOrder) cg.DeleteLayer(first, false);
}

namespace {

// The two scroll commands differ in their load and position.
template <class Args>
void FinishScroll(CTalkManager& m, const Args& args, int x, int y) {
  // Expects the layer to be loaded by the caller, because position, rotation and draw mode are set
  // on it here. The rotation centre is taken as given, without a middle flag.
  CTalkCgImageManager& cg = *m.GetCgImageManager();
  const int id = args.layer();
  cg.SetPosition(id, x, y);
  cg.SetAlpha(id, 255);
  cg.FinishFadeIn(id);
  m.SetCgRotate(id, args.angle(), args.rotateCentreX(), args.rotateCentreY());
  cg.SetDrawMode(id, args.drawMode());
  SeenInGallery(m, args.file());
}

}  // namespace

void CTransLoadScrollX::Run(Args args) {
  // The speed comes in thousandths: 2500 is passed on as 2.5. The x starts at 0 since the picture
  // scrolls along it, and the script sets just the y.
  m_owner->GetCgImageManager()->LoadScrollX(args.layer(), false, args.file(),
                                            static_cast<float>(args.speed()) / 1000.0f);
  FinishScroll(*m_owner, args, 0, args.y());
}

void CTransLoadScrollY::Run(Args args) {
  // The mirror case: the script sets the x, and the y starts at 0.
  m_owner->GetCgImageManager()->LoadScrollY(args.layer(), false, args.file(),
                                            static_cast<float>(args.speed()) / 1000.0f);
  FinishScroll(*m_owner, args, args.x(), 0);
}

// Loads without a mode, so the picture is shown at once. Unlike CTransLoadSprite it sets a draw
// mode and, for alignments 1 to 3, measures y from the bottom of the design screen.
void CTransLoadSprite2::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  SeenInGallery(*m_owner, args.file());
  cg.LoadImage(id, false, args.file());
  cg.SetDrawMode(id, args.drawMode());
  cg.FinishFadeIn(id);
  Place(*m_owner, id, args, 272, kDesignWidth, PlaceY::kBottom);
  cg.SetAlpha(id, 255);
}

void CTransLoadText::Run(Args args) {
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  const int id = args.layer();
  const DWORD colour = Rgb(args.red(), args.green(), args.blue());
  const DWORD shadow = Rgb(args.shadowRed(), args.shadowGreen(), args.shadowBlue());
  // The script's face numbers are mapped to those LoadText takes: 0 becomes 3, 1 stays 1, and any
  // other value becomes 0.
  const int face = args.face() == 0 ? 3 : args.face() == 1 ? 1 : 0;
  if (args.mode() == 0) {
    m_owner->LoadText(id, false, args.text(), colour, shadow, args.type(), face, 0, args.size());
    m_owner->FinishCgFadeIn(id);
  } else if (args.mode() == 1) {
    m_owner->LoadText(id, true, args.text(), colour, shadow, args.type(), face, 0, args.size());
    PlayOwnFadeIn(*m_owner, args);
  }
  // Text is measured on the real screen in both directions, so it stays centred there whatever the
  // design size is. This needs the size of the loaded text, hence the place after the load.
  Place(*m_owner, id, args, 170, ScreenWidth(*m_owner), PlaceY::kScreenCentre);
  cg.SetAlpha(id, 255);
}

void CTransLoadAnime2::Run(Args args) {
  const int id = args.layer();
  // While skipping, the animation is not loaded and the layer is deleted instead. The return comes
  // before the gallery call, so a skipped animation is not marked as seen.
  if (m_owner->IsSkip()) {
    m_owner->DeleteCg(id, true);
    return;
  }
  CTalkCgImageManager& cg = *m_owner->GetCgImageManager();
  SeenInGallery(*m_owner, args.file());
  cg.LoadAnime2(id, false, args.file(), args.speed(), args.loop() != 0);
  cg.SetDrawMode(id, args.drawMode());
  cg.FinishFadeIn(id);
  // Placed on the real screen, not the design screen: with y 0 and alignment 1 the animation is
  // centred and its lower edge meets the bottom of the screen.
  Place(*m_owner, id, args, 170, ScreenWidth(*m_owner), PlaceY::kScreenBottom);
  cg.SetAlpha(id, 255);
}

}  // namespace VeskGameSDK4th::GameLibrary
