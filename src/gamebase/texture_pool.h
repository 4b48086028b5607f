// CTexturePool: picture textures shared by file name. Asking again for a
// loaded picture returns the same texture and counts one more user; the
// texture goes when its last user gives it back. Loader threads use the pool
// too, so every operation holds the pool's lock.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/critical_section.h"
#include "graphics/texture_multi.h"

namespace VeskGameSDK4th::GameBase {

class CTexturePool {
 public:
  using CTextureMulti = Base::Graphics::CTextureMulti;
  using ITexture = Base::Graphics::ITexture;

  // The colour key of every pooled texture; the load flag decides whether
  // it applies.
  static constexpr DWORD kColorKey = 0xFF00FF00u;

  CTexturePool() = default;
  virtual ~CTexturePool();
  CTexturePool(const CTexturePool&) = delete;
  CTexturePool& operator=(const CTexturePool&) = delete;

  // Names who asks for the pictures loaded on this thread while it lives (a
  // scene script's "FILE:LINE"), for the line that reports a failed load.
  class CRequester {
   public:
    explicit CRequester(std::string where);
    ~CRequester();
    CRequester(const CRequester&) = delete;
    CRequester& operator=(const CRequester&) = delete;

   private:
    std::string m_Where;
    const std::string* m_pOuter;
  };

  // Keeps the loads on this thread from reporting while it lives: a loader
  // thread's early load, which the later load on the asking thread names.
  class CQuiet {
   public:
    CQuiet();
    ~CQuiet();
    CQuiet(const CQuiet&) = delete;
    CQuiet& operator=(const CQuiet&) = delete;

   private:
    bool m_bOuter;
  };

  // The texture of the name (compared byte for byte) and flag, loaded in
  // A8R8G8B8 on first use; null when the file does not load, and a later
  // request tries again. The first failure of each name is one line on
  // stderr and in the log. A picture loaded while the device is lost (asked
  // for, reloaded or taken back) draws from the reset that brings the
  // device back.
  CTextureMulti* GetTexture(const std::string& fileName, BYTE loadFlag);
  // Gives back one use; the last frees the texture. A texture that is not
  // the pool's is ignored. Never loads.
  void ReleaseTexture(ITexture* texture);
  // Frees the device data of every texture while keeping the entries, so a
  // suspended screen holds no texture memory; the reload loads them again.
  void UnloadAllTexture();
  void ReloadAllTexture();

  // A holder set aside (a scene suspended under the scene it called) sets
  // aside its uses, one per listed texture: a texture only set-aside uses
  // keep gives up its device data, while one that a running holder also
  // uses stays loaded. Taking the uses back loads again what they need; a
  // holder about to give its uses back takes them without the load.
  void SetAside(const std::vector<ITexture*>& uses);
  void TakeBack(const std::vector<ITexture*>& uses, bool load = true);

  // For inspection: the number of entries, and the users of a texture (0
  // when the pool does not hold it).
  int GetEntryCount();
  int GetReferenceCount(const ITexture* texture);

 private:
  struct Entry {
    int count = 0;
    int setAside = 0;  // of count; at most count
    // The device data was given up as only set-aside uses kept it; the next
    // running use loads it again.
    bool asideUnloaded = false;
    std::string fileName;
    BYTE loadFlag = 0;
    DWORD colorKey = kColorKey;
    CTextureMulti texture;
  };

  static bool _Load(Entry* entry);
  void _ReleaseAll();
  Entry* _Find(const ITexture* texture);
  // Gives up the device data of an entry only set-aside uses keep, and,
  // with `load`, loads it again once a running use needs it.
  void _Follow(Entry* entry, bool load = true);

  std::vector<std::unique_ptr<Entry>> m_Entries;  // in order of creation
  std::set<std::string> m_Reported;               // names whose failure was said
  // Between UnloadAllTexture and ReloadAllTexture: nothing is loaded again.
  bool m_bAllUnloaded = false;
  Base::CCriticalSection m_Lock;
};

// Why a picture does not load, in words for the game's maker: the file (or
// the archive holding it), else what its picture reader refused.
std::string WhyPictureDoesNotLoad(const std::string& fileName);

}  // namespace VeskGameSDK4th::GameBase
