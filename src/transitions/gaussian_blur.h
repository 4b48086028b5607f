// Separable Gaussian blur on the device: a horizontal and a vertical pass
// from one texture into another. Each pass draws one full-texture quad per
// four kernel taps through the blur-taps shader pair; the first quad
// replaces the destination and the others add to it. Taps are clamped to the
// centres of the picture's edge texels, so neither the texture's padding nor
// the far side of the picture bleeds in. The blur transitions and the
// blurred picture layers use these passes.
#pragma once

#include <cstdint>
#include <vector>

namespace VeskGameSDK4th::Base::Graphics {
class CD3DDevice;
class CD3DTexture;
class ITexture;
}  // namespace VeskGameSDK4th::Base::Graphics

namespace VeskGameSDK4th::Base::Graphics::Graphics3D {

// Weights of one side of the kernel: weights[i] = exp(-i² / (2 s²)) for
// i = 0..radius, s = |sigma|, radius = (int)(3 s); total = weights[0] plus
// twice the others. Sigma 0 gives the single weight 1.
struct GaussianBlurKernel {
  int radius = 0;
  std::vector<float> weights;
  float total = 1.0f;
};
GaussianBlurKernel MakeGaussianBlurKernel(double sigma);

// Blur the source texture into the destination, which must be a render
// target. False (nothing drawn) without a device or a texture, on a device
// with fewer than four blend stages or without pixel shaders, or when the
// shaders or the quad cannot be made. Every state the pass changes is put
// back afterwards, the render target, depth surface and viewport included.
bool GaussianBlurHorizontal(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma);
bool GaussianBlurVertical(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma);
// Draws a picture of any size stretched into a pooled texture of the
// destination's size, then blurs that horizontally into the destination.
bool GaussianBlurHorizontalScaled(CD3DDevice* device, CD3DTexture* dest, double sigma, ITexture* source);

// A picture blurred both ways into a pooled texture of half its size, as the
// blurred picture layers show it, kept from frame to frame: the passes run
// again only when the picture, its pixels, the strength or the device change.
class CGaussianBlurredPicture {
 public:
  CGaussianBlurredPicture() = default;
  CGaussianBlurredPicture(const CGaussianBlurredPicture&) = delete;
  CGaussianBlurredPicture& operator=(const CGaussianBlurredPicture&) = delete;
  ~CGaussianBlurredPicture() { Release(); }

  // The blurred texture, or null when it cannot be made (nothing is kept then).
  CD3DTexture* Get(CD3DDevice* device, ITexture* picture, double sigma);
  // Gives the texture back to its device's pool.
  void Release();

 private:
  CD3DDevice* m_pDevice = nullptr;
  CD3DTexture* m_pBlurred = nullptr;
  ITexture* m_pPicture = nullptr;
  std::vector<std::uint64_t> m_Versions;  // the picture's tiles when blurred
  double m_Sigma = 0.0;
  // The blurred texture's own version, taken once its passes have run; a
  // texture made again after a lost device has another.
  std::uint64_t m_BlurredVersion = 0;
};

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
