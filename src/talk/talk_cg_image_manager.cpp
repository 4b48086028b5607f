/*
 * Keeps a list of requests for picture layers that later commands are going to load, and builds no
 * layer itself. Each PreLoad method fills a fresh record with its arguments and passes it with a
 * creator type to _PreLoad, which appends it unless an equal request of that type is waiting.
 * Adding, clearing and copying the list all take m_Lock, so requests and readers may come from
 * different threads.
 */
#include "talk/talk_cg_image_manager.h"

#include "base/critical_lock.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using GraphicsData = TalkCgImageManagerData::GraphicsData;

bool SameParticleInfo(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b) {
  for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i)
    if (a.m_ImageName[i] != b.m_ImageName[i]) return false;
  return a.m_Speed == b.m_Speed && a.m_Sway == b.m_Sway && a.m_Direction == b.m_Direction &&
         a.m_Spread == b.m_Spread && a.m_Amount == b.m_Amount && a.m_CenterX == b.m_CenterX &&
         a.m_CenterY == b.m_CenterY;
}

// The creation inputs of every type; those a type does not take stay at
// their fresh values on both sides. Strings and floats compare exactly.
bool SameInputs(const GraphicsData& a, const GraphicsData& b) {
  // A creation input added to the record must be added here too. Otherwise two requests that
  // differ only in that input count as equal, and the second is dropped.
  return a.m_FileName == b.m_FileName && a.m_Param1 == b.m_Param1 && a.m_Param2 == b.m_Param2 &&
         a.m_Param3 == b.m_Param3 && a.m_Param4 == b.m_Param4 && a.m_Param5 == b.m_Param5 &&
         a.m_Param6 == b.m_Param6 && a.m_Param7 == b.m_Param7 && a.m_Param8 == b.m_Param8 &&
         a.m_Param9 == b.m_Param9 && a.m_Param10 == b.m_Param10 && a.m_Param11 == b.m_Param11 &&
         a.m_Param12 == b.m_Param12 && a.m_Param13 == b.m_Param13 && a.m_Param14 == b.m_Param14 &&
         a.m_Param15 == b.m_Param15 && a.m_Param16 == b.m_Param16 && a.m_Param17 == b.m_Param17 &&
         a.m_Param18 == b.m_Param18 && a.m_Param19 == b.m_Param19 && a.m_Param20 == b.m_Param20 &&
         a.m_Param21 == b.m_Param21 && a.m_Param22 == b.m_Param22 && a.m_Param23 == b.m_Param23 &&
         a.m_Param24 == b.m_Param24 && a.m_Param25 == b.m_Param25 && a.m_Param26 == b.m_Param26 &&
         a.m_Param27 == b.m_Param27 && SameParticleInfo(a.m_ParticleInfo, b.m_ParticleInfo);
}

// Every other field keeps its fresh value, which SameInputs relies on when it compares fields the
// type does not take.
GraphicsData WithFile(const std::string& file) {
  GraphicsData g;
  g.m_FileName = file;
  return g;
}

}  // namespace

CTalkCgImageManager::CTalkCgImageManager(CConfigData* config, CTexturePool* texturePool)
    : m_pConfig(config), m_pTexturePool(texturePool) {}

CTalkCgImageManager::~CTalkCgImageManager() { ClearPreLoad(); }

bool CTalkCgImageManager::_PreLoad(int type, const GraphicsData& request) {
  // Held from the search to the append, so two threads asking for the same layer cannot both find
  // it missing and queue it twice.
  Base::CCriticalLock lock(&m_Lock);
  // The type is part of the match because types share fields: a picture and an eye request for the
  // same file have equal records but are two requests.
  for (const CG_PRELOAD_ENTRY& e : m_PreLoad)
    if (e.type == type && SameInputs(e.request, request)) return true;
  CG_PRELOAD_ENTRY entry;
  entry.type = type;
  entry.request = request;
  m_PreLoad.push_back(std::move(entry));
  return true;
}

bool CTalkCgImageManager::PreLoadImage(const std::string& file) { return _PreLoad(kTypeImage, WithFile(file)); }

bool CTalkCgImageManager::PreLoadAnime(const std::string& file, int cells, int speed, bool crossFade) {
  GraphicsData g = WithFile(file);
  // CreateAnime reads the same fields: the cell count from m_Param1, the speed from m_Param2 and
  // the cross-fade from m_Param3.
  g.m_Param1 = cells;
  g.m_Param2 = speed;
  g.m_Param3 = crossFade;
  return _PreLoad(kTypeAnime, g);
}

bool CTalkCgImageManager::PreLoadAnime2(const std::string& file, int speed, bool loop) {
  GraphicsData g = WithFile(file);
  // Speed and loop sit where CreateAnime2 reads them; m_Param1 is not used by this type and stays
  // fresh.
  g.m_Param2 = speed;
  g.m_Param3 = loop;
  return _PreLoad(kTypeAnime2, g);
}

bool CTalkCgImageManager::PreLoadNoise(int width, int height) {
  GraphicsData g;
  g.m_Param5 = width;
  g.m_Param6 = height;
  return _PreLoad(kTypeNoise, g);
}

bool CTalkCgImageManager::PreLoadNoiseEx(const std::string& file, int width, int height) {
  GraphicsData g = WithFile(file);
  g.m_Param5 = width;
  g.m_Param6 = height;
  return _PreLoad(kTypeNoiseEx, g);
}

bool CTalkCgImageManager::PreLoadScrollX(const std::string& file, float speed) {
  GraphicsData g = WithFile(file);
  g.m_Param14 = speed;
  return _PreLoad(kTypeScrollX, g);
}

bool CTalkCgImageManager::PreLoadScrollY(const std::string& file, float speed) {
  GraphicsData g = WithFile(file);
  // The vertical speed has its own field, next to the m_Param14 of the horizontal scroll.
  g.m_Param15 = speed;
  return _PreLoad(kTypeScrollY, g);
}

bool CTalkCgImageManager::PreLoadSand(int a, int b, int c) {
  GraphicsData g;
  g.m_Param17 = a;
  g.m_Param18 = b;
  g.m_Param19 = c;
  return _PreLoad(kTypeSand, g);
}

bool CTalkCgImageManager::PreLoadRain(int a, int b, int c) {
  GraphicsData g;
  g.m_Param20 = a;
  g.m_Param21 = b;
  g.m_Param22 = c;
  return _PreLoad(kTypeRain, g);
}

bool CTalkCgImageManager::PreLoadRainEx(int a, int b, int c, int d, int e) {
  GraphicsData g;
  g.m_Param23 = a;
  g.m_Param24 = b;
  g.m_Param25 = c;
  g.m_Param26 = d;
  g.m_Param27 = e;
  return _PreLoad(kTypeRainEx, g);
}

bool CTalkCgImageManager::PreLoadAura(const std::string& file, int value) {
  GraphicsData g = WithFile(file);
  g.m_Param10 = value;
  return _PreLoad(kTypeAura, g);
}

bool CTalkCgImageManager::PreLoadZangeki(int a, int b, int c) {
  GraphicsData g;
  g.m_Param11 = a;
  g.m_Param12 = b;
  g.m_Param13 = c;
  return _PreLoad(kTypeZangeki, g);
}

bool CTalkCgImageManager::PreLoadParticle1(int kind, const ParticleInitializeInfo& info) {
  GraphicsData g;
  g.m_Param16 = kind;
  // The whole description is copied into the request, so the caller may change or drop its own
  // afterwards.
  g.m_ParticleInfo = info;
  return _PreLoad(kTypeParticle1, g);
}

bool CTalkCgImageManager::PreLoadEye(const std::string& file) { return _PreLoad(kTypeEye, WithFile(file)); }

void CTalkCgImageManager::ClearPreLoad() {
  Base::CCriticalLock lock(&m_Lock);
  // Nothing builds layers yet, so no entry holds an object.
  m_PreLoad.clear();
}

std::list<CTalkCgImageManager::CG_PRELOAD_ENTRY> CTalkCgImageManager::GetPreLoadList() {
  Base::CCriticalLock lock(&m_Lock);
  // The copy is complete before the lock is released, so the caller can walk it while others add
  // requests. Object pointers are copied as pointers, not as new layers.
  return m_PreLoad;
}

}  // namespace VeskGameSDK4th::GameLibrary
