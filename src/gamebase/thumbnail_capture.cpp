/*
 * Redraws the scene into the current render target, keeps a full-size copy in a pool texture, and
 * stretches that copy back over the target's corner. The texture is needed because one draw cannot
 * read from the surface it writes to.
 */
#include "gamebase/thumbnail_capture.h"

#include "base/critical_lock.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/draw_frame.h"
#include "graphics/texture_pool.h"
#include "pixel/pixel_format.h"

namespace VeskGameSDK4th::GameBase {

namespace Graphics = Base::Graphics;

bool CaptureThumbnail(Graphics::CDirect3DDrawFrame* frame, const ThumbnailSize& size,
                      const std::function<void()>& draw,
                      const std::function<bool(Graphics::CD3DSurface& small)>& take) {
  Graphics::CD3DDevice* device = frame ? frame->GetDevice() : nullptr;
  if (device == nullptr || size.width <= 0 || size.height <= 0) return false;
  Base::CCriticalLock lock(&device->GetLock());
  // Scenes do not nest in Direct3D, so one is begun only when none is open, and only that one is
  // ended below.
  const bool began = !device->IsInScene() && device->BeginScene();

  Graphics::CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) target.Attach(device->GetBackBuffer());
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  // A full pool gives no picture; the caller keeps what it had.
  Graphics::CD3DTexture* texture =
      device->GetTexturePool().CreateTexture(Graphics::kPixelFormatDisplay, false, width, height);
  bool taken = false;
  if (texture && target.IsCreated()) {
    frame->Clear(0xFF000000);
    draw();
    texture->CopyFromD3DSurface(&target, 0, 0, 0, 0, width, height);
    // Cut to whole rows: at 800 x 600 a share of 0.75 takes the top 450 rows.
    const float sourceHeight = static_cast<float>(static_cast<int>(height * size.sourceShare));
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    texture->DrawStretch(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height), 0.0f, 0.0f,
                         static_cast<float>(width), sourceHeight, 0xFFFFFFFFu);
    Graphics::CD3DSurface small;
    // Each step runs only if the one before worked. The surface object ends with this block, so
    // `take` must not keep its address.
    taken = small.Create(size.width, size.height, target.GetFormat()) &&
            Graphics::CopyD3DSurfaceRect(&small, &target, 0, 0, 0, 0, size.width, size.height) && take(small);
  }
  if (texture) device->ReleasePoolTexture(texture);
  if (began) device->EndScene();
  return taken;
}

}  // namespace VeskGameSDK4th::GameBase
