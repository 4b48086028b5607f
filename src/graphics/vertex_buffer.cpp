/*
 * Owns a Direct3D 8 vertex buffer and carries its description across a device reset. Create makes
 * the buffer, Lock and Unlock bracket the writing, and Release undoes everything. ReleaseForReset
 * keeps stride, count, format, usage and pool in a second set of fields, from which
 * RestoreAfterReset calls Create again. A non-null m_pData doubles as the mark that the buffer is
 * locked.
 */
#include "graphics/vertex_buffer.h"

#include "base/debug_trace.h"
#include "graphics/d3d_device.h"

namespace VeskGameSDK4th::Base::Graphics {

CD3DVertexBuffer::~CD3DVertexBuffer() { CD3DVertexBuffer::Release(); }

bool CD3DVertexBuffer::Create(D3DPOOL pool, UINT stride, DWORD fvf, UINT count, bool dynamic, bool writeOnly) {
  Release();
  // Dynamic wins: with both flags set only D3DUSAGE_DYNAMIC is used, and RestoreAfterReset gets
  // the same usage back from these bits.
  const DWORD usage = dynamic ? D3DUSAGE_DYNAMIC : writeOnly ? D3DUSAGE_WRITEONLY : 0;
  CD3DDevice* device = GetDevice();
  if (device == nullptr) return false;
  m_pBuffer = device->CreateVertexBuffer(stride * count, usage, fvf, pool);
  if (m_pBuffer == nullptr) return false;
  m_Stride = stride;
  m_Count = count;
  m_FVF = fvf;
  m_Usage = usage;
  m_Pool = pool;
  if (m_bRestore) CRestore3DResourceManager::GetInstance()->Register(&m_RestoreLink);
  return true;
}

bool CD3DVertexBuffer::Lock() {
  if (m_pBuffer == nullptr || m_pData != nullptr) return false;
  BYTE* data = nullptr;
  // The two zeros lock the whole buffer. Discarding drops the old contents, so the vertices to be
  // drawn must be written again after each lock of a dynamic buffer.
  const HRESULT hr = m_pBuffer->Lock(0, 0, &data, (m_Usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0);
  if (FAILED(hr)) {
    DebugTrace("CD3DVertexBuffer::Lock() Lock()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
    return false;
  }
  m_pData = data;
  return true;
}

void CD3DVertexBuffer::Unlock() {
  if (m_pBuffer == nullptr || m_pData == nullptr) return;
  const HRESULT hr = m_pBuffer->Unlock();
  if (FAILED(hr)) DebugTrace("CD3DVertexBuffer::Unlock() Unlock()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
  // Cleared even when the call failed, so that a later Lock is not refused.
  m_pData = nullptr;
}

void CD3DVertexBuffer::Release() {
  Unlock();
  CRestore3DResourceManager::GetInstance()->Unregister(&m_RestoreLink);
  CD3DDevice* device = GetDevice();
  if (device != nullptr && device->GetVertexBuffer() == this) {
    device->SetVertexBuffer(nullptr);
    device->ForgetVertexBuffer(this);  // a lost device could not be told
  }
  if (m_pBuffer != nullptr) m_pBuffer->Release();
  m_pBuffer = nullptr;
  m_Stride = m_Count = 0;
  m_FVF = m_Usage = 0;
  m_Pool = D3DPOOL_DEFAULT;
  m_bSaved = false;
  m_SavedStride = m_SavedCount = 0;
  m_SavedFVF = m_SavedUsage = 0;
  m_SavedPool = D3DPOOL_DEFAULT;
}

void CD3DVertexBuffer::ReleaseForReset() {
  if (m_pBuffer == nullptr) return;
  const UINT stride = m_Stride, count = m_Count;
  const DWORD fvf = m_FVF, usage = m_Usage;
  const D3DPOOL pool = m_Pool;
  // Release clears the live and the saved fields alike, so the values wait in locals and m_bSaved
  // is set only afterwards.
  Release();
  m_SavedStride = stride;
  m_SavedCount = count;
  m_SavedFVF = fvf;
  m_SavedUsage = usage;
  m_SavedPool = pool;
  m_bSaved = true;
}

void CD3DVertexBuffer::RestoreAfterReset() {
  if (!m_bSaved) return;
  const UINT stride = m_SavedStride, count = m_SavedCount;
  const DWORD fvf = m_SavedFVF, usage = m_SavedUsage;
  const D3DPOOL pool = m_SavedPool;
  Release();
  Create(pool, stride, fvf, count, (usage & D3DUSAGE_DYNAMIC) != 0, (usage & D3DUSAGE_WRITEONLY) != 0);
}

void CD3DVertexBuffer::Discard() { Release(); }

}  // namespace VeskGameSDK4th::Base::Graphics
