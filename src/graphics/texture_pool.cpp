/*
 * Lends out render-target textures and takes them back under the device's lock, counting
 * references and bytes. CreateTexture has _FindTexture reuse an idle texture of the same size and
 * format, or make a new one while the budget lasts, and then adds the caller's reference.
 * ReleaseTexture drops a reference and, at zero, destroys the texture unless its entry is kept for
 * reuse. m_Used has to change together with m_Textures.
 */
#include "graphics/texture_pool.h"

#include <algorithm>

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/initializer_script.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_texture.h"

namespace VeskGameSDK4th::Base::Graphics {

CD3DTexturePool::CD3DTexturePool(CD3DDevice* device) : m_pDevice(device) { _ReleaseAllTexture(); }

CD3DTexturePool::~CD3DTexturePool() { _ReleaseAllTexture(); }

CD3DTexture* CD3DTexturePool::CreateTexture(D3DFORMAT format, bool keep, int width, int height) {
  // Affects new entries only: a reused texture retains the keep flag it was made with.
  if (CInitializerScript::GetInt("DebugMode") != 0) keep = false;
  CCriticalLock lock(&m_pDevice->GetLock());
  CD3DTexture* texture = _FindTexture(format, keep, width, height);
  if (texture == nullptr) {
    DebugTrace("CD3DTexturePool::CreateTexture() プールサイズオーバー");
    return nullptr;
  }
  for (Entry& e : m_Textures)
    if (e.texture == texture) ++e.refs;
  return texture;
}

CD3DTexture* CD3DTexturePool::_FindFreeTexture(D3DFORMAT format, int width, int height) {
  for (const Entry& e : m_Textures)
    if (e.refs == 0 && e.width == width && e.height == height && e.format == format && e.pool == D3DPOOL_DEFAULT &&
        e.renderTarget)
      return e.texture;
  return nullptr;
}

CD3DTexture* CD3DTexturePool::_FindTexture(D3DFORMAT format, bool keep, int width, int height) {
  // Idle textures are tried first, so a spent budget still allows reuse. With the initial capacity
  // of 0, nothing is made until SetCapacity is called.
  if (CD3DTexture* free = _FindFreeTexture(format, width, height)) return free;
  // Checked before a creation only: one creation may go past the budget.
  if (m_Used >= m_Capacity) return nullptr;
  auto* texture = new CD3DTexture();
  texture->SetManaged(true);
  if (!texture->Create(width, height, format, D3DPOOL_DEFAULT, true)) {
    delete texture;
    return nullptr;
  }
  const SIZE allocated = texture->GetTextureSize();
  // Counts the allocated size at 4 bytes a texel whatever the format: 256 x 256 counts as 262144.
  const DWORD bytes = static_cast<DWORD>(allocated.cx) * static_cast<DWORD>(allocated.cy) * 4u;
  // Holds the requested size, which later requests are compared with, and no reference yet.
  m_Textures.push_back({texture, 0, bytes, width, height, format, D3DPOOL_DEFAULT, true, keep});
  m_Used += bytes;
  return texture;
}

void CD3DTexturePool::ReleaseTexture(CD3DTexture* texture) {
  CCriticalLock lock(&m_pDevice->GetLock());
  auto it = std::find_if(m_Textures.begin(), m_Textures.end(), [&](const Entry& e) { return e.texture == texture; });
  if (it == m_Textures.end()) {
    DebugTrace("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている");
    return;
  }
  // Among textures lent by CreateTexture, only a kept one can already be at zero, as the others
  // leave the pool with their last reference.
  if (--it->refs < 0) {
    DebugTrace("CD3DTexturePool::ReleaseTexture() 2重解放された");
    // One give-back too many: the texture is free again rather than lost to
    // the budget for good.
    it->refs = 0;
  }
  if (it->keep || it->refs > 0) return;
  m_Used -= it->bytes;
  // Taken out first, because erase invalidates the iterator.
  CD3DTexture* gone = it->texture;
  m_Textures.erase(it);
  gone->Release();
  delete gone;
}

int CD3DTexturePool::GetRefCount(const CD3DTexture* texture) const {
  for (const Entry& e : m_Textures)
    if (e.texture == texture) return e.refs;
  return -1;
}

void CD3DTexturePool::_ReleaseAllTexture() {
  for (Entry& e : m_Textures) {
    if (e.refs != 0) DebugTrace("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する");
    e.texture->Release();
    delete e.texture;
  }
  m_Textures.clear();
  m_Used = 0;
}

}  // namespace VeskGameSDK4th::Base::Graphics
