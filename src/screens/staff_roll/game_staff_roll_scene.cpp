/*
 * Runs the credits as small state machines that Update steps once a frame: a white fade over the
 * whole screen, the panel of pictures, and a phase with a submode. Phase 0 is the opening and
 * phases 1 to kLastPage are the pages; in each, submode 0 builds what is shown and submode 1
 * animates it. The opening and the pages share the flame, step and delay arrays, so _FreeLines has
 * to empty them before either one fills them. Draw only reads this state, painting the panel
 * first, the credits over it and the white fade last.
 */
#include "screens/staff_roll/game_staff_roll_scene.h"

#include <new>

#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/string_util.h"
#include "graphics/d3d_device.h"
#include "graphics/texture_draw.h"
#include "screens/app.h"
#include "screens/staff_roll/staff_roll_pages.h"
#include "screens/story/game_main_scene.h"
#include "screens/system/screen_common.h"
#include "sound/sound_group.h"
#include "talk/config_slots.h"
#include "talk/talk_manager.h"
#include "talk/talk_message_manager.h"

using enum VeskGameSDK4th::Base::GameKey;
using enum VeskGameSDK4th::GameLibrary::ConfigSlot;
using enum VeskGameSDK4th::GameLibrary::GlobalSlot;
namespace Base = VeskGameSDK4th::Base;
namespace Graphics = VeskGameSDK4th::Base::Graphics;

namespace {

// Shared by the white fade at both ends of the roll and by the cross-fade of the panel.
constexpr int kFadeFrames = 120;
constexpr int kMusicFadeMilliseconds = 2000;
constexpr int kLogoTop = 110;
constexpr float kOpeningFlameTop = 430.0f;
constexpr float kOpeningFlameInset = 70.0f;
constexpr float kOpeningFlameZoom = 1.5f;
constexpr int kTextFadeInFrames = 50;

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  Base::MatrixMultiply(&out, &a, &b);
  return out;
}

// Opaque colour channels with a varying alpha, for plain fading: White(128) is 0x80FFFFFF.
D3DCOLOR White(int alpha) { return static_cast<D3DCOLOR>(alpha & 0xFF) << 24 | 0xFFFFFFu; }
// Puts the level in the colour channels as well as in alpha, so both go down together: Grey(128)
// is 0x80808080.
D3DCOLOR Grey(int level) {
  const auto v = static_cast<D3DCOLOR>(level & 0xFF);
  return v << 24 | v << 16 | v << 8 | v;
}

// A failed load only leaves a trace; the roll goes on without that picture.
void LoadPicture(Graphics::CTextureMulti& texture, const std::string& file) {
  if (!texture.CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    DebugTrace("CGameStaffRollScene: the picture \"%s\" could not be loaded", file.c_str());
}

// An exact match on the screen width, not a range: 1024 gives 1, 800 gives 2, and other widths,
// larger or smaller, give 0. The class goes to CreatePageFlames.
int SizeClassOf(int width) {
  if (width == 800) return 2;
  if (width == 1024) return 1;
  return 0;
}

}  // namespace

CGameStaffRollScene::~CGameStaffRollScene() {
  // The flames and the page cells go before the pictures they draw.
  _FreeLines();
  m_PageCells.Set(nullptr, 0, 0);
  m_pPanels.reset();
  m_PagePicture.Release();
  // Hundreds of flames a frame grew what the device keeps for repeated frames
  // far past what any other screen needs: that goes back with the roll.
  if (CApp* app = _App())
    if (Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice()) device->ResourceManagerDiscardBytes();
}

// Null while the scene has no owner, which is why OnAdd, Update, Draw and the destructor test it
// before use.
CApp* CGameStaffRollScene::_App() const { return m_owner ? m_owner->GetOwner() : nullptr; }

void CGameStaffRollScene::OnAdd() {
  CApp* app = _App();
  if (app == nullptr) return;
  LoadPicture(m_Overlay, kOverlayFile);
  LoadPicture(m_Band, screen::kBandFile);

  m_PanelIndex = 0;
  m_bCrossFade = false;
  m_CrossFade.Set(0, 0, kFadeFrames);
  m_PanelCount = kPanelCount;
  m_pPanels.reset(new (std::nothrow) CTextureMulti[kPanelCount]);
  // With a count of 0 both _AdvancePicture and _DrawPanel return at once, so the null array is not
  // touched.
  if (m_pPanels == nullptr) m_PanelCount = 0;
  for (int i = 0; i < m_PanelCount; ++i) LoadPicture(m_pPanels[i], Base::FormatString(kPanelFormat, i));
  // Counted from m_StartFrame, not from the start of the roll. The 0 in m_StartFrame means that
  // the first credit page has not begun yet.
  m_NextChange = kPanelPeriod;
  m_StartFrame = 0;

  if (!m_Music.Load(kMusicFile))
    DebugTrace("CGameStaffRollScene: music \"%s\" is missing or cannot be played", kMusicFile);
  m_VolumeScale = VeskGameSDK4th::Base::kVolumeScaleStaffRoll;
  m_Music.SetVolumeLevel(VeskGameSDK4th::Base::VolumeLevel(app->m_ConfigData.m_Config[kConfigMusicVolume], m_VolumeScale));
  app->m_ConfigData.SetSoundViewPlayed(kMusicFile);
  m_Music.Play(false, 0.0);

  m_Phase = 0;
  m_Submode = 0;
  m_LineCount = 0;
  m_SizeClass = SizeClassOf(screen::ScreenSize(app).cx);
  // The value is the alpha of a white rectangle over the screen, so 255 to 0 reveals the picture.
  m_FadeCounter.Set(255, 0, kFadeFrames);
  m_FadeState = kFadingIn;
  m_FrameCount = 0;
}

void CGameStaffRollScene::Update() {
  CApp* app = _App();
  // Once a scene change is under way nothing here moves, so the kEnded branch cannot ask for the
  // next story again.
  if (app == nullptr || m_owner->IsSceneChanging()) return;
  ++m_FrameCount;

  int& seen = app->m_ConfigData.m_GlobalValue[kGlobalStaffRollSeen];
  const bool skip = seen == 1 && app->m_VirtualKey.IsTrigger(kKeyDecide);
  // The natural end needs both conditions: pages that finish at frame 7000 still wait for frame
  // 7500, and pages still running at 7500 are played out. The test on m_FadeState keeps this end
  // from starting again during the fade-out; only a skip goes round it.
  if (skip || (m_FadeState < kFadingOut && m_FrameCount >= kEndFrame && m_Phase == kFinished)) {
    m_Music.FadeOut(kMusicFadeMilliseconds);
    m_FadeState = kFadingOut;
  }

  switch (m_FadeState) {
    case kFadingIn:
      m_FadeCounter.Next();
      if (m_FadeCounter.IsEnd()) {
        // Armed here for the fade-out, because the code that starts the fade-out changes only the
        // state and leaves the counter alone.
        m_FadeCounter.Set(0, 255, kFadeFrames);
        m_FadeState = kShown;
      }
      break;
    case kFadingOut:
      m_FadeCounter.Next();
      if (m_FadeCounter.IsEnd()) m_FadeState = kEnded;
      break;
    case kEnded:
      if (VeskGameSDK4th::GameLibrary::CTalkManager* talk = app->m_pTalkManager) {
        talk->CloseMessageLog();
        talk->GetMessageManager()->HideWindowNow();
      }
      m_owner->NextStory();
      // Written through the reference into the config data, and only once the end is reached. From
      // then on the decide key can skip the roll.
      seen = 1;
      break;
    default: break;
  }

  // Runs before the phase step below, so it first sees phase 1 in the Update after the one that
  // ended the opening.
  _AdvancePicture(m_FrameCount);
  if (m_bCrossFade) {
    m_CrossFade.Next();
    if (m_CrossFade.IsEnd()) m_bCrossFade = false;
  }

  if (m_Phase == 0) {
    if (m_Submode == 0)
      _SetUpOpening();
    else
      _UpdateOpening();
  } else if (m_Phase <= kLastPage) {
    if (m_Submode == 0) {
      _SetUpCreditPage();
    } else if (_UpdateCreditLines()) {
      // The next page is built in the following Update, so the Draw in between shows no credit
      // lines. After the last page the phase becomes kFinished, and neither branch runs any more.
      m_Submode = 0;
      ++m_Phase;
    }
  }
}

// m_NextChange is a running total from m_StartFrame, so the changes do not drift. With a start at
// frame 1000 the panel changes at frames 1751, 2501 and so on, until the last picture stays.
void CGameStaffRollScene::_AdvancePicture(int frame) {
  if (m_PanelIndex >= m_PanelCount - 1) return;
  if (m_StartFrame == 0 && m_Phase == 1) m_StartFrame = frame;
  if (m_Phase != 0 && frame - m_StartFrame > m_NextChange) {
    m_NextChange += kPanelPeriod;
    m_bCrossFade = true;
    m_CrossFade.Set(255, 0, kFadeFrames);
    ++m_PanelIndex;
  }
}

// --- The opening ---

void CGameStaffRollScene::_SetUpOpening() {
  CApp* app = _App();
  const float s = screen::DesignScale(app);
  LoadPicture(m_Logo, kLogoFile);
  m_LogoAlpha.Set(0, 255, 60);
  const SIZE logo = m_Logo.GetSize();
  // Centres the logo in the 1280-wide layout: a logo 600 wide gets x = 340, and its flame below
  // then runs from 410 to 870. These are layout positions; the drawing applies the screen scale.
  const int x = static_cast<int>(640.0f - static_cast<float>(logo.cx) * 0.5f);
  m_LogoX.Set(x, x, 0);
  m_LogoZoom.Set(1000, 1000, 0);

  m_EmitterInfo = FIRE_EMITTER_INFO{};
  m_EmitterInfo.count = 30;
  m_EmitterInfo.halfWidth = 10.0f;
  m_EmitterInfo.halfHeight = 16.0f;
  m_EmitterInfo.alphaStepSpread = 1.0f;
  m_EmitterInfo.xSpeedSpread = 1.0f;
  m_EmitterInfo.ySpeedSpread = 1.0f;
  m_EmitterInfo.baseAlphaStep = -9.0f;
  m_EmitterInfo.baseXSpeed = 0.0f;
  m_EmitterInfo.baseYSpeed = -5.0f;
  m_EmitterInfo.sizeScale = s;
  m_EmitterInfo.interval = 3;
  m_EmitterInfo.burst = 1;
  // A rectangle, so halfWidth and halfHeight set the start area and radius stays at 0.
  m_EmitterInfo.shape = 0;

  m_LineInfo = FIRE_LINE_INFO{};
  m_LineInfo.left = static_cast<float>(x) + kOpeningFlameInset;
  m_LineInfo.top = kOpeningFlameTop;
  m_LineInfo.right = static_cast<float>(x + logo.cx) - kOpeningFlameInset;
  m_LineInfo.bottom = kOpeningFlameTop;
  m_LineInfo.n = 20;
  // The line derives its step from these by whole division: 90 / 20 gives 4 frames.
  m_LineInfo.totalFrames = 90;
  m_LineInfo.scale = s;
  m_LineInfo.picture = kOpeningFlamePicture;

  _FreeLines();
  // Arrays of one element, so that _FreeLines, GetLineStep and _DrawCredits treat the opening like
  // a page with a single line.
  m_pFlames.reset(new (std::nothrow) CFireEmitterLine[1]);
  m_pLineSteps.reset(new (std::nothrow) int[1]());
  m_pDelays.reset(new (std::nothrow) CLinearCounter[1]);
  if (m_pFlames == nullptr || m_pLineSteps == nullptr || m_pDelays == nullptr) {
    // The arrays are used together, so one failure drops them all. m_Submode stays 0, and the next
    // Update tries the set-up again.
    _FreeLines();
    return;
  }
  m_LineCount = 1;
  m_pFlames[0].Create(m_LineInfo, &m_EmitterInfo);
  m_pLineSteps[0] = 0;
  m_Submode = 1;
}

// Plays the opening as a row of steps, each waiting for a counter or for the flame. Counters with
// equal ends, such as Set(255, 255, 90), only hold a value for that many frames. The flame must be
// updated in steps 3 to 7, as it lights, burns and goes out there.
void CGameStaffRollScene::_UpdateOpening() {
  CFireEmitterLine& flame = m_pFlames[0];
  int& step = m_pLineSteps[0];
  switch (step) {
    case 0:
      // Set anew on each frame of the white fade-in, so the 90 frames of black start only when the
      // fade is over.
      m_Backdrop.Set(255, 255, 90);
      if (m_FadeState == kShown) step = 1;
      break;
    case 1:
      m_Backdrop.Next();
      if (m_Backdrop.IsEnd()) step = 2;
      break;
    case 2:
      flame.Light(4);
      step = 3;
      break;
    case 3:
      flame.Update();
      if (flame.IsAllEmitting()) {
        m_LogoAlpha.Set(0, 0, 120);
        step = 4;
      }
      break;
    // Three waits with the flame burning: 120 frames with the logo still invisible, 180 while it
    // fades in, and 60 at full strength. Then the flame is put out from the centre outwards, as it
    // was lit.
    case 4:
    case 5:
    case 6:
      flame.Update();
      m_LogoAlpha.Next();
      if (!m_LogoAlpha.IsEnd()) break;
      if (step == 4) {
        m_LogoAlpha.Set(0, 255, 180);
      } else if (step == 5) {
        m_LogoAlpha.Set(255, 255, 60);
      } else if (flame.IsRunning()) {
        flame.PutOut(9);
      }
      ++step;
      break;
    case 7:
      flame.Update();
      if (!flame.IsRunning()) {
        m_LogoAlpha.Set(255, 255, 90);
        step = 8;
      }
      break;
    case 8:
      m_LogoAlpha.Next();
      if (m_LogoAlpha.IsEnd()) {
        m_LogoAlpha.Set(255, 255, 150);
        m_LogoX.Set(m_LogoX.GetValue(), -50, 90);
        step = 9;
      }
      break;
    case 9:
      m_LogoX.Next();
      if (m_LogoX.IsEnd()) {
        m_LogoAlpha.Set(255, 255, 30);
        step = 10;
      }
      break;
    case 10:
      m_LogoAlpha.Next();
      if (m_LogoAlpha.IsEnd()) {
        m_LogoAlpha.Set(255, 0, 100);
        m_Backdrop.Set(255, 0, 120);
        m_LogoZoom.Set(1000, 600, 120);
        step = 11;
      }
      break;
    case 11:
      m_LogoAlpha.Next();
      m_Backdrop.Next();
      m_LogoZoom.Next();
      // The logo is gone after 100 frames, but the backdrop and zoom take 120, so the step waits
      // for the slowest.
      if (m_LogoAlpha.IsEnd() && m_Backdrop.IsEnd() && m_LogoZoom.IsEnd()) {
        m_LogoAlpha.Set(0, 0, 0);
        step = 12;
      }
      break;
    case 12:
      m_LogoAlpha.Next();
      if (m_LogoAlpha.IsEnd()) step = 13;
      break;
    case 13:
      m_Submode = 0;
      m_Phase = 1;
      break;
    default: break;
  }
}

// --- The credit pages ---

void CGameStaffRollScene::_FreeLines() {
  m_pCreditLines.reset();
  // Each line clears itself (its emitters release their pictures and pools).
  m_pFlames.reset();
  m_pLineSteps.reset();
  m_pDelays.reset();
  // A count of 0 makes GetLineStep answer -1 and _DrawCredits return before it touches the freed
  // arrays.
  m_LineCount = 0;
}

void CGameStaffRollScene::_LoadCreditPage(const std::string& picture, int lines) {
  m_PagePicture.Release();
  m_PageCells.Set(nullptr, 0, 0);
  _FreeLines();
  LoadPicture(m_PagePicture, picture);
  // One column with a row for each line, so row i of the page picture holds the text of line i.
  m_PageCells.Set(&m_PagePicture, 1, lines);
  m_pCreditLines.reset(new (std::nothrow) CREDIT_LINE[static_cast<std::size_t>(lines)]);
  m_pFlames.reset(new (std::nothrow) CFireEmitterLine[static_cast<std::size_t>(lines)]);
  // The trailing parentheses zero the steps. _UpdateCreditLines has no case for 0, so a line rests
  // until its step is set to 1.
  m_pLineSteps.reset(new (std::nothrow) int[static_cast<std::size_t>(lines)]());
  m_pDelays.reset(new (std::nothrow) CLinearCounter[static_cast<std::size_t>(lines)]);
  if (m_pCreditLines == nullptr || m_pFlames == nullptr || m_pLineSteps == nullptr || m_pDelays == nullptr) {
    _FreeLines();
    return;
  }
  m_LineCount = lines;
}

void CGameStaffRollScene::_SetUpCreditPage() {
  const staff_roll::CreditPage* page = staff_roll::GetCreditPage(m_Phase);
  if (page == nullptr) return;
  const float s = screen::DesignScale(_App());
  _LoadCreditPage(page->picture, page->lines);
  // A shortage of memory leaves the count at 0 and m_Submode at 0, so the page is tried again in
  // the next Update.
  if (m_LineCount != page->lines) return;
  for (int i = 0; i < m_LineCount; ++i) {
    const staff_roll::CreditLineRow& row = page->line[i];
    CREDIT_LINE& line = m_pCreditLines[i];
    line.x = static_cast<float>(staff_roll::kTextX);
    line.y = staff_roll::TextY(row.row);
    line.alpha.Set(0, 100, kTextFadeInFrames);
    line.lightMode = row.lightMode;
    line.putOutMode = row.putOutMode;
  }
  if (m_Phase == 1) {
    // The opening's size scale stays with the credit flames.
    const float scale = m_EmitterInfo.sizeScale;
    m_EmitterInfo = staff_roll::CreditFlameSettings(scale);
  }
  staff_roll::CreatePageFlames(m_Phase, s, m_SizeClass, m_EmitterInfo, m_pFlames.get());
  // Starts the first line only; each line starts the one after it. This needs a page with at least
  // one line.
  m_pLineSteps[0] = 1;
  m_Submode = 1;
}

// Steps each line by itself: light the flame (1, 2), start the next line (3), fade in the text
// (4), let the flame die (5), wait for the page (6), hold (7) and fade out (8). Returns true when
// the page is over.
bool CGameStaffRollScene::_UpdateCreditLines() {
  const int last = m_LineCount - 1;
  for (int i = 0; i < m_LineCount; ++i) {
    CFireEmitterLine& flame = m_pFlames[i];
    CREDIT_LINE& line = m_pCreditLines[i];
    int& step = m_pLineSteps[i];
    switch (step) {
      case 1:
        flame.Light(line.lightMode);
        step = 2;
        break;
      case 2:
        flame.Update();
        if (flame.IsAllEmitting()) {
          m_pDelays[i].Set(0, 0, 0);
          step = 3;
        }
        break;
      case 3:
        flame.Update();
        m_pDelays[i].Next();
        if (m_pDelays[i].IsEnd()) {
          // The loop goes upwards, so the next line is lit in this same pass.
          if (i != last) m_pLineSteps[i + 1] = 1;
          step = 4;
        }
        break;
      case 4:
        flame.Update();
        line.alpha.Next();
        if (line.alpha.IsEnd()) {
          flame.PutOut(line.putOutMode);
          step = 5;
        }
        break;
      case 5:
        flame.Update();
        if (!flame.IsRunning()) {
          // Only holds the text at full strength; step 6 does not advance this counter, so its
          // length has no effect.
          line.alpha.Set(100, 100, 999);
          step = 6;
        }
        break;
      case 6:
        // The last line is visited last, so when it reaches step 6 the others see that in the next
        // pass, and the whole page moves to step 7 in one frame. The lines then hold for 140
        // frames and fade for 60 in step.
        if (!m_pFlames[last].IsRunning() && m_pLineSteps[last] == 6) {
          line.alpha.Set(100, 100, 140);
          step = 7;
        }
        break;
      case 7:
        line.alpha.Next();
        if (line.alpha.IsEnd()) {
          line.alpha.Set(100, 0, 60);
          step = 8;
        }
        break;
      case 8:
        line.alpha.Next();
        if (line.alpha.IsEnd()) step = 9;
        break;
      // The lines have run together since step 6, so the first one to get here speaks for the
      // page.
      case 9: return true;
      default: break;
    }
  }
  return false;
}

// --- Drawing ---

void CGameStaffRollScene::Draw() {
  CApp* app = _App();
  if (app == nullptr) return;
  Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice();
  if (device == nullptr) return;
  const float s = screen::DesignScale(app);
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);

  _DrawPanel(s);
  m_Overlay.DrawTransform(scale, 0.0f, 0.0f, 0xFFFFFFFFu);
  if (app->m_ConfigData.m_Config[kConfigAspect43] == 1)
    m_Band.DrawTransform(screen::PlaceMatrix(s, 0.0f, static_cast<float>(screen::kDesignHeight)), 0.0f, 0.0f,
                         0xFFFFFFFFu);
  // Skipped in submode 0, when the arrays may be empty or belong to the phase that has just ended.
  if (m_Submode == 1) _DrawCredits(s);

  int width = 0, height = 0;
  // The fade covers the real back buffer, not the scaled layout, so no edge is left out.
  device->GetBackBufferSize(&width, &height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (m_FadeState == kFadingIn || m_FadeState == kFadingOut) {
    Graphics::DrawFillRect(device, White(m_FadeCounter.GetValue()), 0.0f, 0.0f, w, h);
  } else if (m_FadeState == kEnded) {
    // The roll has ended in white, also when a skip came during the fade-in
    // (its counter then ended at 0).
    Graphics::DrawFillRect(device, 0xFFFFFFFFu, 0.0f, 0.0f, w, h);
  }
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

void CGameStaffRollScene::_DrawPanel(float s) {
  if (m_PanelCount == 0) return;
  const D3DMATRIX m = screen::PlaceMatrix(s, static_cast<float>(kPanelX), 0.0f);
  // The first picture has no predecessor to fade from, and index - 1 would fall before the array.
  if (!m_bCrossFade || m_PanelIndex == 0) {
    m_pPanels[m_PanelIndex].DrawTransform(m, 0.0f, 0.0f, 0xFFFFFFFFu);
    return;
  }
  // The two alphas add up to 255: at 64 the old picture is drawn with 64 and the new one with 191.
  const int a = m_CrossFade.GetValue();
  m_pPanels[m_PanelIndex - 1].DrawTransform(m, 0.0f, 0.0f, White(a));
  m_pPanels[m_PanelIndex].DrawTransform(m, 0.0f, 0.0f, White(255 - a));
}

void CGameStaffRollScene::_DrawCredits(float s) {
  if (m_LineCount == 0) return;
  const D3DMATRIX scale = screen::ScaleMatrix(s);
  if (m_Phase == 0) {
    Graphics::CD3DDevice* device = _App()->m_DrawFrame.GetDevice();
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    // Black with only its alpha varying. It lies over the panel, which stays hidden until step 11
    // of the opening lets it through.
    Graphics::DrawFillRect(device, static_cast<D3DCOLOR>(m_Backdrop.GetValue() & 0xFF) << 24, 0.0f, 0.0f,
                           static_cast<float>(width), static_cast<float>(height));
    const SIZE logo = m_Logo.GetSize();
    const float zoom = static_cast<float>(m_LogoZoom.GetValue()) / 1000.0f;
    D3DMATRIX zoomed, move;
    Base::MatrixScalingCentered(&zoomed, zoom, zoom, 1.0f, logo.cx, logo.cy);
    Base::MatrixTranslation(&move, static_cast<float>(m_LogoX.GetValue()) * s, static_cast<float>(kLogoTop) * s, 0.0f);
    // The order matters: the zoom works on the logo's unscaled size, and the move already contains
    // s. At s = 0.5 a logo at x = 340 moves by 170 pixels, which a scale applied afterwards would
    // halve again.
    m_Logo.DrawTransform(Multiply(Multiply(zoomed, scale), move), 0.0f, 0.0f, Grey(m_LogoAlpha.GetValue()));
    CFireEmitterLine& flame = m_pFlames[0];
    // A line without emitters has no emitter 0 to ask for the picture size.
    if (flame.GetEmitterCount() > 0) {
      const SIZE picture = flame.GetEmitter(0).GetSize();
      D3DMATRIX larger;
      Base::MatrixScalingCentered(&larger, kOpeningFlameZoom, kOpeningFlameZoom, 1.0f, picture.cx, picture.cy);
      // The matrix acts on each particle before it is put in place, so the flames grow by half
      // while their spacing stays the same.
      flame.DrawMatrix(larger);
    }
    return;
  }
  for (int i = 0; i < m_LineCount; ++i) {
    const CREDIT_LINE& line = m_pCreditLines[i];
    // Grey dims colour and alpha together: an alpha of 50 becomes the byte 127. The flame is drawn
    // after its own text and so burns over it.
    m_PageCells.DrawCellMatrix(scale, line.x * s, line.y * s, Grey(TextAlpha(line.alpha.GetValue())), 0, i);
    m_pFlames[i].Draw();
  }
}

std::vector<std::string> CGameStaffRollScene::FixedFiles() {
  std::vector<std::string> files = {kOverlayFile, kLogoFile, kOpeningFlamePicture, kMusicFile, screen::kBandFile};
  for (int i = 0; i < kPanelCount; ++i) files.push_back(VeskGameSDK4th::Base::FormatString(kPanelFormat, i));
  // GetCreditPage must know every page from 1 to kPages, as its result is used here without a test
  // for null.
  for (int page = 1; page <= staff_roll::kPages; ++page) files.emplace_back(staff_roll::GetCreditPage(page)->picture);
  files.emplace_back(staff_roll::kCreditFlamePicture);
  return files;
}
