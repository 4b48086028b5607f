// The Bit2 spiral dither: a 4x4 matrix whose cells switch on one at a time,
// clockwise from the top-left cell inwards, every 64 levels.
#include "pixel/transitions/ordered_dither.h"

namespace VeskGameSDK4th::Base::Graphics {
namespace {

// The sixteen multiples of 64, each in one cell; (0, 0) is on at every level.
constexpr transition_detail::ThresholdMatrix Bit2ThresholdMatrix = {
    {64, 128, 192, 256}, {768, 832, 896, 320}, {704, 1024, 960, 384}, {640, 576, 512, 448}};

template <D3DFORMAT D, D3DFORMAT S>
using Bit2BlitOp = transition_detail::OrderedDither<Bit2ThresholdMatrix>::Op<D, S>;

constexpr auto kBit2Table = MakePixelPairTable<Bit2BlitOp>();

}  // namespace

bool DispatchBit2Blit(VESK_TRANSITION_DISPATCH_PARAMS) {
  return transition_detail::DispatchByFormats(kBit2Table, VESK_TRANSITION_DISPATCH_ARGS);
}

// Names made here: Bit2Blit_<D>_<S> for every pair (listed in transition_blit.h).
#define VESK_DEFINE_BIT2_BLIT(D, S) \
  bool Bit2Blit_##D##_##S(VESK_TRANSITION_BLIT_PARAMS) { return Bit2BlitOp<D3DFMT_##D, D3DFMT_##S>::Run(VESK_TRANSITION_BLIT_ARGS); }
VESK_PIXEL_FORMAT_PAIRS(VESK_DEFINE_BIT2_BLIT)
#undef VESK_DEFINE_BIT2_BLIT

}  // namespace VeskGameSDK4th::Base::Graphics
