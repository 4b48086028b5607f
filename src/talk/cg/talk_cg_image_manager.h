// The owner of the CG layers of a talk scene. Layers live as tasks in a task
// container with transitions; layer n is task 2n, and 2n + 1 once deleted
// (the outgoing copy of a transition). Every change is mirrored into the
// save record so that a scene can be saved and rebuilt. Layers can be built
// ahead of their load on a loader thread of the manager's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "base/critical_section.h"
#include "base/event.h"
#include "base/random.h"
#include "base/thread.h"
#include "gamebase/task.h"
#include "gamebase/task_control_with_trans.h"
#include "gamebase/texture_pool.h"
#include "talk/config_data.h"
#include "talk/talk_manager_data.h"
#include "transitions/trans3d_factory.h"

namespace VeskGameSDK4th::Base::Graphics {
class CD3DDevice;
class CD3DTexture;
}

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::GameBase::CTexturePool;

class ITalkCgImageTaskBase;
class CTalkCgImageManager;

// How a creator type is made: the creator builds a layer from the inputs
// kept in a record (null when the creation fails, with the failure trace
// when the type writes one); a type without a creator cannot be loaded yet.
struct CG_CREATOR_ENTRY {
  ITalkCgImageTaskBase* (*create)(CTalkCgImageManager* manager, const TalkCgImageManagerData::GraphicsData& inputs) =
      nullptr;
  bool traceFailure = false;
  bool preload = false;
  bool restore = false;
};
// The entry of a creator type; an empty one outside 0 to 18.
const CG_CREATOR_ENTRY& GetCgCreatorEntry(int type);

// The loader thread runs as a member: CThread's Suspend and Resume answer an
// int, the task's none, so one class cannot be both.
class CTalkCgImageManager : public VeskGameSDK4th::GameBase::ITask, public INotifyUpdateConfig {
 public:
  using GraphicsData = TalkCgImageManagerData::GraphicsData;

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
    kTypeCount = 19,
  };
  static constexpr int kZangekiLayer = 100001;
  // The loader runs only above this much texture memory.
  static constexpr DWORD kLoaderTextureMemory = 41943040;
  static constexpr DWORD kLoaderWaitMs = 500;

  struct CG_PRELOAD_ENTRY {
    ITalkCgImageTaskBase* object = nullptr;  // null until built
    int type = 0;
    GraphicsData request;
  };

  // The creator of each type, 0 to 18.
  static const CG_CREATOR_ENTRY& GetCreator(int type);
  // The creation inputs of a type's record compare equal.
  static bool IsSameRequest(const GraphicsData& a, const GraphicsData& b);

  CTalkCgImageManager(CConfigData* config, CTexturePool* texturePool);
  ~CTalkCgImageManager() override;
  CTalkCgImageManager(const CTalkCgImageManager&) = delete;
  CTalkCgImageManager& operator=(const CTalkCgImageManager&) = delete;

  // ITask: the shake step and the layers; Update and Draw take no lock.
  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override {}
  void DrawCapture() override { Draw(); }

  void OnUpdateConfig(const CConfigData& config) override;

  // Loads: true when the layer was added.
  bool LoadImage(int n, bool now, const std::string& file);
  bool LoadAnime(int n, bool now, const std::string& file, int cells, int speed, bool crossFade);
  bool LoadAnime2(int n, bool now, const std::string& file, int speed, bool loop);
  bool LoadColor(int n, bool now, DWORD color, int width, int height);
  bool LoadNoise(int n, bool now, int width, int height);
  bool LoadNoiseEx(int n, bool now, const std::string& file, int width, int height);
  bool LoadScrollX(int n, bool now, const std::string& file, float speed);
  bool LoadScrollY(int n, bool now, const std::string& file, float speed);
  bool LoadSand(int n, bool now, int a, int b, int c);
  bool LoadRain(int n, bool now, int a, int b, int c);
  bool LoadRainEx(int n, bool now, int a, int b, int c, int d, int e);
  bool LoadAura(int n, bool now, const std::string& file, int value);
  bool LoadZangeki(int a, int b, int c);
  bool LoadMovie(int n, bool now, const std::string& file);
  bool LoadText(int n, bool now, const std::string& text, DWORD textColor, DWORD shadowColor, int typeCode,
                int faceKind, int fontWidth, int fontHeight);
  bool LoadParticle1(int n, bool now, int kind, const ParticleInitializeInfo& info);
  bool LoadEye(int n, const std::string& file);
  bool LoadGlasses2(int n, const std::string& file);
  bool LoadBoobAnime(int n, const std::string& file);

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

  void DeleteLayer(int n, bool now);
  void DeleteAllLayer(bool now);
  void Clear();
  void ClearPreLoad();
  ITalkCgImageTaskBase* GetLayer(int n);
  void DrawLayersForCapture();
  void GetSaveData(TalkCgImageManagerData* out);
  void RestoreSaveData(const TalkCgImageManagerData& data);

  virtual void SetPosition(int n, int x, int y);
  virtual void SetScale(int n, float sx, float sy, int cx, int cy);
  virtual void SetRotate(int n, int angle, int cx, int cy);
  virtual void SetMatrix(int n, const D3DMATRIX& matrix);
  virtual void SetAlpha(int n, int alpha);
  virtual void SetBlur(int n, int blur);
  virtual void SetDrawMode(int n, int mode);
  virtual POINT GetPosition(int n);
  virtual void GetScale(int n, float* sx, float* sy, POINT* center);
  virtual void GetRotate(int n, int* angle, POINT* center);
  virtual D3DMATRIX GetMatrix(int n);
  virtual int GetAlpha(int n);
  virtual int GetBlur(int n);
  virtual int GetDrawMode(int n);
  virtual SIZE GetSize(int n);
  virtual void SetWave(int n, bool on);
  virtual void SetWaveSpeed(int n, int value);
  virtual void SetWaveFrequency(int n, int value);
  virtual void SetWaveAmplitude(int n, int value);
  virtual bool IsWave(int n);
  virtual int GetWaveSpeed(int n);
  virtual int GetWaveFrequency(int n);
  virtual int GetWaveAmplitude(int n);
  virtual void SetFadeInMotion(int n, int kind, int frames);
  virtual void SetFadeOutMotion(int n, int kind, int frames);
  virtual void PlayFadeIn(int n);
  virtual void FinishFadeIn(int n);
  virtual void PlayFadeOut(int n);
  virtual void FinishFadeOut(int n);
  virtual void ClearMotion(int n);
  virtual void LoadMotion(int n, const std::string& text, POINT* position, int* alpha, int* blur, float* scaleX,
                          float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void LoadMotion(int n, const std::string& text);
  virtual void LoadMotion3D(int n, const std::string& text, POINT* position, int* z, int* alpha, int* blur,
                            float* scaleX, float* scaleY, POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void LoadMotion3D(int n, const std::string& text);
  virtual void PlayMotion(int n, bool loop);
  virtual void ResumeMotion(int n, int frame, bool loop);
  virtual void FinishMotion(int n);
  virtual bool IsPlayMotion(int n);
  virtual void SetMotionFrame(int n, int frame);
  virtual int GetMotionFrame(int n);
  virtual bool BeginTransition(int kind, int frames);
  virtual void EndTransition();
  virtual bool IsInTransition();
  virtual bool BeginFadeTransition(int a, int b, int c, int d, int e);
  virtual bool StartMotionBlur(int strength);
  virtual void FinishMotionBlur(int frames);
  virtual void StopMotionBlur();
  virtual bool IsMotionBlur();
  virtual bool BeginShake(int kind, int amplitude);
  virtual bool BeginShake(int kind);
  virtual void EndShake(bool atCycleEnd);
  virtual bool IsShake();

  CTexturePool* GetTexturePool() const { return m_pTexturePool; }
  CConfigData* GetConfig() const { return m_pConfig; }
  VeskGameSDK4th::GameBase::CTaskControlWithTrans& GetTaskControl() { return m_Tasks; }
  // The shake offset of the last Update.
  POINT GetShakeOffset() const { return m_ShakeOffset; }
  // Tests: the generator of the random shakes, the records, a copy of the
  // preload list, whether a loader runs, and a bounded wait until it has
  // built every request it can build (false on time-out).
  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  const TalkCgImageManagerData& GetData() const { return m_Data; }
  std::list<CG_PRELOAD_ENTRY> GetPreLoadList();
  bool HasLoader() const { return m_bLoader; }
  bool WaitPreLoadForTest(DWORD milliseconds);
  // Tests: whether the last Draw moved the kept picture of the shaking scene
  // instead of drawing the layers, and a switch to always draw the layers.
  bool DrewKeptShakeForTest() const { return m_bDrewKeptShake; }
  int KeptShakeComposesForTest() const { return m_KeptShakeComposes; }
  void SetKeptShakeForTest(bool on) { m_bKeptShakeAllowed = on; }
  // Tests of the requests themselves: while held, the loader builds nothing,
  // so the list keeps every request as asked.
  void HoldLoaderForTest(bool hold) { m_bHoldLoader = hold; }

  // The loader's body.
  void ThreadProc();

 private:
  class CLoaderThread : public VeskGameSDK4th::Base::CThread {
   public:
    explicit CLoaderThread(CTalkCgImageManager* owner) : m_pOwner(owner) {}
    void ThreadProc() override { m_pOwner->ThreadProc(); }
    // The stop request wakes the loader from its wait.
    void OnRequestStop() override;

   private:
    CTalkCgImageManager* m_pOwner;
  };

  enum class AddMode { kAsAsked, kAlwaysDeferred, kAlwaysNow };

  bool _Load(int type, int n, bool now, const GraphicsData& inputs, AddMode mode = AddMode::kAsAsked);
  bool _LoadFromRecord(const GraphicsData& record);
  bool _PreLoad(int type, const GraphicsData& request);
  // The first request that the loader can build, or the end.
  std::list<CG_PRELOAD_ENTRY>::iterator _NextToBuild();
  ITalkCgImageTaskBase* _Create(int type, const GraphicsData& inputs);
  GraphicsData* _Record(int n);
  // Depth is set only by motions; a restore puts the layer back at its depth.
  void _SetRestZ(int n, int z, int endZ);
  void _EraseRecord(int n);
  void _ShakeStep();
  // While the scene shakes and its layers only move with the shake, they are
  // drawn once into a kept picture of the screen with a margin, and each
  // frame draws that picture at the shake's offset: false when the frame
  // must draw the layers (see ShakeKeep).
  bool _DrawKeptShake();
  // The amplitude the step takes: the given one, else the kind's own. No
  // offset of a step is further than its magnitude.
  int _ShakeAmplitude() const;
  // Draws the layers at the shake offset into the texture (width x height).
  bool _ComposeKeptShake(VeskGameSDK4th::Base::Graphics::CD3DDevice* device,
                         VeskGameSDK4th::Base::Graphics::CD3DTexture* texture, int width, int height, POINT shake);
  void _ReleaseKeptShake();
  void _StopShakeNow();
  bool _IsEffectOn() const;
  void _NotifyLoader();

  VeskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory m_TransFactory;
  VeskGameSDK4th::GameBase::CTaskControlWithTrans m_Tasks;
  CConfigData* m_pConfig;
  CTexturePool* m_pTexturePool;
  TalkCgImageManagerData m_Data;
  bool m_bShake = false;
  bool m_bStopAtCycleEnd = false;
  int m_ShakeKind = 0;
  int m_ShakeCounter = 0;
  POINT m_ShakeOffset{0, 0};
  // A kept picture of the shaking scene: for the offsets of one phase, made
  // at one offset, left at a version.
  struct KeptShakePicture {
    VeskGameSDK4th::Base::Graphics::CD3DTexture* texture = nullptr;
    int phaseX = 0, phaseY = 0;
    POINT madeAt{0, 0};
    std::uint64_t version = 0;
  };
  // Two phases: a shake to and fro at any scale; the largest side a kept
  // picture may have.
  static constexpr std::size_t kKeptShakePictures = 2;
  static constexpr long long kKeptShakeSide = 2048;
  std::vector<KeptShakePicture> m_KeptShake;
  // What the kept pictures were drawn from.
  std::string m_KeptShakeKey;
  std::vector<VeskGameSDK4th::GameBase::ITask*> m_DrawOrder;
  std::vector<bool> m_DrawIsFill;
  std::string m_ScratchKey;
  bool m_bDrewKeptShake = false;
  int m_KeptShakeComposes = 0;
  bool m_bKeptShakeAllowed = true;
  VeskGameSDK4th::Base::CRandom m_Random;
  std::list<CG_PRELOAD_ENTRY> m_PreLoad;
  VeskGameSDK4th::Base::CCriticalSection m_Lock;
  VeskGameSDK4th::Base::CEventManual m_WakeEvent;
  DWORD m_CreatorThreadId = 0;
  bool m_bLoader = false;
  // Told after every pass of the loader (the test wait).
  std::mutex m_PassMutex;
  std::condition_variable m_PassDone;
  unsigned m_PassCount = 0;
  std::atomic<bool> m_bHoldLoader{false};
  CLoaderThread m_Loader{this};
};

}  // namespace VeskGameSDK4th::GameLibrary
