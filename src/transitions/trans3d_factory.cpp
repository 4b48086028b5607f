#include "transitions/trans3d_factory.h"

#include <array>
#include <new>

#include "base/app_manager.h"
#include "graphics/device_caps.h"
#include "graphics/direct3d8.h"
#include "transitions/trans3d_simple.h"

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
    {2, Trans3DRule::kMemory, &Make<CTrans3DFade>},
    // Dither (drawn in software).
    {3, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {4, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {5, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Mosaic.
    {6, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {7, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {8, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {9, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {10, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {11, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    // Wave.
    {12, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {13, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {14, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {15, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {16, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {17, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Zoom and rotate-zoom.
    {18, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {19, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {20, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {21, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {22, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {23, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {24, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {25, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {26, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {27, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {28, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {29, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Triangle break.
    {30, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {31, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {32, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {33, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {34, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {35, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {36, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {37, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Blur.
    {38, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {39, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    {40, Trans3DRule::kMemoryOrTnl, &Make<CTrans3DFade>},
    // Blinds.
    {41, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {42, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {43, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {44, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {45, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {46, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {47, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {48, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {49, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {50, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {51, Trans3DRule::kNone, &Make<CTrans3DFade>},
    {52, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Zoom across both pictures.
    {53, Trans3DRule::kNone, &Make<CTrans3DFade>},
    // Streak noise.
    {54, Trans3DRule::kMemory, &Make<CTrans3DFade>},
    {55, Trans3DRule::kMemory, &Make<CTrans3DFade>},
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
