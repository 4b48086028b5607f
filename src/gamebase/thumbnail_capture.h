// A small picture of the screen as it stands, for a save slot or for the
// background of a menu: the scene draws itself once more, the back buffer is
// shrunk into its own top-left corner with point sampling, and that corner is
// copied out.
#pragma once

#include <functional>

namespace VeskGameSDK4th::Base::Graphics {
class CDirect3DDrawFrame;
class CD3DSurface;
}  // namespace VeskGameSDK4th::Base::Graphics

namespace VeskGameSDK4th::GameBase {

struct ThumbnailSize {
  int width = 0;
  int height = 0;
  // The share of the screen's height the picture shows, from the top (a 4:3
  // screen gives its top band, so that every save thumbnail is 16:9).
  double sourceShare = 1.0;
};

// Under the device's lock, and inside a scene (begun and ended here when
// none is open): clears the frame to black, calls `draw`, shrinks the back
// buffer and hands the corner, as a new surface of the back buffer's format,
// to `take`. False without calling `take` when there is no frame or device,
// the size is empty, or no pool texture or render target can be had; else
// what `take` answers. The back buffer is left drawn over: the next frame
// draws it again.
bool CaptureThumbnail(Base::Graphics::CDirect3DDrawFrame* frame, const ThumbnailSize& size,
                      const std::function<void()>& draw,
                      const std::function<bool(Base::Graphics::CD3DSurface& small)>& take);

}  // namespace VeskGameSDK4th::GameBase
