#include "gamebase/texture_pool.h"

#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/path_util.h"
#include "graphics/image_file.h"

namespace VeskGameSDK4th::GameBase {

using Base::CCriticalLock;

namespace {

thread_local const std::string* t_pRequester = nullptr;
thread_local bool t_bQuiet = false;

}  // namespace

std::string WhyPictureDoesNotLoad(const std::string& fileName) {
  std::string why = Base::File::WhyNotLoaded(fileName);
  if (why.empty()) {
    // The file is there: its reader says what it refuses.
    Base::Graphics::CImageFile image;
    if (!image.Load(fileName)) why = Base::Graphics::LastImageRefusal();
  }
  return why.empty() ? "it does not load" : why;
}

CTexturePool::CQuiet::CQuiet() : m_bOuter(t_bQuiet) { t_bQuiet = true; }
CTexturePool::CQuiet::~CQuiet() { t_bQuiet = m_bOuter; }

CTexturePool::CRequester::CRequester(std::string where) : m_Where(std::move(where)), m_pOuter(t_pRequester) {
  t_pRequester = &m_Where;
}

CTexturePool::CRequester::~CRequester() { t_pRequester = m_pOuter; }

CTexturePool::~CTexturePool() { _ReleaseAll(); }

bool CTexturePool::_Load(Entry* entry) {
  // Managed, since the pool has no restore of its own and its textures must
  // survive a device reset; the flag picks whether the colour key applies.
  // A picture that finds the device lost is made by the reset that brings
  // the device back: it counts as loaded.
  return entry->texture.CreateFromFile(entry->fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, entry->loadFlag != 0) ||
         entry->texture.IsWaitingForDevice();
}

CTexturePool::CTextureMulti* CTexturePool::GetTexture(const std::string& fileName, BYTE loadFlag) {
  CCriticalLock lock(&m_Lock);
  for (const auto& entry : m_Entries) {
    if (entry->fileName == fileName && entry->loadFlag == loadFlag && entry->colorKey == kColorKey) {
      ++entry->count;
      _Follow(entry.get());
      return &entry->texture;
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->count = 1;
  entry->fileName = fileName;
  entry->loadFlag = loadFlag;
  entry->texture.SetColorKey(kColorKey);
  if (!_Load(entry.get())) {
    // A picture asked for every frame is named once, not every frame.
    if (!fileName.empty() && !t_bQuiet && m_Reported.insert(fileName).second) {
      const std::string why = WhyPictureDoesNotLoad(fileName);
      // A game file as the game names it; one of the user folder by its place there.
      const std::string name = Base::UserFileInWords(fileName);
      if (t_pRequester != nullptr && !t_pRequester->empty()) {
        MakerTrace("vesk: %s: cannot load the picture %s: %s", t_pRequester->c_str(), name.c_str(), why.c_str());
      } else {
        MakerTrace("vesk: cannot load the picture %s: %s", name.c_str(), why.c_str());
      }
    }
    return nullptr;
  }
  m_Entries.push_back(std::move(entry));
  return &m_Entries.back()->texture;
}

void CTexturePool::ReleaseTexture(ITexture* texture) {
  CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    Entry& entry = **it;
    if (&entry.texture != texture) continue;
    if (--entry.count <= 0) {
      entry.texture.Release();
      m_Entries.erase(it);
      return;
    }
    // The last running use gone: the set-aside ones alone keep it. A
    // release never loads: what a holder took back unloaded, to give back,
    // stays unloaded while it does.
    if (entry.setAside > entry.count) entry.setAside = entry.count;
    _Follow(&entry, false);
    return;
  }
}

void CTexturePool::UnloadAllTexture() {
  CCriticalLock lock(&m_Lock);
  for (const auto& entry : m_Entries) entry->texture.Release();
  m_bAllUnloaded = true;
}

void CTexturePool::ReloadAllTexture() {
  CCriticalLock lock(&m_Lock);
  m_bAllUnloaded = false;
  // A file that no longer loads leaves its texture empty; its users keep a
  // valid object that draws nothing. What only set-aside uses keep stays
  // unloaded until they are taken back.
  for (const auto& entry : m_Entries) {
    entry->asideUnloaded = entry->setAside >= entry->count;
    if (!entry->asideUnloaded) _Load(entry.get());
  }
}

void CTexturePool::SetAside(const std::vector<ITexture*>& uses) {
  CCriticalLock lock(&m_Lock);
  for (ITexture* texture : uses)
    if (Entry* entry = _Find(texture); entry != nullptr && entry->setAside < entry->count) ++entry->setAside;
  for (ITexture* texture : uses)
    if (Entry* entry = _Find(texture)) _Follow(entry);
}

void CTexturePool::TakeBack(const std::vector<ITexture*>& uses, bool load) {
  CCriticalLock lock(&m_Lock);
  for (ITexture* texture : uses)
    if (Entry* entry = _Find(texture); entry != nullptr && entry->setAside > 0) --entry->setAside;
  if (!load) return;
  for (ITexture* texture : uses)
    if (Entry* entry = _Find(texture)) _Follow(entry);
}

CTexturePool::Entry* CTexturePool::_Find(const ITexture* texture) {
  for (const auto& entry : m_Entries)
    if (&entry->texture == texture) return entry.get();
  return nullptr;
}

void CTexturePool::_Follow(Entry* entry, bool load) {
  const bool running = entry->count > entry->setAside;
  if (!running && !entry->asideUnloaded) {
    entry->texture.Release();
    entry->asideUnloaded = true;
  } else if (load && running && entry->asideUnloaded && !m_bAllUnloaded) {
    // A file that no longer loads leaves the texture empty, as a reload does.
    _Load(entry);
    entry->asideUnloaded = false;
  }
}

int CTexturePool::GetEntryCount() {
  CCriticalLock lock(&m_Lock);
  return static_cast<int>(m_Entries.size());
}

int CTexturePool::GetReferenceCount(const ITexture* texture) {
  CCriticalLock lock(&m_Lock);
  const Entry* entry = _Find(texture);
  return entry != nullptr ? entry->count : 0;
}

void CTexturePool::_ReleaseAll() {
  CCriticalLock lock(&m_Lock);
  for (const auto& entry : m_Entries) entry->texture.Release();
  m_Entries.clear();
}

}  // namespace VeskGameSDK4th::GameBase
