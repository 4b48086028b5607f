/*
 * Blurs textures with a Gaussian in two separable passes, one along rows and one along columns,
 * each drawn by a vertex and pixel shader pair into a render target. A pass turns sigma into a
 * half kernel, then adds up groups of four taps by additive blending and puts the caller's target,
 * viewport and saved render states back. The scaled variant first stretches its source to the
 * destination's size. The picture class chains the scaled row pass and the column pass at half
 * size, and keeps the result until the picture, sigma, device or texture contents change.
 */
#include "transitions/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/critical_lock.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/shaders.h"
#include "graphics/texture.h"
#include "graphics/vertex_buffer.h"
#include "platform/d3d8/d3d8_shader_programs.h"
#include "platform/d3d8/d3d8_surface_version.h"

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

namespace {

using platform::ShaderProgramId;

// Must match BlurVertex: three floats of position in register 0, then two floats of texture
// coordinates in register 1, 12 + 8 = 20 bytes from one stream.
constexpr DWORD kBlurDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                      D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};

// The shader pair of one pass. The shaders go with their device (a screen-size
// change destroys it), so the pair is assembled again whenever it has no
// handles or was made for another device.
class GaussianBlurInfo {
 public:
  virtual ~GaussianBlurInfo() = default;

  // Success is judged by the handles alone, so a pair that failed to assemble keeps a zero handle
  // and the next call tries again. The handles may be asked for only after this has answered true,
  // since the wrappers are null before the first call.
  bool Ensure(CD3DDevice* device) {
    if (m_pDevice == device && m_pVertex && m_pPixel && m_pVertex->GetHandle() != 0 && m_pPixel->GetHandle() != 0)
      return true;
    // Fresh wrappers register for restore under the current window.
    m_pVertex = std::make_unique<CD3DVertexShader>();
    m_pPixel = std::make_unique<CD3DPixelShader>();
    const char* vs = platform::ShaderProgramText(ShaderProgramId::kBlurTapsVertex);
    const char* ps = platform::ShaderProgramText(ShaderProgramId::kBlurTapsPixel);
    m_pVertex->CreateShader(kBlurDeclaration, vs, static_cast<UINT>(std::strlen(vs)));
    m_pPixel->CreateShader(ps, static_cast<UINT>(std::strlen(ps)));
    m_pDevice = device;
    return m_pVertex->GetHandle() != 0 && m_pPixel->GetHandle() != 0;
  }
  DWORD VertexHandle() const { return m_pVertex->GetHandle(); }
  DWORD PixelHandle() const { return m_pPixel->GetHandle(); }

 private:
  // Serves only for comparison and is never dereferenced, so it may outlive its device.
  CD3DDevice* m_pDevice = nullptr;
  std::unique_ptr<CD3DVertexShader> m_pVertex;
  std::unique_ptr<CD3DPixelShader> m_pPixel;
};

struct BlurVertex {
  float x, y, z, u, v;
};
// The vertices are copied into the buffer as raw bytes with this size as the stride, so padding
// would shift the coordinates.
static_assert(sizeof(BlurVertex) == 20);

// One draw reads the source through texture stages 0 to 3, hence the demand for more than three
// blend stages.
bool DeviceCanBlur(CD3DDevice* device) {
  CD3DDeviceCaps* caps = device->GetDeviceCaps();
  return caps != nullptr && caps->GetCaps().MaxTextureBlendStages > 3 && caps->CanUsePixelShader(0);
}

// The render target, depth surface and viewport of the caller.
class SavedTarget {
 public:
  // Has to be built before the target is switched, as it captures what is current. A missing depth
  // surface is accepted, while a missing target makes Valid() false.
  explicit SavedTarget(CD3DDevice* device) : m_pDevice(device) {
    m_bTarget = m_Target.Attach(device->GetRenderTargetSurface());
    if (IDirect3DSurface8* depth = device->GetRenderZBufferSurface()) m_Depth.Attach(depth);
    m_Viewport = device->GetViewport();
  }
  bool Valid() const { return m_bTarget; }
  // The target goes first, because Direct3D 8 resets the viewport to the whole surface whenever
  // the render target is set.
  void Restore() {
    if (m_bTarget)
      m_Depth.IsCreated() ? m_pDevice->SetRenderTargetAndZBuffer(&m_Target, &m_Depth)
                          : m_pDevice->SetRenderTarget(&m_Target);
    m_pDevice->SetViewport(&m_Viewport);
  }

 private:
  CD3DDevice* m_pDevice;
  CD3DSurface m_Target;
  CD3DSurface m_Depth;
  CD3DViewport m_Viewport;
  bool m_bTarget = false;
};

// Draws the source, blurred along one axis, into the picture area of dest. The early returns come
// before any render state is changed; once the target switch has been tried, control runs through
// to the restoring lines even on failure.
bool BlurPass(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma, bool vertical,
              GaussianBlurInfo& info) {
  if (device == nullptr || dest == nullptr || source == nullptr) return false;
  if (!DeviceCanBlur(device)) return false;
  if (!dest->IsCreated() || !source->IsCreated()) return false;
  CCriticalLock deviceLock(&device->GetLock());
  if (!info.Ensure(device)) return false;

  const SIZE image = source->GetSize();
  const SIZE texture = source->GetTextureSize();
  const SIZE destImage = dest->GetSize();
  const SIZE destTexture = dest->GetTextureSize();
  if (image.cx <= 0 || image.cy <= 0 || texture.cx <= 0 || texture.cy <= 0 || destTexture.cx <= 0 ||
      destTexture.cy <= 0)
    return false;
  const float tw = static_cast<float>(texture.cx), th = static_cast<float>(texture.cy);
  // The picture may fill only part of its texture: 800 of 1024 texels gives u1 = 0.78125. The
  // vertices carry twice u1 and v1 because the triangle is twice the picture's size, so u1 itself
  // falls where the picture ends.
  const float u1 = static_cast<float>(image.cx) / tw, v1 = static_cast<float>(image.cy) / th;
  // Clip space is 2 units wide, so 1/n is half a pixel in a viewport n pixels wide. Moving the
  // corners left and up by that much lines Direct3D 8 pixel centres up with texel centres.
  const float dx = 1.0f / static_cast<float>(destTexture.cx), dy = 1.0f / static_cast<float>(destTexture.cy);

  CD3DVertexBuffer quad;
  quad.SetRestoreFlag(false);  // lives for this call only
  if (!quad.Create(D3DPOOL_MANAGED, sizeof(BlurVertex), D3DFVF_XYZ | D3DFVF_TEX1, 4, false, false)) return false;
  if (!quad.Lock()) return false;
  // One triangle over the whole viewport, twice the picture's width and
  // height with the picture in its corner (the fourth vertex repeats the
  // third, so the strip's second triangle is empty): each row of the target
  // is one span, not two pieces either side of a quad's diagonal.
  const BlurVertex vertices[4] = {{-1.0f - dx, 1.0f + dy, 0.0f, 0.0f, 0.0f},
                                  {3.0f - dx, 1.0f + dy, 0.0f, 2.0f * u1, 0.0f},
                                  {-1.0f - dx, -3.0f + dy, 0.0f, 0.0f, 2.0f * v1},
                                  {-1.0f - dx, -3.0f + dy, 0.0f, 0.0f, 2.0f * v1}};
  std::memcpy(quad.GetData(), vertices, sizeof(vertices));
  quad.Unlock();

  // These are read before the pass changes them and handed back at the end; the render state read
  // here is the cull mode.
  const bool zEnable = device->IsZBufferEnabled(), zWrite = device->IsZBufferWriteEnabled();
  const bool lighting = device->IsLightEnabled(), alphaBlend = device->IsAlphaBlendEnabled();
  const DWORD cull = device->GetRenderState();
  SavedTarget saved(device);
  // Without the caller's target the pass could not give it back.
  if (!saved.Valid()) return false;

  bool drawn = device->SetRenderTargetTexture(dest);
  if (drawn) {
    CD3DViewport viewport;
    viewport.Set(0, 0, static_cast<DWORD>(destImage.cx), static_cast<DWORD>(destImage.cy), 0.0f, 1.0f);
    device->SetViewport(&viewport);
    device->EnableZBuffer(false, false);
    device->EnableLight(false);
    // Blending has to be on for the groups of taps to add up in the target.
    device->EnableAlphaBlend(true);
    device->SetRenderState(D3DCULL_NONE);
    for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(source, stage);
    device->SetVertexShader(info.VertexHandle());
    device->SetPixelShader(info.PixelHandle());
    device->SetVertexBuffer(&quad);

    const GaussianBlurKernel kernel = MakeGaussianBlurKernel(sigma);
    const int r = kernel.radius;
    const float texel = vertical ? 1.0f / th : 1.0f / tw;
    // Taps stop at the centres of the edge texels: beyond them lie the
    // texture's padding and, with wrapping, the far side of the picture.
    float vsConst[6][4] = {};
    vsConst[4][0] = 0.5f / tw;
    vsConst[4][1] = 0.5f / th;
    // For a picture 800 wide in a 1024 texture, the limits for u are 0.5/1024 and 799.5/1024.
    vsConst[5][0] = (static_cast<float>(image.cx) - 0.5f) / tw;
    vsConst[5][1] = (static_cast<float>(image.cy) - 0.5f) / th;
    bool first = true;
    // Each turn draws four neighbouring taps. With sigma 1 the radius is 3: the first draw covers
    // taps -3 to 0, the second 1 to 4, where tap 4 lies outside the kernel and weighs 0.
    for (int i0 = -r; i0 <= r;) {
      if (kernel.weights[static_cast<std::size_t>(std::abs(i0))] == 0.0f) {
        ++i0;  // a group starts at a tap that counts
        continue;
      }
      float psConst[4][4];
      for (int k = 0; k < 4; ++k) {
        const int t = i0 + k;
        vsConst[k][0] = vertical ? 0.0f : static_cast<float>(t) * texel;
        vsConst[k][1] = vertical ? static_cast<float>(t) * texel : 0.0f;
        // Dividing by the total makes the weights sum to 1, so the blur keeps the overall
        // brightness. The range test also keeps the index inside the half kernel when the last
        // group runs past the radius.
        const float w = std::abs(t) <= r ? kernel.weights[static_cast<std::size_t>(std::abs(t))] / kernel.total : 0.0f;
        for (float& c : psConst[k]) c = w;
      }
      device->SetVertexShaderConstant(vsConst);
      device->SetPixelShaderConstant(psConst, 4);
      // The first group overwrites the target, so it needs no clearing; later groups are added to
      // it.
      device->SetAlphaBlendMode(D3DBLEND_ONE, first ? D3DBLEND_ZERO : D3DBLEND_ONE);
      // The draw stands before the && so that one failed group does not keep the later ones from
      // being drawn, while the failure is still reported.
      drawn = device->DrawPrimitive() && drawn;
      first = false;
      i0 += 4;
    }
    // These bindings are cleared, not put back, so a caller must bind its own again. Unbinding the
    // source also matters because it may be the render target of a later pass.
    device->SetVertexShader(0);
    device->SetPixelShader(0);
    device->SetVertexBuffer(nullptr);
    for (DWORD stage = 0; stage < 4; ++stage) device->SetTexture(nullptr, stage);
  }
  saved.Restore();
  device->EnableZBuffer(zEnable, zWrite);
  device->EnableLight(lighting);
  device->EnableAlphaBlend(alphaBlend);
  device->SetRenderState(static_cast<D3DCULL>(cull));
  quad.Release();
  return drawn;
}

}  // namespace

// Only one half of the symmetric kernel is stored: weights[i] serves taps i and -i, and the total
// counts both. A sigma below 1/3 gives radius 0, a single tap.
GaussianBlurKernel MakeGaussianBlurKernel(double sigma) {
  GaussianBlurKernel kernel;
  const double s = std::fabs(sigma);
  // Written as a negation so that NaN, which fails every comparison, also ends up with the single
  // weight.
  if (!(s > 0.0) || !std::isfinite(s)) {
    kernel.weights = {1.0f};
    return kernel;
  }
  // 3 s truncated; a sigma too large to draw is held at a radius the
  // texture sides could never use.
  kernel.radius = static_cast<int>(std::min(3.0 * s, 4096.0));
  kernel.weights.resize(static_cast<std::size_t>(kernel.radius) + 1);
  float total = 0.0f;
  for (int i = 0; i <= kernel.radius; ++i) {
    // For sigma 1 the weights are about 1, 0.607, 0.135 and 0.011, the total is about 2.506, and
    // the centre tap therefore counts for about 0.40.
    const float w = static_cast<float>(std::exp(-static_cast<double>(i) * i / (2.0 * s * s)));
    kernel.weights[static_cast<std::size_t>(i)] = w;
    total += i == 0 ? w : 2.0f * w;
  }
  kernel.total = total;
  return kernel;
}

bool GaussianBlurHorizontal(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma) {
  // Kept between calls so the shaders are assembled once per device rather than once per blur.
  // BlurPass touches it only under the device lock.
  static GaussianBlurInfo info;
  return BlurPass(device, dest, source, sigma, false, info);
}

bool GaussianBlurVertical(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma) {
  static GaussianBlurInfo info;
  return BlurPass(device, dest, source, sigma, true, info);
}

// Accepts any ITexture, tiled ones included, because the source is drawn into a scratch texture of
// dest's size and the row pass reads only that. Sigma therefore counts in pixels of dest.
bool GaussianBlurHorizontalScaled(CD3DDevice* device, CD3DTexture* dest, double sigma, ITexture* source) {
  if (device == nullptr || dest == nullptr || source == nullptr || !dest->IsCreated()) return false;
  const SIZE size = dest->GetSize();
  const SIZE sourceSize = source->GetSize();
  CD3DTexture* scratch = device->CreatePoolTexture(source->GetFormat(), false, size.cx, size.cy);
  if (scratch == nullptr) return false;
  SavedTarget saved(device);
  bool result = false;
  if (saved.Valid() && device->SetRenderTargetTexture(scratch)) {
    CD3DViewport viewport;
    viewport.Set(0, 0, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy), 0.0f, 1.0f);
    device->SetViewport(&viewport);
    // Linear filtering smooths the stretch; point filtering is set again before the blur, whose
    // taps fall on single texels.
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    // Source alpha / zero: the pooled texture's earlier content is replaced.
    source->DrawStretchReplace(0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy), 0.0f, 0.0f,
                               static_cast<float>(sourceSize.cx), static_cast<float>(sourceSize.cy), 0xFFFFFFFFu);
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    // The scratch texture is still the render target here. The pass switches to dest, then
    // restores the scratch texture, and the Restore below brings back the caller's target.
    result = GaussianBlurHorizontal(device, dest, scratch, sigma);
  }
  saved.Restore();
  device->ReleasePoolTexture(scratch);
  return result;
}

namespace {

// Answers 0 when there is no surface, which the callers take as unknown. The surface reference
// obtained here is released before returning.
std::uint64_t TextureVersion(CD3DTexture* texture) {
  IDirect3DSurface8* surface = texture != nullptr ? texture->GetSurface() : nullptr;
  if (surface == nullptr) return 0;
  const std::uint64_t version = platform::D3DSurfaceVersion(surface);
  surface->Release();
  return version;
}

// The version of every tile, or empty when one is unknown.
std::vector<std::uint64_t> TileVersions(ITexture* picture) {
  std::vector<std::uint64_t> versions;
  const SIZE tiles = picture->GetTileCount();
  for (int r = 0; r < tiles.cy; ++r)
    for (int c = 0; c < tiles.cx; ++c) {
      const std::uint64_t v = TextureVersion(picture->GetTile(c, r));
      if (v == 0) return {};
      versions.push_back(v);
    }
  return versions;
}

}  // namespace

// The returned texture stays owned by this object and is good until the next Get or Release. Null
// means a missing argument, a picture too small to halve, or a failed blur.
CD3DTexture* CGaussianBlurredPicture::Get(CD3DDevice* device, ITexture* picture, double sigma) {
  if (device == nullptr || picture == nullptr) {
    Release();
    return nullptr;
  }
  const SIZE size = picture->GetSize();
  // Whole-number halves: 801 becomes 400, and a side of 1 becomes 0, which is refused below. As
  // the passes run at this size, a sigma of 2 spreads like 4 in the full picture.
  const int w = size.cx / 2, h = size.cy / 2;
  std::vector<std::uint64_t> versions = TileVersions(picture);
  // The address alone would miss a picture redrawn in place, so the tile versions are compared
  // too. An empty list never matches, so a picture with an unknown tile is blurred again at every
  // call.
  if (m_pBlurred != nullptr && device == m_pDevice && picture == m_pPicture && sigma == m_Sigma &&
      !versions.empty() && versions == m_Versions && m_pBlurred->GetSize().cx == w && m_pBlurred->GetSize().cy == h) {
    const std::uint64_t own = TextureVersion(m_pBlurred);
    // The first matching call after a build records the result's own version. If a later call
    // finds another one, the texture's contents have changed since and the blur is made anew.
    if (m_BlurredVersion == 0) m_BlurredVersion = own;
    if (own != 0 && own == m_BlurredVersion) return m_pBlurred;
  }
  // Giving the old result back first lets the pool hand it out again, and leaves the object empty
  // should a step below fail.
  Release();
  if (w <= 0 || h <= 0) return nullptr;
  CD3DTexture* first = device->CreatePoolTexture(D3DFMT_A8R8G8B8, false, w, h);
  // A second texture is needed because a pass cannot read the texture it draws into. The first is
  // only the middle step and goes back to the pool either way; the second is kept on success.
  CD3DTexture* second = first != nullptr ? device->CreatePoolTexture(D3DFMT_A8R8G8B8, false, w, h) : nullptr;
  const bool blurred = second != nullptr && GaussianBlurHorizontalScaled(device, first, sigma, picture) &&
                       GaussianBlurVertical(device, second, first, sigma);
  if (first != nullptr) device->ReleasePoolTexture(first);
  if (!blurred) {
    if (second != nullptr) device->ReleasePoolTexture(second);
    return nullptr;
  }
  m_pDevice = device;
  m_pBlurred = second;
  m_pPicture = picture;
  // These versions were read before the blur was drawn, so a later change to the picture shows up
  // as a mismatch.
  m_Versions = std::move(versions);
  m_Sigma = sigma;
  m_BlurredVersion = 0;  // its passes have not run yet
  return m_pBlurred;
}

void CGaussianBlurredPicture::Release() {
  // A pooled texture goes back only to a device that is still the current one.
  if (m_pBlurred != nullptr && m_pDevice != nullptr && CD3DDeviceReference::GetDevice() == m_pDevice)
    m_pDevice->ReleasePoolTexture(m_pBlurred);
  // Cleared even when the texture could not be handed back, so the pointer is not used again and a
  // repeated call does nothing. Sigma may keep its value, since a null result already rules out
  // reuse.
  m_pBlurred = nullptr;
  m_pDevice = nullptr;
  m_pPicture = nullptr;
  m_Versions.clear();
  m_BlurredVersion = 0;
}

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
