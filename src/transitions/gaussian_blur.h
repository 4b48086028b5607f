// Separable Gaussian blur on the device: a horizontal and a vertical pass
// from one texture into another. Each pass draws one full-texture quad per
// four kernel taps through the blur-taps shader pair; the first quad
// replaces the destination and the others add to it. Taps are clamped to the
// centres of the picture's edge texels, so neither the texture's padding nor
// the far side of the picture bleeds in. The blur transitions and the
// blurred picture layers use these passes.
#pragma once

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

}  // namespace VeskGameSDK4th::Base::Graphics::Graphics3D
