// The Bit1 ordered dither: a 4x4 matrix whose cells switch on two at a time,
// in eight steps of 128 levels.
#include "pixel/transitions/ordered_dither.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// Each multiple of 128 stands in two cells, (r, c) and (r + 2, c + 2) mod 4.
constexpr transition_detail::ThresholdMatrix Bit1ThresholdMatrix = {
    {256, 640, 128, 768}, {896, 512, 1024, 384}, {128, 768, 256, 640}, {1024, 384, 896, 512}};

template <D3DFORMAT D, D3DFORMAT S>
using Bit1BlitOp = transition_detail::OrderedDither<Bit1ThresholdMatrix>::Op<D, S>;

constexpr auto kBit1Table = MakePixelPairTable<Bit1BlitOp>();

}  // namespace

bool DispatchBit1Blit(VESK_TRANSITION_DISPATCH_PARAMS) {
  return transition_detail::DispatchByFormats(kBit1Table, VESK_TRANSITION_DISPATCH_ARGS);
}

// Names made here: Bit1Blit_<D>_<S> for every pair (listed in transition_blit.h).
#define VESK_DEFINE_BIT1_BLIT(D, S) \
  bool Bit1Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS) { return Bit1BlitOp<D3DFMT_##D, D3DFMT_##S>::Run(VESK_TRANSITION_BLIT_ARGS); }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_BIT1_BLIT)
#undef VESK_DEFINE_BIT1_BLIT

}  // namespace VeskGameSDK4th::Base::Graphics
