#include "graphics/textured_quad_batch.h"

#include <algorithm>

#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_reference.h"

namespace VeskGameSDK4th::Base::Graphics {

CTexturedQuadBatch::~CTexturedQuadBatch() { _ReleaseHeld(); }

void CTexturedQuadBatch::Add(CD3DTexture* tile, const TexturedVertex (&vertices)[4]) {
  IDirect3DTexture8* texture = tile->GetD3DTexture8();
  // The tiles of a few pictures take turns: the one just held is the likely one.
  if (texture != nullptr && std::find(m_Held.rbegin(), m_Held.rend(), texture) == m_Held.rend()) {
    texture->AddRef();
    m_Held.push_back(texture);
  }
  Quad& q = m_Quads.emplace_back();
  q.tile = tile;
  std::copy(std::begin(vertices), std::end(vertices), q.vertices);
  m_Device.push_back({texture, nullptr});
}

bool CTexturedQuadBatch::Flush() {
  if (m_Quads.empty()) return true;
  // The vertices' places hold now that no more quads come.
  for (std::size_t i = 0; i < m_Quads.size(); ++i) m_Device[i].vertices = m_Quads[i].vertices;
  bool drawn = false;
  CD3DDevice* device = CD3DDeviceReference::GetDevice();
  const bool together = device != nullptr &&
                        device->DrawTexturedQuadsUP(m_Device.data(), m_Device.size(), kTexturedVertexFVF,
                                                    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                    sizeof(TexturedVertex), &drawn);
  if (!together) {
    drawn = true;
    for (Quad& q : m_Quads)
      if (!q.tile->DrawPrimitives(q.vertices, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2))
        drawn = false;
  }
  m_Quads.clear();
  m_Device.clear();
  _ReleaseHeld();
  return drawn;
}

void CTexturedQuadBatch::_ReleaseHeld() {
  for (IDirect3DTexture8* t : m_Held) t->Release();
  m_Held.clear();
}

}  // namespace VeskGameSDK4th::Base::Graphics
