// A material record, all zero until set.
#pragma once

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics {

// Holds one D3DMATERIAL8 by value and lends it by reference, so callers fill or read its fields in
// place and a copied object is independent.
class CD3DMaterial {
 public:
  CD3DMaterial() : m_Material{} {}
  virtual ~CD3DMaterial() = default;
  CD3DMaterial(const CD3DMaterial&) = default;
  CD3DMaterial& operator=(const CD3DMaterial&) = default;

  D3DMATERIAL8& Get() { return m_Material; }
  const D3DMATERIAL8& Get() const { return m_Material; }

 private:
  D3DMATERIAL8 m_Material;
};

}  // namespace VeskGameSDK4th::Base::Graphics
