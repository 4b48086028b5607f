// A process-wide cache of text textures keyed by the string and all its
// settings, with reference counts and a 3 MiB budget, so that the same text
// drawn again costs no rendering.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "base/critical_section.h"
#include "graphics/font.h"
#include "graphics/texture_text.h"

namespace VeskGameSDK4th::Base::Graphics {

class CTextureTextPool {
 public:
  // Idle entries are trimmed, oldest request first, once the total reaches this.
  static constexpr long long kBudgetBytes = 0x300000;
  // Devices with at least this much texture memory keep idle entries on
  // their last release.
  static constexpr DWORD kKeepTextureMemory = 0x4100000;

  static CTextureTextPool* GetInstance();

  // The keep flag comes from the texture memory of the calling thread's device.
  CTextureTextPool();
  virtual ~CTextureTextPool();
  CTextureTextPool(const CTextureTextPool&) = delete;
  CTextureTextPool& operator=(const CTextureTextPool&) = delete;

  // A texture of the text in A8R8G8B8 and the managed pool; null when it
  // cannot be rendered. Give it back with ReleaseTexture; never delete it.
  CTextureText* GetTexture(const std::string& text, const CFont& font, int kind, int antiAliasing, DWORD color,
                           DWORD edgeColor, int edgeAlpha, int shadowX, int shadowY);
  // A texture the pool does not hold changes nothing.
  void ReleaseTexture(CTextureText* texture);

  long long GetTotalSize() const;
  int GetEntryCount() const;
  // -1 when the pool does not hold the texture.
  int GetReferenceCount(const CTextureText* texture) const;
  bool IsKeeping() const { return m_bKeep; }
  void SetKeeping(bool keep) { m_bKeep = keep; }
  // Deletes every texture whatever its count.
  void Clear();

 private:
  struct Entry {
    std::unique_ptr<CTextureText> texture;
    int references = 0;
    long long size = 0;
  };
  void _Trim();

  std::list<Entry> m_Entries;  // least recently requested first
  long long m_TotalSize = 0;
  bool m_bKeep = false;
  // Text textures are requested from loader threads too.
  mutable CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::Base::Graphics
