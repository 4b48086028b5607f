// A viewport record; (0, 0, 0, 0) with depth 0 to 1 until set.
#pragma once

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics {

// Holds one D3DVIEWPORT8 by value, so copies are independent. Set replaces all six fields at once
// without a range check, and Get hands out a reference into the object, which must not be used
// after it is gone.
class CD3DViewport {
 public:
  CD3DViewport() : m_Viewport{0, 0, 0, 0, 0.0f, 1.0f} {}
  explicit CD3DViewport(const D3DVIEWPORT8& viewport) : m_Viewport(viewport) {}
  virtual ~CD3DViewport() = default;
  CD3DViewport(const CD3DViewport&) = default;
  CD3DViewport& operator=(const CD3DViewport& other) = default;

  D3DVIEWPORT8& Get() { return m_Viewport; }
  const D3DVIEWPORT8& Get() const { return m_Viewport; }
  void Set(DWORD x, DWORD y, DWORD width, DWORD height, float minZ, float maxZ) {
    m_Viewport = {x, y, width, height, minZ, maxZ};
  }

 private:
  D3DVIEWPORT8 m_Viewport;
};

}  // namespace VeskGameSDK4th::Base::Graphics
