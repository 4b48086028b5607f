/*
 * Shares rendered text textures between callers that ask for the same string and settings.
 * GetTexture searches one list, counts a reference on a match and otherwise renders a new texture,
 * adds its size to the running total and lets _Trim delete unreferenced entries. A match moves to
 * the back of the list, so the front holds what was asked for longest ago. One lock covers the
 * list, the counts and the total, and is held while rendering, so a thread asking for a text being
 * rendered waits for it.
 */
#include "graphics/texture_text_pool.h"

#include "base/critical_lock.h"
#include "base/singleton.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/restore_manager.h"

namespace VeskGameSDK4th::Base::Graphics {

CTextureTextPool* CTextureTextPool::GetInstance() { return CSingleton<CTextureTextPool>::GetInstance(); }

CTextureTextPool::CTextureTextPool() {
  // Built first so that it is destroyed after the pool, whose textures
  // unregister from it.
  CRestore3DResourceManager::GetInstance();
  const CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
  m_bKeep = caps != nullptr && caps->GetTextureMemory() >= kKeepTextureMemory;
}

CTextureTextPool::~CTextureTextPool() { Clear(); }

void CTextureTextPool::Clear() {
  CCriticalLock lock(&m_Lock);
  m_Entries.clear();
  m_TotalSize = 0;
}

CTextureText* CTextureTextPool::GetTexture(const std::string& text, const CFont& font, int kind, int antiAliasing,
                                           DWORD color, DWORD edgeColor, int edgeAlpha, int shadowX,
                                           int shadowY) {
  CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    const CTextureText* t = it->texture.get();
    const POINT offset = t->GetShadowOffset();
    // Compares the texture's current settings, so calling a setter on a shared texture changes
    // which requests find it.
    if (t->GetText() == text && t->GetFont() == font && t->GetKind() == kind &&
        t->GetAntiAliasing() == antiAliasing && t->GetFormat() == D3DFMT_A8R8G8B8 &&
        t->GetPool() == D3DPOOL_MANAGED && t->GetColor() == color && offset.x == shadowX && offset.y == shadowY &&
        t->GetEdgeColor() == edgeColor && t->GetEdgeAlpha() == edgeAlpha) {
      ++it->references;
      m_Entries.splice(m_Entries.end(), m_Entries, it);
      return m_Entries.back().texture.get();
    }
  }
  auto texture = std::make_unique<CTextureText>();
  texture->GetFont() = font;
  // After the font, since the colour is stored inside the font and the copy would overwrite it.
  texture->SetColor(color);
  texture->SetShadowOffset(shadowX, shadowY);
  texture->SetEdgeColor(edgeColor);
  texture->SetEdgeAlpha(edgeAlpha);
  if (!texture->CreateText(text, kind, antiAliasing, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) return nullptr;
  const SIZE total = texture->GetTotalTextureSize();
  Entry entry;
  entry.texture = std::move(texture);
  entry.references = 1;
  // Four bytes for each A8R8G8B8 pixel, widened to 64 bits before multiplying: a total of 256 by
  // 64 counts 65536.
  entry.size = static_cast<long long>(total.cx) * total.cy * 4;
  m_TotalSize += entry.size;
  m_Entries.push_back(std::move(entry));
  CTextureText* result = m_Entries.back().texture.get();
  // The new entry already has its reference, so this cannot delete the texture about to be
  // returned.
  _Trim();
  return result;
}

void CTextureTextPool::ReleaseTexture(CTextureText* texture) {
  CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end();) {
    if (it->texture.get() != texture || --it->references >= 0) {
      ++it;
    } else if (m_bKeep) {
      it->references = 0;
      ++it;
    } else {
      m_TotalSize -= it->size;
      it = m_Entries.erase(it);
    }
  }
}

// Expects m_Lock to be held. Entries in use are passed over, so the total can stay above the
// budget. Twelve idle 256 by 256 textures make exactly 0x300000 bytes, which is already enough for
// the oldest to go.
void CTextureTextPool::_Trim() {
  if (m_TotalSize < kBudgetBytes) return;
  for (auto it = m_Entries.begin(); it != m_Entries.end() && m_TotalSize >= kBudgetBytes;) {
    if (it->references > 0) {
      ++it;
      continue;
    }
    m_TotalSize -= it->size;
    it = m_Entries.erase(it);
  }
}

long long CTextureTextPool::GetTotalSize() const {
  CCriticalLock lock(&m_Lock);
  return m_TotalSize;
}

int CTextureTextPool::GetEntryCount() const {
  CCriticalLock lock(&m_Lock);
  return static_cast<int>(m_Entries.size());
}

int CTextureTextPool::GetReferenceCount(const CTextureText* texture) const {
  CCriticalLock lock(&m_Lock);
  for (const Entry& entry : m_Entries)
    if (entry.texture.get() == texture) return entry.references;
  return -1;
}

}  // namespace VeskGameSDK4th::Base::Graphics
