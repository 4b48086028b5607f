// The device's pool of render-target textures, keyed by size and format and
// reference counted, within a byte budget chosen from the texture memory.
#pragma once

#include <vector>

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::Base::Graphics {

class CD3DDevice;
class CD3DTexture;

class CD3DTexturePool {
 public:
  explicit CD3DTexturePool(CD3DDevice* device);
  virtual ~CD3DTexturePool();
  CD3DTexturePool(const CD3DTexturePool&) = delete;
  CD3DTexturePool& operator=(const CD3DTexturePool&) = delete;

  // A texture with one reference for the caller, or null (traced) when the
  // budget is spent or the creation failed. The format may be the display
  // pseudo-format. "DebugMode" keeps nothing.
  CD3DTexture* CreateTexture(D3DFORMAT format, bool keep, int width, int height);
  // Gives one reference back; an unkept texture goes with its last one.
  void ReleaseTexture(CD3DTexture* texture);

  void SetCapacity(DWORD bytes) { m_Capacity = bytes; }
  DWORD GetCapacity() const { return m_Capacity; }
  DWORD GetUsedBytes() const { return m_Used; }
  // The reference count of a pooled texture, -1 when not pooled.
  int GetRefCount(const CD3DTexture* texture) const;
  int GetTextureCount() const { return static_cast<int>(m_Textures.size()); }

  CD3DTexture* _FindTexture(D3DFORMAT format, bool keep, int width, int height);
  CD3DTexture* _FindFreeTexture(D3DFORMAT format, int width, int height);
  void _ReleaseAllTexture();

 private:
  struct Entry {
    CD3DTexture* texture;
    int refs;
    DWORD bytes;
    int width;
    int height;
    D3DFORMAT format;
    D3DPOOL pool;
    bool renderTarget;
    bool keep;
  };

  CD3DDevice* m_pDevice;
  std::vector<Entry> m_Textures;
  DWORD m_Capacity = 0;
  DWORD m_Used = 0;
};

}  // namespace VeskGameSDK4th::Base::Graphics
