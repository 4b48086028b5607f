// The picture layers of a talk scene. So far only the preload list: requests
// for layers that coming commands will load, kept with their creation inputs
// in the fields a loaded layer's record uses.
#pragma once

#include <list>
#include <string>

#include "base/critical_section.h"
#include "talk/config_data.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTexturePool;
class ITalkCgImageTaskBase;

class CTalkCgImageManager {
 public:
  // Creator types (the m_Type of a layer's record).
  enum {
    kTypeImage = 0,
    kTypeAnime = 1,
    kTypeAnime2 = 2,
    kTypeColor = 3,
    kTypeNoise = 4,
    kTypeNoiseEx = 5,
    kTypeScrollX = 6,
    kTypeScrollY = 7,
    kTypeSand = 8,
    kTypeRain = 9,
    kTypeRainEx = 10,
    kTypeAura = 11,
    kTypeZangeki = 12,
    kTypeMovie = 13,
    kTypeText = 14,
    kTypeParticle1 = 15,
    kTypeEye = 16,
    kTypeGlasses2 = 17,
    kTypeBoobAnime = 18,
  };

  struct CG_PRELOAD_ENTRY {
    ITalkCgImageTaskBase* object = nullptr;  // null until built
    int type = 0;
    TalkCgImageManagerData::GraphicsData request;
  };

  CTalkCgImageManager(CConfigData* config, CTexturePool* texturePool);
  virtual ~CTalkCgImageManager();
  CTalkCgImageManager(const CTalkCgImageManager&) = delete;
  CTalkCgImageManager& operator=(const CTalkCgImageManager&) = delete;

  // Each queues one request unless an equal one of the type waits already;
  // all answer true.
  bool PreLoadImage(const std::string& file);
  bool PreLoadAnime(const std::string& file, int cells, int speed, bool crossFade);
  bool PreLoadAnime2(const std::string& file, int speed, bool loop);
  bool PreLoadNoise(int width, int height);
  bool PreLoadNoiseEx(const std::string& file, int width, int height);
  bool PreLoadScrollX(const std::string& file, float speed);
  bool PreLoadScrollY(const std::string& file, float speed);
  bool PreLoadSand(int a, int b, int c);
  bool PreLoadRain(int a, int b, int c);
  bool PreLoadRainEx(int a, int b, int c, int d, int e);
  bool PreLoadAura(const std::string& file, int value);
  bool PreLoadZangeki(int a, int b, int c);
  bool PreLoadParticle1(int kind, const ParticleInitializeInfo& info);
  bool PreLoadEye(const std::string& file);

  void ClearPreLoad();

  // A copy of the preload list (tests and the debug overlay).
  std::list<CG_PRELOAD_ENTRY> GetPreLoadList();

 private:
  bool _PreLoad(int type, const TalkCgImageManagerData::GraphicsData& request);

  // Kept for the layers the manager will build.
  [[maybe_unused]] CConfigData* m_pConfig;
  [[maybe_unused]] CTexturePool* m_pTexturePool;
  std::list<CG_PRELOAD_ENTRY> m_PreLoad;
  VeskGameSDK4th::Base::CCriticalSection m_Lock;
};

}  // namespace VeskGameSDK4th::GameLibrary
