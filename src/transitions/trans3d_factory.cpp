#include "transitions/trans3d_factory.h"

#include <array>
#include <new>

#include "base/app_manager.h"
#include "graphics/device_caps.h"
#include "graphics/direct3d8.h"
#include "transitions/trans3d_bit.h"
#include "transitions/trans3d_bitmap_fade.h"
#include "transitions/trans3d_blind.h"
#include "transitions/trans3d_blur.h"
#include "transitions/trans3d_mosaic.h"
#include "transitions/trans3d_simple.h"
#include "transitions/trans3d_triangle.h"
#include "transitions/trans3d_wave.h"
#include "transitions/trans3d_zoom.h"
#include "transitions/trans3d_zyami.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// What a device must offer for a number to get its own class; a device that
// fails gets the cross-fade.
enum class Trans3DRule {
  kNone,
  kMemory,       // more than kRuleTextureMemory bytes of texture memory
  kMemoryOrTnl,  // that, or hardware transform and lighting
};

// Texture memory is counted as 32 bytes on a device without pixel shaders,
// so such a device passes kMemory never and kMemoryOrTnl only by T&L.
constexpr DWORD kRuleTextureMemory = 0x2800000;

using CreateFn = ITrans3DBase* (*)();

template <class T>
ITrans3DBase* Make() {
  return new (std::nothrow) T();
}

struct Trans3DRow {
  int number;
  Trans3DRule rule;
  CreateFn create;
};

// One row per number from -1 to 56, in order. A family not built yet creates
// the cross-fade; its issue swaps in its classes. Blocks are kept apart by
// their comment lines so that families edit separate lines.
constexpr Trans3DRow kRows[] = {
    {-1, Trans3DRule::kNone, &Make<CTrans3DFlush>},
    {0, Trans3DRule::kNone, &Make<CTrans3DNone>},
    {1, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Rule-image fade.
    {2, Trans3DRule::kMemory, &Make<CTrans3DBitmapFade>},
    // Dither (drawn in software).
    {3, Trans3DRule::kNone, &Make<CTrans3DBit1>},
    {4, Trans3DRule::kNone, &Make<CTrans3DBit2>},
    {5, Trans3DRule::kNone, &Make<CTrans3DBit3>},
    // Mosaic.
    {6, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaic1>},
    {7, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaicFade1>},
    {8, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaic2>},
    {9, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaicFade2>},
    {10, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaic3>},
    {11, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DMosaicFade3>},
    // Wave.
    {12, Trans3DRule::kNone, &Make<CTrans3DWave1>},
    {13, Trans3DRule::kNone, &Make<CTrans3DWave2>},
    {14, Trans3DRule::kNone, &Make<CTrans3DWave3>},
    {15, Trans3DRule::kNone, &Make<CTrans3DWave4>},
    {16, Trans3DRule::kNone, &Make<CTrans3DWave5>},
    {17, Trans3DRule::kNone, &Make<CTrans3DWave6>},
    // Zoom and rotate-zoom.
    {18, Trans3DRule::kNone, &Make<CTrans3DZoom1>},
    {19, Trans3DRule::kNone, &Make<CTrans3DZoomFade1>},
    {20, Trans3DRule::kNone, &Make<CTrans3DZoom2>},
    {21, Trans3DRule::kNone, &Make<CTrans3DZoomFade2>},
    {22, Trans3DRule::kNone, &Make<CTrans3DRotateZoom1>},
    {23, Trans3DRule::kNone, &Make<CTrans3DRotateZoomFade1>},
    {24, Trans3DRule::kNone, &Make<CTrans3DRotateZoom2>},
    {25, Trans3DRule::kNone, &Make<CTrans3DRotateZoomFade2>},
    {26, Trans3DRule::kNone, &Make<CTrans3DRotateZoom3>},
    {27, Trans3DRule::kNone, &Make<CTrans3DRotateZoomFade3>},
    {28, Trans3DRule::kNone, &Make<CTrans3DRotateZoom4>},
    {29, Trans3DRule::kNone, &Make<CTrans3DRotateZoomFade4>},
    // Triangle break.
    {30, Trans3DRule::kNone, &Make<CTrans3DTriangleBreak1>},
    {31, Trans3DRule::kNone, &Make<CTrans3DTriangleBreakFade1>},
    {32, Trans3DRule::kNone, &Make<CTrans3DTriangleBreak2>},
    {33, Trans3DRule::kNone, &Make<CTrans3DTriangleBreakFade2>},
    {34, Trans3DRule::kNone, &Make<CTrans3DTriangleBreak3>},
    {35, Trans3DRule::kNone, &Make<CTrans3DTriangleBreakFade3>},
    {36, Trans3DRule::kNone, &Make<CTrans3DTriangleBreak4>},
    {37, Trans3DRule::kNone, &Make<CTrans3DTriangleBreakFade4>},
    // Blur.
    {38, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DBlur1>},
    {39, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DBlur2>},
    {40, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DBlur3>},
    // Blinds.
    {41, Trans3DRule::kNone, &Make<CTrans3DBlind1>},
    {42, Trans3DRule::kNone, &Make<CTrans3DBlindFade1>},
    {43, Trans3DRule::kNone, &Make<CTrans3DBlind2>},
    {44, Trans3DRule::kNone, &Make<CTrans3DBlindFade2>},
    {45, Trans3DRule::kNone, &Make<CTrans3DBlind3>},
    {46, Trans3DRule::kNone, &Make<CTrans3DBlindFade3>},
    {47, Trans3DRule::kNone, &Make<CTrans3DBlind4>},
    {48, Trans3DRule::kNone, &Make<CTrans3DBlindFade4>},
    {49, Trans3DRule::kNone, &Make<CTrans3DBlind5>},
    {50, Trans3DRule::kNone, &Make<CTrans3DBlindFade5>},
    {51, Trans3DRule::kNone, &Make<CTrans3DBlind6>},
    {52, Trans3DRule::kNone, &Make<CTrans3DBlindFade6>},
    // Zoom across both pictures.
    {53, Trans3DRule::kNone, &Make<CTrans3DZoom3>},
    // Streak noise.
    {54, Trans3DRule::kMemory, &Make<CTrans3DZyamiZyami1>},
    {55, Trans3DRule::kMemory, &Make<CTrans3DZyamiZyami2>},
    // Fade flash of the talk engine.
    {56, Trans3DRule::kNone, &Make<CTrans3DFlushFade>},
};
constexpr int kFirstNumber = -1;
constexpr int kRowCount = static_cast<int>(std::size(kRows));
constexpr int kLastNumber = kFirstNumber + kRowCount - 1;

constexpr bool RowsInOrder() {
  for (int i = 0; i < kRowCount; ++i)
    if (kRows[i].number != kFirstNumber + i) return false;
  return true;
}
static_assert(RowsInOrder() && kRowCount == 58, "one row per number from -1 to 56, in order");

// The capabilities of the calling thread's window; null without its
// Direct3D object, which no rule admits.
bool PassesRule(Trans3DRule rule) {
  if (rule == Trans3DRule::kNone) return true;
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance()->GetDirect3D8(CAppManager::GetHWnd());
  CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  if (caps == nullptr) return false;
  const bool memory = caps->GetTextureMemory() > kRuleTextureMemory;
  if (rule == Trans3DRule::kMemory) return memory;
  return memory || (caps->GetCaps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
}

}  // namespace

bool CTrans3DFactory::IsCapable(int number) {
  if (number < kFirstNumber || number > kLastNumber) return true;
  return PassesRule(kRows[number - kFirstNumber].rule);
}

ITrans3DBase* CTrans3DFactory::Create(int number) {
  if (number < kFirstNumber || number > kLastNumber) return Make<CTrans3DNone>();
  const Trans3DRow& row = kRows[number - kFirstNumber];
  if (!PassesRule(row.rule)) return Make<CTrans3DFade>();
  return row.create();
}

void CTrans3DFactory::Destroy(ITrans3DBase* trans) { delete trans; }

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
