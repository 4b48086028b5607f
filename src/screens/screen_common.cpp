/*
 * Gives the screens their common scaling, button sounds and small animations. Positions are kept
 * in design units and multiplied by one factor, taken from the screen width, when drawn. The
 * emblem spin, cascade fade and header slide are state machines: Start sets them going, Update
 * moves them by one step per call, and the drawing code reads the current values. The cascade fade
 * also needs its user to call Swap between its two halves.
 */
#include "screens/screen_common.h"

#include <algorithm>

#include "base/app_base.h"
#include "base/matrix.h"
#include "base/window.h"
#include "graphics/d3d_device.h"
#include "screens/app.h"
#include "screens/button_manager.h"
#include "talk/config_slots.h"

namespace screen {

namespace {

// Clamped because a value outside 0 to 255 would wrap when shifted into the top byte: 256 would
// come out as fully transparent. 128 gives 0x80FFFFFF.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

}  // namespace

// --- Design scale ---

SIZE ScreenSize(CApp* app) {
  // Without an application the design size is returned, which makes DesignScale 1.
  if (app == nullptr) return SIZE{kDesignWidth, kDesignHeight};
  // The back buffer comes first because it is what gets drawn to; the window's client area and
  // then the configured size stand in when it is missing or reports no size.
  if (VeskGameSDK4th::Base::Graphics::CD3DDevice* device = app->m_DrawFrame.GetDevice()) {
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    if (width > 0 && height > 0) return SIZE{width, height};
  }
  VeskGameSDK4th::Base::IAppBase* base = app->GetApp();
  if (base && base->GetWindow()) return base->GetWindow()->GetClientSize();
  return SIZE{app->m_ConfigData.m_ScreenWidth, app->m_ConfigData.m_ScreenHeight};
}

float DesignScale(CApp* app) {
  // Only the width counts, and the same factor is used for both axes. A screen half as wide as the
  // design gives 0.5.
  return static_cast<float>(ScreenSize(app).cx) / static_cast<float>(kDesignWidth);
}

D3DMATRIX ScaleMatrix(float s) {
  D3DMATRIX m;
  VeskGameSDK4th::Base::MatrixScaling(&m, s, s, 1.0f);
  return m;
}

D3DMATRIX PlaceMatrix(float s, float x, float y) {
  D3DMATRIX scale = ScaleMatrix(s), move, out;
  // The offset is multiplied by s here because the product below scales first and moves second, so
  // the scale does not reach the translation.
  VeskGameSDK4th::Base::MatrixTranslation(&move, x * s, y * s, 0.0f);
  VeskGameSDK4th::Base::MatrixMultiply(&out, &scale, &move);
  return out;
}

RECT ScaledHitRect(POINT position, SIZE cell, float s) {
  // The position is taken as it stands and must already be in screen pixels; only the size is
  // scaled. Fractions are cut off: a width of 45 at 0.5 becomes 22.
  return RECT{position.x, position.y, position.x + static_cast<int>(static_cast<float>(cell.cx) * s),
              position.y + static_cast<int>(static_cast<float>(cell.cy) * s)};
}

void SetScaledHitRect(VeskGameSDK4th::GameBase::IButton& button, float s) {
  const RECT r = ScaledHitRect(button.GetPosition(), button.GetSize(), s);
  button.SetHitRect(r.left, r.top, r.right, r.bottom);
}

// --- Emblem spin ---

void CEmblemSpin::Start() {
  // From 360 down to -360 degrees is two full turns.
  m_Counter.Set(360, -360, 15);
  m_bRestarted = false;
}

void CEmblemSpin::Update(int menuChoice) {
  m_Counter.Next();
  // The spin starts over once, at the first menu choice from 0 to 5; later choices are ignored
  // until Start is called again.
  if (!m_bRestarted && menuChoice >= 0 && menuChoice <= 5) {
    m_bRestarted = true;
    m_Counter.Set(360, -360, 15);
  }
}

float CEmblemSpin::Radians(int degrees) {
  // Brings the angle into 0 to 359: 360 becomes 0 and -90 becomes 270. One correction is enough,
  // as the spin stays within one turn on either side of 0.
  if (degrees >= 360) {
    degrees -= 360;
  } else if (degrees < 0) {
    degrees += 360;
  }
  return static_cast<float>(degrees) * kPi / 180.0f;
}

void CEmblemSpin::Draw(VeskGameSDK4th::GameBase::CDivideTexture& cells, int column, int row, float x, float y,
                       float s) const {
  const SIZE cell = cells.GetCellSize();
  D3DMATRIX turn, scale = ScaleMatrix(s), used;
  VeskGameSDK4th::Base::MatrixRotationCentered(&turn, 0.0f, Radians(GetDegrees()), 0.0f, cell.cx, cell.cy);
  // Turned first and scaled second, because the centre of rotation is given in unscaled cell
  // pixels.
  VeskGameSDK4th::Base::MatrixMultiply(&used, &turn, &scale);
  cells.DrawCellMatrix(used, x * s, y * s, 0xFFFFFFFFu, column, row);
}

// --- Button sounds ---

bool PlayButtonSounds(CApp* app, const VeskGameSDK4th::GameBase::IButton& button, bool uncheckSound) {
  if (app == nullptr) return false;
  if (button.IsMouseEnter()) app->PlaySystemSound3();
  // The result reports a fresh check and nothing else; entering or unchecking a button may make a
  // sound but still gives false.
  if (button.IsCheckOnNow()) {
    app->PlaySystemSound1();
    return true;
  }
  if (uncheckSound && button.IsCheckOffNow()) app->PlaySystemSound2();
  return false;
}

bool PlayButtonSounds(CApp* app, CButtonManager& list, int index, bool uncheckSound) {
  // An index outside the list or an entry without a button counts as not clicked.
  if (index < 0 || index >= list.GetCount() || list.GetEntry(index).button == nullptr) return false;
  return PlayButtonSounds(app, *list.GetEntry(index).button, uncheckSound);
}

// --- Title return mark ---

int ConvertTitleReturn(int mark) {
  if (mark == kTitleReturnMainMenu) return kTitleReturnedMainMenu;
  if (mark == kTitleReturnExtraMenu) return kTitleReturnedExtraMenu;
  // Any other mark passes through unchanged.
  return mark;
}

void ConvertTitleReturn(CApp* app) {
  if (app == nullptr) return;
  // A reference, so the assignment below writes the converted mark back into the configuration.
  int& mark = app->m_ConfigData.m_Config[VeskGameSDK4th::GameLibrary::kConfigTitleReturn];
  mark = ConvertTitleReturn(mark);
}

// --- Cascade fade ---

void CCascadeFade::_StartCounters(int from, int to) {
  std::fill(m_Started.begin(), m_Started.end(), 0);
  // All elements get the start value, though only the first one is moving; the others hold it
  // until the cascade reaches them.
  for (auto& counter : m_Counters) counter.Set(from, to, kSteps);
  m_Started[static_cast<std::size_t>(_First())] = 1;
}

void CCascadeFade::Start(int current, int target, int kind) {
  const std::size_t length = kind == kCategory ? 3 : 4;
  m_Kind = kind;
  m_Target = target;
  // A higher target runs the cascade forwards; a lower or equal one runs it backwards.
  m_Direction = current < target ? 1 : -1;
  m_Started.assign(length, 0);
  m_Counters.assign(length, VeskGameSDK4th::Base::CQuadraticCounter());
  // The vectors must have their new length by now, as this marks the first element in them.
  _StartCounters(255, 0);
  m_Phase = kFadingOut;
  m_bSwapRequested = false;
  m_bRunning = true;
}

bool CCascadeFade::Update() {
  if (!m_bRunning) return false;
  const int n = GetLength();
  // A step started this frame first moves on the next, so that the steps
  // begin five frames apart.
  int startedNow = -1;
  for (int k = 0; k < n; ++k) {
    // Elements are visited in cascade order, for example 3, 2, 1, 0 when running backwards over
    // four. The next element is thus met later in the same pass, which is why startedNow is
    // needed.
    const int i = m_Direction > 0 ? k : n - 1 - k;
    if (!m_Started[static_cast<std::size_t>(i)] || i == startedNow) continue;
    auto& counter = m_Counters[static_cast<std::size_t>(i)];
    counter.Next();
    const int next = i + m_Direction;
    if (counter.GetPosition() == kNextAt && next >= 0 && next < n && !m_Started[static_cast<std::size_t>(next)]) {
      m_Started[static_cast<std::size_t>(next)] = 1;
      startedNow = next;
    }
  }
  // The last element starts last, so its end is the end of the whole phase.
  if (m_Counters[static_cast<std::size_t>(_Last())].IsEnd()) {
    if (m_Phase == kFadingOut) {
      // The fade waits here, still running and fully transparent, until Swap is called.
      m_bSwapRequested = true;
    } else if (m_Phase == kFadingIn) {
      m_bRunning = false;
      m_Phase = kIdle;
      m_Target = -1;
      m_Started.clear();
      m_Counters.clear();
      return false;
    }
  }
  return true;
}

void CCascadeFade::Swap() {
  // A call is ignored until the fade-out has finished, so the user can only bring in new contents
  // while the old ones are invisible.
  if (!m_bRunning || !m_bSwapRequested) return;
  _StartCounters(0, 255);
  m_Phase = kFadingIn;
  m_bSwapRequested = false;
}

bool CCascadeFade::IsStarted(int element) const {
  return element >= 0 && element < GetLength() && m_Started[static_cast<std::size_t>(element)] != 0;
}

int CCascadeFade::GetAlpha(int element) const {
  // Opaque when no fade runs; the counters are cleared at the end of a fade and must not be read
  // then.
  if (!m_bRunning || element < 0 || element >= GetLength()) return 255;
  return m_Counters[static_cast<std::size_t>(element)].GetValue();
}

// --- Header slide ---

std::unique_ptr<CHeaderSlide::CTextureMulti> CHeaderSlide::_Load(const std::string& file) {
  auto texture = std::make_unique<CTextureMulti>();
  // An empty name gives a texture object without a picture, so the result is not null.
  if (!file.empty()) texture->CreateFromFile(file, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  return texture;
}

void CHeaderSlide::Set(int category, const std::string& header, const std::string& filter) {
  m_pHeader = _Load(header);
  m_pFilter = _Load(filter);
  m_pIncomingHeader.reset();
  m_pIncomingFilter.reset();
  m_Shown = category;
  m_Incoming = -1;
  // The category is shown at once and a slide in progress is dropped, along with its incoming
  // pictures.
  m_Counter.Set(0, 0, 0);
  m_bRunning = false;
}

void CHeaderSlide::Start(int category, const std::string& header, const std::string& filter) {
  m_Incoming = category;
  m_pIncomingHeader = _Load(header);
  m_pIncomingFilter = _Load(filter);
  m_Counter.Set(0, 100, kSteps);
  // Going to a higher category gives -1, for example from 2 to 5; a lower or equal one gives 1.
  m_Direction = m_Shown < category ? -1 : 1;
  m_bRunning = true;
}

bool CHeaderSlide::Update() {
  if (!m_bRunning) return false;
  bool swapped = false;
  // Tested before the counter moves, so the end position can be drawn for one frame before the
  // incoming pictures take over. True is returned only on the call that makes this exchange.
  if (m_Counter.IsEnd()) {
    m_Shown = m_Incoming;
    m_Incoming = -1;
    m_pHeader = std::move(m_pIncomingHeader);
    m_pFilter = std::move(m_pIncomingFilter);
    m_Counter.Set(0, 0, 0);
    m_bRunning = false;
    swapped = true;
  }
  m_Counter.Next();
  return swapped;
}

void CHeaderSlide::Release() {
  m_pHeader.reset();
  m_pIncomingHeader.reset();
  m_pFilter.reset();
  m_pIncomingFilter.reset();
  m_bRunning = false;
  // m_Shown is kept, so the category on show is still known after its pictures are gone.
  m_Incoming = -1;
}

void CHeaderSlide::DrawFilters(float s) const {
  const D3DMATRIX scale = ScaleMatrix(s);
  if (m_pFilter) m_pFilter->DrawTransform(scale, 0.0f, 0.0f, White(ShownAlpha()));
  if (m_pIncomingFilter) m_pIncomingFilter->DrawTransform(scale, 0.0f, 0.0f, White(IncomingAlpha()));
}

void CHeaderSlide::DrawHeaders(float s, POINT shownPosition, POINT incomingPosition) const {
  auto draw = [s](CTextureMulti* header, POINT at, float k, float offset, int alpha) {
    if (header == nullptr) return;
    const SIZE size = header->GetSize();
    D3DMATRIX shrink, placed, used;
    // Shrunk around the header's own centre before it is placed, so the position does not drift as
    // the scale changes.
    VeskGameSDK4th::Base::MatrixScalingCentered(&shrink, k, k, 1.0f, size.cx, size.cy);
    placed = PlaceMatrix(s, static_cast<float>(at.x) + offset, static_cast<float>(at.y));
    VeskGameSDK4th::Base::MatrixMultiply(&used, &shrink, &placed);
    header->DrawTransform(used, 0.0f, 0.0f, White(alpha));
  };
  draw(m_pHeader.get(), shownPosition, ShownScale(), ShownOffset(), ShownAlpha());
  // Outside a slide there is no incoming header, and its motion values have no meaning.
  if (m_bRunning) draw(m_pIncomingHeader.get(), incomingPosition, IncomingScale(), IncomingOffset(), IncomingAlpha());
}

}  // namespace screen
