// The two animations of the list screens (the CG gallery and the replay
// list): the cascade fade of a page or category change and the sliding
// header of a category change, with the categories' header pictures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/counter.h"
#include "base/random.h"
#include "graphics/texture_multi.h"
#include "platform/d3d8/d3d8_types.h"

namespace screen {

// --- Category headers ---

constexpr int kCategoryCount = 6;
// The last category is the one the list screens open on; its filter is
// picked at random.
constexpr int kOpeningCategory = kCategoryCount - 1;

struct CategoryHeader {
  const char* header;  // header picture
  const char* filter;  // filter picture; null: a random filter
  POINT position;      // design position of the header
};
// Category k's header; categories outside 0 to 5 give the opening one's.
const CategoryHeader& GetCategoryHeader(int category);
// The filter picture of a category (a random filter for the opening one).
std::string CategoryFilterName(int category, VeskGameSDK4th::Base::CRandom& random);
// Every header and filter picture of the categories (joined in screens/screen_files.cpp).
std::vector<std::string> CategoryFixedFiles();

// A grid cell's colour during a cascade: the step's alpha over white
// (unlocked) or grey 180 (locked).
constexpr D3DCOLOR kLockedGrey = 0xFFB4B4B4u;
D3DCOLOR CascadeCellColour(int alpha, bool unlocked);

// --- Cascade fade ---

// A page or category change fades the grid out and in again one column
// (category, 3 steps) or one row (page, 4 steps) after another, each step
// starting as the one before it makes its fifth move.
class CCascadeFade {
 public:
  enum Kind { kCategory = 0, kPage = 1 };
  enum Phase { kIdle = -1, kFadingOut = 0, kFadingIn = 10 };
  static constexpr int kSteps = 10;
  static constexpr int kNextAt = 5;

  void Start(int current, int target, int kind);
  // One frame; true while the cascade runs.
  bool Update();
  // The owner applies GetTarget() when a swap is asked, then calls Swap.
  bool IsSwapRequested() const { return m_bSwapRequested; }
  void Swap();

  bool IsRunning() const { return m_bRunning; }
  int GetPhase() const { return m_Phase; }
  int GetTarget() const { return m_Target; }
  int GetKind() const { return m_Kind; }
  int GetDirection() const { return m_Direction; }
  int GetLength() const { return static_cast<int>(m_Counters.size()); }
  bool IsStarted(int element) const;
  // The alpha of a column (category) or row (page); 255 when idle.
  int GetAlpha(int element) const;

 private:
  int _First() const { return m_Direction > 0 ? 0 : GetLength() - 1; }
  int _Last() const { return m_Direction > 0 ? GetLength() - 1 : 0; }
  void _StartCounters(int from, int to);

  bool m_bRunning = false;
  int m_Phase = kIdle;
  int m_Target = -1;
  int m_Direction = 1;
  int m_Kind = -1;
  bool m_bSwapRequested = false;
  std::vector<char> m_Started;
  std::vector<VeskGameSDK4th::Base::CQuadraticCounter> m_Counters;
};

// --- Header slide ---

// A category change slides the shown header out (shrinking, fading) while the
// incoming one slides in from the other side; its filter cross-fades. At the
// end the incoming pictures take the shown ones' place.
class CHeaderSlide {
 public:
  using CTextureMulti = VeskGameSDK4th::Base::Graphics::CTextureMulti;
  static constexpr int kSteps = 10;
  static constexpr float kTravel = 200.0f;

  // Shows a category at once, without a slide.
  void Set(int category, const std::string& header, const std::string& filter);
  void Start(int category, const std::string& header, const std::string& filter);
  // One frame; true on the frame the incoming pictures became the shown ones.
  bool Update();
  void Release();

  bool IsRunning() const { return m_bRunning; }
  int GetShown() const { return m_Shown; }
  int GetIncoming() const { return m_Incoming; }
  int GetDirection() const { return m_Direction; }
  // 0 to 1 over the slide.
  float Progress() const { return static_cast<float>(m_Counter.GetValue()) / 100.0f; }
  int ShownAlpha() const { return static_cast<int>(255.0f - 255.0f * Progress()); }
  int IncomingAlpha() const { return static_cast<int>(255.0f * Progress()); }
  float ShownScale() const { return 1.0f - 0.2f * Progress(); }
  float IncomingScale() const { return 0.8f + 0.2f * Progress(); }
  // Horizontal design offsets.
  float ShownOffset() const { return static_cast<float>(m_Direction) * kTravel * Progress(); }
  float IncomingOffset() const { return static_cast<float>(m_Direction) * kTravel * (Progress() - 1.0f); }

  CTextureMulti* GetHeader() const { return m_pHeader.get(); }
  CTextureMulti* GetIncomingHeader() const { return m_pIncomingHeader.get(); }

  // Filters at design (0, 0); headers at their design positions.
  void DrawFilters(float s) const;
  void DrawHeaders(float s, POINT shownPosition, POINT incomingPosition) const;

 private:
  static std::unique_ptr<CTextureMulti> _Load(const std::string& file);

  bool m_bRunning = false;
  int m_Shown = -1;
  int m_Incoming = -1;
  int m_Direction = 1;
  VeskGameSDK4th::Base::CLinearCounter m_Counter;
  std::unique_ptr<CTextureMulti> m_pHeader;
  std::unique_ptr<CTextureMulti> m_pIncomingHeader;
  std::unique_ptr<CTextureMulti> m_pFilter;
  std::unique_ptr<CTextureMulti> m_pIncomingFilter;
};

}  // namespace screen
