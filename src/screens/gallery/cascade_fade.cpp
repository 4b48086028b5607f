/*
 * Times and draws a page or category change: a grid that fades out and in step by step, and a
 * header that slides across to the next one. CCascadeFade holds only counters; its owner calls
 * Update once a frame, changes the grid when IsSwapRequested turns true and then calls Swap,
 * without which the fade-in does not begin. CHeaderSlide owns its pictures and moves the incoming
 * pair into the shown place once its counter has ended. The two share no state, so each has to be
 * started and updated by itself.
 */
#include "screens/gallery/cascade_fade.h"

#include <algorithm>

#include "base/matrix.h"
#include "screens/system/random_background.h"
#include "screens/system/screen_common.h"

namespace screen {

namespace {

// The clamp keeps alpha within its byte: 300 becomes 255, where the bare shift would cut it to 44.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

// Rows are indexed by category number, so their order matters. Each row needs a header name,
// because CategoryFixedFiles makes a string of it unchecked; only the filter may be null.
const CategoryHeader kCategoryHeaders[kCategoryCount] = {
    {"sc\\sc_000_000_000.bmp", "obj\\d002_000.bmp", {-80, 0}},
    {"sc\\sc_000_001_000.bmp", "obj\\d002_001.bmp", {-60, 0}},
    {"sc\\sc_000_002_000.bmp", "obj\\d002_002.bmp", {-450, 0}},
    {"sc\\sc_000_003_000.bmp", "obj\\d002_003.bmp", {-140, 0}},
    {"sc\\sc_000_004_000.bmp", "obj\\d002_004.bmp", {-80, 0}},
    {"obj\\f002_000.bmp", nullptr, {-170, 0}},
};

}  // namespace

// --- Category headers ---

const CategoryHeader& GetCategoryHeader(int category) {
  if (category < 0 || category >= kCategoryCount) category = kOpeningCategory;
  return kCategoryHeaders[category];
}

std::string CategoryFilterName(int category, VeskGameSDK4th::Base::CRandom& random) {
  const CategoryHeader& header = GetCategoryHeader(category);
  return header.filter != nullptr ? std::string(header.filter) : PickRandomBackground(random, kRandomFilter);
}

D3DCOLOR CascadeCellColour(int alpha, bool unlocked) {
  // The mask drops the grey's own alpha so that the step's alone counts: alpha 128 on a locked
  // cell gives 0x80B4B4B4.
  const D3DCOLOR grey = unlocked ? 0xFFFFFFu : (kLockedGrey & 0xFFFFFFu);
  return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | grey;
}

std::vector<std::string> CategoryFixedFiles() {
  std::vector<std::string> files;
  for (const CategoryHeader& header : kCategoryHeaders) {
    files.emplace_back(header.header);
    if (header.filter != nullptr) files.emplace_back(header.filter);
  }
  return files;
}

// --- Cascade fade ---

void CCascadeFade::_StartCounters(int from, int to) {
  // m_Counters must already have its length, since _First takes the last index from it when
  // travelling backwards. Steps still waiting hold the from value: 255 on the way out, 0 on the
  // way in.
  std::fill(m_Started.begin(), m_Started.end(), 0);
  for (auto& counter : m_Counters) counter.Set(from, to, kSteps);
  m_Started[static_cast<std::size_t>(_First())] = 1;
}

void CCascadeFade::Start(int current, int target, int kind) {
  const std::size_t length = kind == kCategory ? 3 : 4;
  m_Kind = kind;
  m_Target = target;
  m_Direction = current < target ? 1 : -1;
  m_Started.assign(length, 0);
  m_Counters.assign(length, VeskGameSDK4th::Base::CQuadraticCounter());
  _StartCounters(255, 0);
  m_Phase = kFadingOut;
  m_bSwapRequested = false;
  m_bRunning = true;
}

bool CCascadeFade::Update() {
  if (!m_bRunning) return false;
  const int n = GetLength();
  // One walk in the direction of travel: a step started here is reached
  // later in the same walk and moves at once, so the steps begin four frames
  // apart, as the title's menu flip does.
  for (int k = 0; k < n; ++k) {
    const int i = m_Direction > 0 ? k : n - 1 - k;
    if (!m_Started[static_cast<std::size_t>(i)]) continue;
    auto& counter = m_Counters[static_cast<std::size_t>(i)];
    counter.Next();
    const int next = i + m_Direction;
    // With four rows the first moves fall on frames 1, 5, 9 and 13.
    if (counter.GetPosition() == kNextAt && next >= 0 && next < n) m_Started[static_cast<std::size_t>(next)] = 1;
  }
  // The last step is the last to start, so its end means the whole grid is done. While fading out,
  // the request is raised again each frame until Swap answers it.
  if (m_Counters[static_cast<std::size_t>(_Last())].IsEnd()) {
    if (m_Phase == kFadingOut) {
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
  if (!m_bRunning || !m_bSwapRequested) return;
  // m_Direction is kept, so the grid comes back in the same order in which it went.
  _StartCounters(0, 255);
  m_Phase = kFadingIn;
  m_bSwapRequested = false;
}

bool CCascadeFade::IsStarted(int element) const {
  return element >= 0 && element < GetLength() && m_Started[static_cast<std::size_t>(element)] != 0;
}

int CCascadeFade::GetAlpha(int element) const {
  if (!m_bRunning || element < 0 || element >= GetLength()) return 255;
  return m_Counters[static_cast<std::size_t>(element)].GetValue();
}

// --- Header slide ---

std::unique_ptr<CHeaderSlide::CTextureMulti> CHeaderSlide::_Load(const std::string& file) {
  auto texture = std::make_unique<CTextureMulti>();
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
  // Progress returns to 0, which gives the shown header alpha 255, scale 1 and offset 0.
  m_Counter.Set(0, 0, 0);
  m_bRunning = false;
}

void CHeaderSlide::Start(int category, const std::string& header, const std::string& filter) {
  m_Incoming = category;
  m_pIncomingHeader = _Load(header);
  m_pIncomingFilter = _Load(filter);
  m_Counter.Set(0, 100, kSteps);
  // From category 1 to 3 this is -1: the shown header moves from 0 to -200 while the incoming one
  // moves from 200 to 0.
  m_Direction = m_Shown < category ? -1 : 1;
  m_bRunning = true;
}

bool CHeaderSlide::Update() {
  if (!m_bRunning) return false;
  bool swapped = false;
  // The end is tested before the counter moves, so the slide's final position lasts until the next
  // Update before the pictures change places.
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
    // The shrink works about the picture's own centre in its own pixels, so it has to be
    // multiplied in before the placement.
    VeskGameSDK4th::Base::MatrixScalingCentered(&shrink, k, k, 1.0f, size.cx, size.cy);
    placed = PlaceMatrix(s, static_cast<float>(at.x) + offset, static_cast<float>(at.y));
    VeskGameSDK4th::Base::MatrixMultiply(&used, &shrink, &placed);
    header->DrawTransform(used, 0.0f, 0.0f, White(alpha));
  };
  draw(m_pHeader.get(), shownPosition, ShownScale(), ShownOffset(), ShownAlpha());
  if (m_bRunning) draw(m_pIncomingHeader.get(), incomingPosition, IncomingScale(), IncomingOffset(), IncomingAlpha());
}

}  // namespace screen
