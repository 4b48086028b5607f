// A vertex buffer that survives a lost device: released before the reset and
// made again (empty) after it; its users rewrite the vertices before drawing.
#pragma once

#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"
#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Graphics {

class ID3DVertexBuffer {
 public:
  virtual void Release() = 0;
  virtual ~ID3DVertexBuffer() = default;
  virtual void SetRestoreFlag(bool restore) = 0;
  virtual bool GetRestoreFlag() = 0;
};

class CD3DVertexBuffer : public ID3DVertexBuffer, public CD3DDeviceReference {
 public:
  CD3DVertexBuffer() = default;
  ~CD3DVertexBuffer() override;
  CD3DVertexBuffer(const CD3DVertexBuffer&) = delete;
  CD3DVertexBuffer& operator=(const CD3DVertexBuffer&) = delete;

  // Registers for restore when the restore flag is set.
  bool Create(D3DPOOL pool, UINT stride, DWORD fvf, UINT count, bool dynamic, bool writeOnly);
  // Dynamic buffers are locked with D3DLOCK_DISCARD.
  bool Lock();
  void Unlock();
  void* GetData() { return m_pData; }
  // Gives the buffer back for good; unbinds it from the device first.
  void Release() override;
  void SetRestoreFlag(bool restore) override { m_bRestore = restore; }
  bool GetRestoreFlag() override { return m_bRestore; }

  // The restore operations, reached through GetRestoreResource.
  void ReleaseForReset();
  void RestoreAfterReset();
  void Discard();
  IRestore3DResource* GetRestoreResource() { return &m_RestoreLink; }

  IDirect3DVertexBuffer8* GetD3DVertexBuffer() { return m_pBuffer; }
  UINT GetStride() const { return m_Stride; }
  UINT GetCount() const { return m_Count; }
  DWORD GetFVF() const { return m_FVF; }
  DWORD GetUsage() const { return m_Usage; }
  D3DPOOL GetPool() const { return m_Pool; }

 private:
  IDirect3DVertexBuffer8* m_pBuffer = nullptr;
  UINT m_Stride = 0;
  UINT m_Count = 0;
  DWORD m_FVF = 0;
  DWORD m_Usage = 0;
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
  bool m_bRestore = true;
  void* m_pData = nullptr;
  bool m_bSaved = false;
  UINT m_SavedStride = 0;
  UINT m_SavedCount = 0;
  DWORD m_SavedFVF = 0;
  DWORD m_SavedUsage = 0;
  D3DPOOL m_SavedPool = D3DPOOL_DEFAULT;
  CRestore3DResourceLink<CD3DVertexBuffer> m_RestoreLink{this};
};

}  // namespace VeskGameSDK4th::Base::Graphics
