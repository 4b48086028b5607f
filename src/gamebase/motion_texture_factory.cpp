/*
 * Creates a motion texture from its kind number through a table of maker functions, one for each
 * class, with the null motion standing in for numbers outside the table. The caller owns the
 * result and gives it back through Destroy.
 */
#include <new>

#include "gamebase/motion_texture.h"
#include "gamebase/motion_texture_families.h"
#include "gamebase/motion_texture_zyami.h"

namespace VeskGameSDK4th::GameBase {

namespace {

template <class T>
CMotionTextureBase* Make() {
  // Without memory this gives null instead of throwing, so callers of Create must check the
  // result.
  return new (std::nothrow) T();
}

using Maker = CMotionTextureBase* (*)();

// Index = kind.
constexpr Maker kMakers[] = {
    Make<CNullMotionTexture>,       Make<CFadeMotionTexture>,       Make<CZoom1MotionTexture>,
    Make<CZoomFade1MotionTexture>,  Make<CZoom2MotionTexture>,      Make<CZoomFade2MotionTexture>,
    Make<CZoom3MotionTexture>,      Make<CZoomFade3MotionTexture>,  Make<CZoom4MotionTexture>,
    Make<CZoomFade4MotionTexture>,  Make<CZoom5MotionTexture>,      Make<CZoomFade5MotionTexture>,
    Make<CZoom6MotionTexture>,      Make<CZoomFade6MotionTexture>,  Make<CZoom7MotionTexture>,
    Make<CZoomFade7MotionTexture>,  Make<CZoom8MotionTexture>,      Make<CZoomFade8MotionTexture>,
    Make<CZoom9MotionTexture>,      Make<CZoomFade9MotionTexture>,  Make<CZoom10MotionTexture>,
    Make<CZoomFade10MotionTexture>, Make<CZoom11MotionTexture>,     Make<CZoomFade11MotionTexture>,
    Make<CZoom12MotionTexture>,     Make<CZoomFade12MotionTexture>, Make<CMove1MotionTexture>,
    Make<CMoveFade1MotionTexture>,  Make<CMove2MotionTexture>,      Make<CMoveFade2MotionTexture>,
    Make<CMove3MotionTexture>,      Make<CMoveFade3MotionTexture>,  Make<CMove4MotionTexture>,
    Make<CMoveFade4MotionTexture>,  Make<CMove5MotionTexture>,      Make<CMoveFade5MotionTexture>,
    Make<CMove6MotionTexture>,      Make<CMoveFade6MotionTexture>,  Make<CRotate1MotionTexture>,
    Make<CRotateFade1MotionTexture>, Make<CRotate2MotionTexture>,   Make<CRotateFade2MotionTexture>,
    Make<CZyamizyami1MotionTexture>, Make<CZyamizyami2MotionTexture>,
};
constexpr unsigned kKindCount = sizeof(kMakers) / sizeof(kMakers[0]);
// Kinds 0 to 43 make 44 entries. The check catches a missing or extra entry but not two swapped
// ones, which would silently change what a kind means.
static_assert(kKindCount == 44);

}  // namespace

CMotionTextureBase* CMotionTextureFactory::Create(int kind) {
  const unsigned k = static_cast<unsigned>(kind);
  // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295, fails the test
  // like 44 does, and yields the null kind.
  return k < kKindCount ? kMakers[k]() : Make<CNullMotionTexture>();
}

}  // namespace VeskGameSDK4th::GameBase
