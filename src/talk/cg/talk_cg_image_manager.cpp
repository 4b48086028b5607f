/*
 * Keeps numbered picture layers as tasks in a container, with a record beside each from which a
 * save can rebuild it. Loads and setters change both layer and record, so a change made on the
 * layer alone is lost on restore. Preloads are queued for a loader thread, and a load with the
 * same type and inputs takes the finished object. Many methods take m_Lock and call each other
 * while holding it, so the lock must allow nesting. Each frame Update sets the shake offset and
 * runs the tasks, then Draw shows them or a kept picture of the scene.
 */
#include "talk/cg/talk_cg_image_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/app_manager.h"
#include "base/critical_lock.h"
#include "base/debug_trace.h"
#include "base/matrix.h"
#include "base/sin_table.h"
#include "gamebase/design_size.h"
#include "gamebase/motion_texture.h"
#include "graphics/d3d_device.h"
#include "graphics/d3d_surface.h"
#include "graphics/d3d_texture.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "graphics/direct3d8.h"
#include "graphics/viewport.h"
#include "platform/d3d8/d3d8_surface_version.h"
#include "talk/cg/talk_cg_image_task_base.h"
#include "talk/script_place.h"

namespace VeskGameSDK4th::GameLibrary {

namespace {

using Base::CCriticalLock;
using Base::Graphics::CD3DDevice;

// Reads the version of the texture's surface, which _DrawKeptShake compares with the stored one to
// learn whether a kept picture was changed since it was drawn. GetSurface hands over a reference,
// so it is released here; a texture without a surface reads as 0.
std::uint64_t TextureVersion(Base::Graphics::CD3DTexture* texture) {
  IDirect3DSurface8* surface = texture->GetSurface();
  if (surface == nullptr) return 0;
  const std::uint64_t version = platform::D3DSurfaceVersion(surface);
  surface->Release();
  return version;
}


// Compared field by field: a setting missing from this list would let a load take a preload that
// was made with a different value.
bool SameParticleInfo(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b) {
  for (int i = 0; i < ParticleInitializeInfo::kImageCount; ++i)
    if (a.m_ImageName[i] != b.m_ImageName[i]) return false;
  return a.m_Speed == b.m_Speed && a.m_Sway == b.m_Sway && a.m_Direction == b.m_Direction &&
         a.m_Spread == b.m_Spread && a.m_Amount == b.m_Amount && a.m_CenterX == b.m_CenterX &&
         a.m_CenterY == b.m_CenterY;
}

using GraphicsData = TalkCgImageManagerData::GraphicsData;

// The parameters a type does not use stay at their defaults. IsSameRequest compares them too, so
// two requests match only if both leave the same fields untouched.
GraphicsData WithFile(const std::string& file) {
  GraphicsData g;
  g.m_FileName = file;
  return g;
}

// One request builder per layer type: the load and the preload of a type fill
// the same fields, so a load finds the preload made for it.
GraphicsData AnimeRequest(const std::string& file, int cells, int speed, bool crossFade) {
  GraphicsData g = WithFile(file);
  g.m_Param1 = cells;
  g.m_Param2 = speed;
  g.m_Param3 = crossFade;
  return g;
}

GraphicsData Anime2Request(const std::string& file, int speed, bool loop) {
  GraphicsData g = WithFile(file);
  g.m_Param2 = speed;
  g.m_Param3 = loop;
  return g;
}

// Plain noise has no file name.
GraphicsData NoiseRequest(const std::string& file, int width, int height) {
  GraphicsData g = WithFile(file);
  g.m_Param5 = width;
  g.m_Param6 = height;
  return g;
}

GraphicsData ScrollXRequest(const std::string& file, float speed) {
  GraphicsData g = WithFile(file);
  g.m_Param14 = speed;
  return g;
}

GraphicsData ScrollYRequest(const std::string& file, float speed) {
  GraphicsData g = WithFile(file);
  g.m_Param15 = speed;
  return g;
}

GraphicsData SandRequest(int a, int b, int c) {
  GraphicsData g;
  g.m_Param17 = a;
  g.m_Param18 = b;
  g.m_Param19 = c;
  return g;
}

GraphicsData RainRequest(int a, int b, int c) {
  GraphicsData g;
  g.m_Param20 = a;
  g.m_Param21 = b;
  g.m_Param22 = c;
  return g;
}

GraphicsData RainExRequest(int a, int b, int c, int d, int e) {
  GraphicsData g;
  g.m_Param23 = a;
  g.m_Param24 = b;
  g.m_Param25 = c;
  g.m_Param26 = d;
  g.m_Param27 = e;
  return g;
}

GraphicsData AuraRequest(const std::string& file, int value) {
  GraphicsData g = WithFile(file);
  g.m_Param10 = value;
  return g;
}

GraphicsData ZangekiRequest(int a, int b, int c) {
  GraphicsData g;
  g.m_Param11 = a;
  g.m_Param12 = b;
  g.m_Param13 = c;
  return g;
}

GraphicsData ParticleRequest(int kind, const ParticleInitializeInfo& info) {
  GraphicsData g;
  g.m_Param16 = kind;
  g.m_ParticleInfo = info;
  return g;
}

// Layer n is task 2n, its outgoing copy 2n + 1: both must be ids the
// container can hold, and 2n must not be its "no id" (0x80000000).
bool IsValidLayer(int n) { return n > -(1 << 30) && n < (1 << 30); }
// Layer 3 is task 6 and its outgoing copy task 7; layer -1 is task -2 with copy -1. Live layers
// therefore always have even ids, which the walks over the container rely on.
int TaskId(int n) { return 2 * n; }

// The inputs of a record, for a load of its type.
GraphicsData InputsOf(const GraphicsData& r) {
  // Use flag, type, number, pose, motion and wave are deliberately not copied: _Load starts its
  // new record from this result, and RestoreSaveData then sets that state again through the
  // setters. A new creator parameter has to be added here and in IsSameRequest.
  GraphicsData g;
  g.m_FileName = r.m_FileName;
  g.m_Param1 = r.m_Param1;
  g.m_Param2 = r.m_Param2;
  g.m_Param3 = r.m_Param3;
  g.m_Param4 = r.m_Param4;
  g.m_Param5 = r.m_Param5;
  g.m_Param6 = r.m_Param6;
  g.m_Param7 = r.m_Param7;
  g.m_Param8 = r.m_Param8;
  g.m_Param9 = r.m_Param9;
  g.m_Param10 = r.m_Param10;
  g.m_Param11 = r.m_Param11;
  g.m_Param12 = r.m_Param12;
  g.m_Param13 = r.m_Param13;
  g.m_Param14 = r.m_Param14;
  g.m_Param15 = r.m_Param15;
  g.m_Param16 = r.m_Param16;
  g.m_Param17 = r.m_Param17;
  g.m_Param18 = r.m_Param18;
  g.m_Param19 = r.m_Param19;
  g.m_Param20 = r.m_Param20;
  g.m_Param21 = r.m_Param21;
  g.m_Param22 = r.m_Param22;
  g.m_Param23 = r.m_Param23;
  g.m_Param24 = r.m_Param24;
  g.m_Param25 = r.m_Param25;
  g.m_Param26 = r.m_Param26;
  g.m_Param27 = r.m_Param27;
  g.m_ParticleInfo = r.m_ParticleInfo;
  return g;
}

}  // namespace

// Makes no range check of its own; _Create, _NextToBuild and RestoreSaveData test the type before
// they ask.
const CG_CREATOR_ENTRY& CTalkCgImageManager::GetCreator(int type) { return GetCgCreatorEntry(type); }

// Compares only what a creator is given. The layer number, pose and motion play no part, and the
// type is compared separately by the callers. Speeds must be exactly equal: a preload at speed 2
// does not serve a load at speed 3.
bool CTalkCgImageManager::IsSameRequest(const GraphicsData& a, const GraphicsData& b) {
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

// ---- Life ------------------------------------------------------------------------------------

CTalkCgImageManager::CTalkCgImageManager(CConfigData* config, CTexturePool* texturePool)
    : m_pConfig(config), m_pTexturePool(texturePool) {
  // ThreadProc attaches the loader thread using this id, so it has to be set before the loader is
  // started below.
  m_CreatorThreadId = GetCurrentThreadId();
  m_Tasks.SetTransFactory(&m_TransFactory);
  Base::Graphics::CDirect3D8* d3d =
      Base::Graphics::CDirect3D8Manager::GetInstance()->GetDirect3D8(Base::CAppManager::GetHWnd());
  Base::Graphics::CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  // The loader runs only when the device reports more texture memory than the limit. Without it
  // preloads merely wait in the list with a null object, and the load that matches one builds the
  // layer itself.
  if (caps != nullptr && caps->GetTextureMemory() > kLoaderTextureMemory) m_bLoader = m_Loader.Start(0);
  if (m_pConfig != nullptr) m_pConfig->AddNotifyUpdateConfig(this);
}

CTalkCgImageManager::~CTalkCgImageManager() {
  // Taken off the config's list first, so that no notice reaches a manager that is being torn
  // down.
  if (m_pConfig != nullptr) m_pConfig->RemoveNotifyUpdateConfig(this);
  {
    // ThreadProc tests IsRunning and resets the event under this same lock. Requesting the stop
    // and setting the event inside it means the reset cannot come in between and swallow the wake.
    CCriticalLock lock(&m_Lock);
    m_Loader.RequestStop();
    m_WakeEvent.Set();
  }
  Clear();
  _ReleaseKeptShake();
  // Called with m_Lock released, because the loader may still need the lock to leave its current
  // pass. Its build loop tests IsRunning, so once the stop is requested it does not start on
  // another entry.
  m_Loader.Stop();
  // Layers of the container go before the members they may reach.
  m_Tasks.Clear();
}

// Cuts the loader's wait short, so that it sees the stop now and not after kLoaderWaitMs.
void CTalkCgImageManager::CLoaderThread::OnRequestStop() {
  m_pOwner->m_WakeEvent.Set();
}

// Effects count as on when there is no config or when its list is too short to hold the entry.
// Transitions, motion blur and the kept shake picture ask here.
bool CTalkCgImageManager::_IsEffectOn() const {
  if (m_pConfig == nullptr || m_pConfig->m_Config.size() <= static_cast<std::size_t>(kConfigEffects)) return true;
  return m_pConfig->m_Config[kConfigEffects] != 0;
}

// ---- Creation ---------------------------------------------------------------------------------

ITalkCgImageTaskBase* CTalkCgImageManager::_Create(int type, const GraphicsData& inputs) {
  // Runs under m_Lock, on the caller's thread from _Load and on the loader thread from ThreadProc,
  // so creators must work on both. The caller owns the result. A type out of range gives null
  // without a trace, one without a creator is traced.
  if (type < 0 || type >= kTypeCount) return nullptr;
  const CG_CREATOR_ENTRY& entry = GetCreator(type);
  if (entry.create == nullptr) {
    DebugTrace("CGレイヤー種別%dは作成できません", type);
    return nullptr;
  }
  return entry.create(this, inputs);
}

// The pointer leads into the record vector and goes stale once a record is added or erased, so it
// must be used at once and not kept across a load or delete.
GraphicsData* CTalkCgImageManager::_Record(int n) {
  for (GraphicsData& g : m_Data.m_GraphicsData)
    if (g.m_Use && g.m_Id == n) return &g;
  return nullptr;
}

// Unlike _Record this ignores m_Use, so unused records with the number go as well.
void CTalkCgImageManager::_EraseRecord(int n) {
  std::erase_if(m_Data.m_GraphicsData, [n](const GraphicsData& g) { return g.m_Id == n; });
}

// The common path of the loads: clear the number, take a matching preload or create the layer,
// write its record, then hand the layer to the container. The mode decides whether the caller's
// now flag counts or is overruled. False means the number is left without a layer, because the old
// one is removed before the new one is made.
bool CTalkCgImageManager::_Load(int type, int n, bool now, const GraphicsData& inputs, AddMode mode) {
  CCriticalLock lock(&m_Lock);
  if (!IsValidLayer(n)) {
    DebugTrace("CGレイヤー番号%dは使えません", n);
    return false;
  }
  const bool addNow = mode == AddMode::kAlwaysNow || (mode == AddMode::kAsAsked && now);
  if (mode == AddMode::kAlwaysDeferred || (mode == AddMode::kAsAsked && !now)) {
    // A deferred change must not be mixed into a transition that is still running, so that one is
    // ended first.
    if (m_Tasks.IsInTransition()) EndTransition();
  }
  // Moves the old layer off the even id even if it is still being shown, so the new one can take
  // that id.
  DeleteLayer(n, addNow);

  ITalkCgImageTaskBase* layer = nullptr;
  // The entry leaves the list and its object now belongs to this load, so one preload serves one
  // load. An entry the loader has not reached yet has a null object; it is dropped too and the
  // layer is created below.
  for (auto it = m_PreLoad.begin(); it != m_PreLoad.end(); ++it) {
    if (it->type != type || !IsSameRequest(it->request, inputs)) continue;
    layer = it->object;
    m_PreLoad.erase(it);
    break;
  }
  if (layer == nullptr) layer = _Create(type, inputs);
  if (layer == nullptr) {
    // Here, not in the creators: a preload that failed on the loader thread
    // says nothing, and this load tries again and says where it was asked for.
    if (GetCreator(type).traceFailure)
      DebugTrace("画像ロード失敗:%s%s", inputs.m_FileName.c_str(), CScriptPlace::Suffix().c_str());
    return false;
  }

  // Starts from the inputs alone, so nothing of the previous layer's motion, wave or fade settings
  // carries over.
  GraphicsData record = inputs;
  record.m_Use = true;
  record.m_Type = type;
  record.m_Id = n;
  // The record starts as the layer stands, and a layer at rest ends where it
  // is: the setters keep it so, and a restored layer saves the same bytes.
  record.m_Alpha = layer->GetAlpha();
  record.m_MotionEnd = {record.m_Position,         record.m_Alpha,       record.m_Blur,
                        record.m_Scale.x,          record.m_Scale.y,     record.m_ScaleCenter,
                        record.m_Rotate.angle,     record.m_Rotate.center};
  _EraseRecord(n);
  m_Data.m_GraphicsData.push_back(record);

  // The container owns the layer only if it accepts it; on refusal the layer is deleted here and
  // the record just added is taken back.
  const bool added = addNow ? m_Tasks.AddTaskNow(layer, TaskId(n), true) : m_Tasks.AddTask(layer, TaskId(n), true);
  if (!added) {
    // The container refused it: no layer, so no record either.
    delete layer;
    _EraseRecord(n);
  }
  return added;
}

bool CTalkCgImageManager::LoadImage(int n, bool now, const std::string& file) {
  return _Load(kTypeImage, n, now, WithFile(file));
}

bool CTalkCgImageManager::LoadAnime(int n, bool now, const std::string& file, int cells, int speed, bool crossFade) {
  return _Load(kTypeAnime, n, now, AnimeRequest(file, cells, speed, crossFade));
}

bool CTalkCgImageManager::LoadAnime2(int n, bool now, const std::string& file, int speed, bool loop) {
  return _Load(kTypeAnime2, n, now, Anime2Request(file, speed, loop));
}

bool CTalkCgImageManager::LoadColor(int n, bool now, DWORD color, int width, int height) {
  // Colour layers have no preload, so the request is filled in place and not by a shared builder.
  GraphicsData g;
  g.m_Param4 = color;
  g.m_Param5 = width;
  g.m_Param6 = height;
  return _Load(kTypeColor, n, now, g);
}

bool CTalkCgImageManager::LoadNoise(int n, bool now, int width, int height) {
  return _Load(kTypeNoise, n, now, NoiseRequest({}, width, height));
}

bool CTalkCgImageManager::LoadNoiseEx(int n, bool now, const std::string& file, int width, int height) {
  return _Load(kTypeNoiseEx, n, now, NoiseRequest(file, width, height));
}

bool CTalkCgImageManager::LoadScrollX(int n, bool now, const std::string& file, float speed) {
  return _Load(kTypeScrollX, n, now, ScrollXRequest(file, speed));
}

bool CTalkCgImageManager::LoadScrollY(int n, bool now, const std::string& file, float speed) {
  return _Load(kTypeScrollY, n, now, ScrollYRequest(file, speed));
}

bool CTalkCgImageManager::LoadSand(int n, bool now, int a, int b, int c) {
  return _Load(kTypeSand, n, now, SandRequest(a, b, c));
}

bool CTalkCgImageManager::LoadRain(int n, bool now, int a, int b, int c) {
  return _Load(kTypeRain, n, now, RainRequest(a, b, c));
}

bool CTalkCgImageManager::LoadRainEx(int n, bool now, int a, int b, int c, int d, int e) {
  return _Load(kTypeRainEx, n, now, RainExRequest(a, b, c, d, e));
}

bool CTalkCgImageManager::LoadAura(int n, bool now, const std::string& file, int value) {
  return _Load(kTypeAura, n, now, AuraRequest(file, value));
}

bool CTalkCgImageManager::LoadZangeki(int a, int b, int c) {
  // Uses one fixed layer number and always waits for the transition. _LoadFromRecord refuses this
  // type, so a restore does not bring it back.
  return _Load(kTypeZangeki, kZangekiLayer, false, ZangekiRequest(a, b, c), AddMode::kAlwaysDeferred);
}

bool CTalkCgImageManager::LoadMovie(int n, bool now, const std::string& file) {
  return _Load(kTypeMovie, n, now, WithFile(file));
}

bool CTalkCgImageManager::LoadText(int n, bool now, const std::string& text, DWORD textColor, DWORD shadowColor,
                                   int typeCode, int faceKind, int fontWidth, int fontHeight) {
  // The text itself travels in the file name field. That way InputsOf carries it through a save,
  // and a failed load that is traced prints it.
  GraphicsData g = WithFile(text);
  g.m_Param4 = textColor;
  g.m_Param7 = shadowColor;
  g.m_Param8 = typeCode;
  g.m_Param9 = faceKind;
  g.m_Param5 = fontWidth;
  g.m_Param6 = fontHeight;
  return _Load(kTypeText, n, now, g);
}

bool CTalkCgImageManager::LoadParticle1(int n, bool now, int kind, const ParticleInitializeInfo& info) {
  return _Load(kTypeParticle1, n, now, ParticleRequest(kind, info));
}

bool CTalkCgImageManager::LoadEye(int n, const std::string& file) {
  // kAlwaysNow makes the layer replace the old one at once and does not end a transition in
  // progress, as a deferred load would. The glasses and boob anime loads do the same.
  return _Load(kTypeEye, n, true, WithFile(file), AddMode::kAlwaysNow);
}

bool CTalkCgImageManager::LoadGlasses2(int n, const std::string& file) {
  return _Load(kTypeGlasses2, n, true, WithFile(file), AddMode::kAlwaysNow);
}

bool CTalkCgImageManager::LoadBoobAnime(int n, const std::string& file) {
  return _Load(kTypeBoobAnime, n, true, WithFile(file), AddMode::kAlwaysNow);
}

bool CTalkCgImageManager::_LoadFromRecord(const GraphicsData& r) {
  // Restored layers are added at once, without a transition. The three types that load with
  // kAlwaysNow keep that mode here.
  const GraphicsData inputs = InputsOf(r);
  switch (r.m_Type) {
    case kTypeEye:
    case kTypeGlasses2:
    case kTypeBoobAnime:
      return _Load(r.m_Type, r.m_Id, true, inputs, AddMode::kAlwaysNow);
    case kTypeZangeki:
      return false;
    default:
      return _Load(r.m_Type, r.m_Id, true, inputs);
  }
}

// ---- Preloads and the loader -------------------------------------------------------------------

bool CTalkCgImageManager::_PreLoad(int type, const GraphicsData& request) {
  // True means the request is queued, not that the picture loaded; a failure shows only at the
  // later load. Asking twice for the same thing keeps one entry, so of two loads that follow, the
  // first takes it and the second builds its own.
  CCriticalLock lock(&m_Lock);
  for (const CG_PRELOAD_ENTRY& e : m_PreLoad)
    if (e.type == type && IsSameRequest(e.request, request)) return true;
  CG_PRELOAD_ENTRY entry;
  entry.type = type;
  entry.request = request;
  m_PreLoad.push_back(std::move(entry));
  // Set while the lock is held. The loader resets the event only under the lock and after finding
  // nothing to build, so a new entry cannot slip in between and be slept over.
  m_WakeEvent.Set();
  return true;
}

bool CTalkCgImageManager::PreLoadImage(const std::string& file) { return _PreLoad(kTypeImage, WithFile(file)); }

bool CTalkCgImageManager::PreLoadAnime(const std::string& file, int cells, int speed, bool crossFade) {
  return _PreLoad(kTypeAnime, AnimeRequest(file, cells, speed, crossFade));
}

bool CTalkCgImageManager::PreLoadAnime2(const std::string& file, int speed, bool loop) {
  return _PreLoad(kTypeAnime2, Anime2Request(file, speed, loop));
}

bool CTalkCgImageManager::PreLoadNoise(int width, int height) {
  return _PreLoad(kTypeNoise, NoiseRequest({}, width, height));
}

bool CTalkCgImageManager::PreLoadNoiseEx(const std::string& file, int width, int height) {
  return _PreLoad(kTypeNoiseEx, NoiseRequest(file, width, height));
}

bool CTalkCgImageManager::PreLoadScrollX(const std::string& file, float speed) {
  return _PreLoad(kTypeScrollX, ScrollXRequest(file, speed));
}

bool CTalkCgImageManager::PreLoadScrollY(const std::string& file, float speed) {
  return _PreLoad(kTypeScrollY, ScrollYRequest(file, speed));
}

bool CTalkCgImageManager::PreLoadSand(int a, int b, int c) { return _PreLoad(kTypeSand, SandRequest(a, b, c)); }

bool CTalkCgImageManager::PreLoadRain(int a, int b, int c) { return _PreLoad(kTypeRain, RainRequest(a, b, c)); }

bool CTalkCgImageManager::PreLoadRainEx(int a, int b, int c, int d, int e) {
  return _PreLoad(kTypeRainEx, RainExRequest(a, b, c, d, e));
}

bool CTalkCgImageManager::PreLoadAura(const std::string& file, int value) {
  return _PreLoad(kTypeAura, AuraRequest(file, value));
}

bool CTalkCgImageManager::PreLoadZangeki(int a, int b, int c) {
  return _PreLoad(kTypeZangeki, ZangekiRequest(a, b, c));
}

bool CTalkCgImageManager::PreLoadParticle1(int kind, const ParticleInitializeInfo& info) {
  return _PreLoad(kTypeParticle1, ParticleRequest(kind, info));
}

bool CTalkCgImageManager::PreLoadEye(const std::string& file) { return _PreLoad(kTypeEye, WithFile(file)); }

// The list owns the objects in it until a load takes them. Builds run under the same lock, so no
// entry can be half built here, and deleting a null object does nothing.
void CTalkCgImageManager::ClearPreLoad() {
  CCriticalLock lock(&m_Lock);
  for (CG_PRELOAD_ENTRY& e : m_PreLoad) delete e.object;
  m_PreLoad.clear();
}

// The copy shares its object pointers with the manager. Once the lock is released a load may take
// them or ClearPreLoad delete them.
std::list<CTalkCgImageManager::CG_PRELOAD_ENTRY> CTalkCgImageManager::GetPreLoadList() {
  CCriticalLock lock(&m_Lock);
  return m_PreLoad;
}

// Call with m_Lock held; the iterator is good only until its entry is taken out of the list.
std::list<CTalkCgImageManager::CG_PRELOAD_ENTRY>::iterator CTalkCgImageManager::_NextToBuild() {
  // A type without a creator waits for its load, which then reports it.
  return std::find_if(m_PreLoad.begin(), m_PreLoad.end(), [](const CG_PRELOAD_ENTRY& e) {
    // The type range is tested before GetCreator is asked. The first entry that fits wins, so
    // preloads are built in the order they were requested.
    return e.object == nullptr && e.type >= 0 && e.type < kTypeCount && GetCreator(e.type).create != nullptr;
  });
}

void CTalkCgImageManager::ThreadProc() {
  // Done before the loop, so that the first creator already runs on an attached thread.
  Base::CAppManager::AttachThread(m_CreatorThreadId);
  // A picture that fails here is named by the load that asks for it later,
  // with the script and command that ask.
  const GameBase::CTexturePool::CQuiet quiet;
  while (m_Loader.IsRunning()) {
    {
      // Held during the build as well: a load that arrives meanwhile waits and then finds the
      // finished object, not a half made one. Building one picture per pass gives other threads a
      // chance at the lock between pictures.
      CCriticalLock lock(&m_Lock);
      // One build per pass; a failed build drops its entry and the walk
      // goes on to the next.
      const bool hold = m_bHoldLoader;
      // The search starts over after a failed entry, because erasing it made the iterator invalid.
      for (auto it = _NextToBuild(); !hold && it != m_PreLoad.end() && m_Loader.IsRunning(); it = _NextToBuild()) {
        it->object = _Create(it->type, it->request);
        if (it->object != nullptr) break;
        m_PreLoad.erase(it);
      }
      // The event stays set while work remains, so the wait below returns at once. With three
      // entries queued, the first two passes leave it set; the third builds the last one, resets
      // it and sleeps. While the loader is held it is reset too, or the loop would spin.
      if (m_Loader.IsRunning() && (hold || _NextToBuild() == m_PreLoad.end())) m_WakeEvent.Reset();
    }
    {
      // Counts the pass under a mutex of its own, so WaitPreLoadForTest can sleep on it without
      // keeping m_Lock from the loader.
      std::lock_guard<std::mutex> pass(m_PassMutex);
      ++m_PassCount;
    }
    m_PassDone.notify_all();
    m_WakeEvent.Wait(kLoaderWaitMs);
  }
}

bool CTalkCgImageManager::WaitPreLoadForTest(DWORD milliseconds) {
  if (!m_bLoader) return false;
  // One fixed deadline for the whole call, so many short passes cannot stretch the wait beyond it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    unsigned seen;
    {
      // The count is read before the list is looked at. A pass that ends between the look and the
      // wait then already differs from seen, and the wait returns at once where it would otherwise
      // miss that pass.
      std::lock_guard<std::mutex> pass(m_PassMutex);
      seen = m_PassCount;
    }
    {
      CCriticalLock lock(&m_Lock);
      if (_NextToBuild() == m_PreLoad.end()) return true;
    }
    std::unique_lock<std::mutex> pass(m_PassMutex);
    if (!m_PassDone.wait_until(pass, deadline, [&] { return m_PassCount != seen; })) return false;
  }
}

void CTalkCgImageManager::Restore() {
  CCriticalLock lock(&m_Lock);
  // Kept pictures are dropped and not restored; Draw makes them again when a shake needs them.
  // Finished preloads are outside the container, so they get their own Restore call below.
  _ReleaseKeptShake();
  m_Tasks.Restore();
  for (CG_PRELOAD_ENTRY& e : m_PreLoad)
    if (e.object != nullptr) e.object->Restore();
}

void CTalkCgImageManager::Suspend() {
  CCriticalLock lock(&m_Lock);
  m_Tasks.Suspend();
}

void CTalkCgImageManager::Resume() {
  CCriticalLock lock(&m_Lock);
  m_Tasks.Resume();
}

// ---- Layers -----------------------------------------------------------------------------------

void CTalkCgImageManager::DeleteLayer(int n, bool now) {
  CCriticalLock lock(&m_Lock);
  if (IsValidLayer(n)) {
    if (now) {
      m_Tasks.RemoveTaskByIdNow(TaskId(n));
    } else {
      // As in _Load, a deferred removal first ends the running transition; an immediate one leaves
      // it alone.
      if (m_Tasks.IsInTransition()) EndTransition();
      m_Tasks.RemoveTaskById(TaskId(n));
    }
    // Whatever still stands under the even id becomes the outgoing copy: layer 5 goes from task 10
    // to 11. The number is then free for a new layer and GetLayer no longer finds the old one.
    m_Tasks.ChangeTaskIdByIdNow(TaskId(n), TaskId(n) + 1);
  }
  // The record goes at once even when the removal is deferred, so a save made meanwhile no longer
  // contains the layer. It is erased for a number out of range too.
  _EraseRecord(n);
}

void CTalkCgImageManager::DeleteAllLayer(bool now) {
  CCriticalLock lock(&m_Lock);
  if (!now && m_Tasks.IsInTransition()) EndTransition();
  // The ids are collected first, since removing and renaming tasks changes what the container's
  // indexes refer to.
  std::vector<int> ids;
  for (int i = 0; i < m_Tasks.GetTaskCount(); ++i) ids.push_back(m_Tasks.GetTaskIdAt(i));
  for (int id : ids) {
    // Odd ids are outgoing copies already. The test holds for negative ids as well: -1 % 2 is -1,
    // which is not 0.
    if (id % 2 != 0) continue;
    if (now)
      m_Tasks.RemoveTaskByIdNow(id);
    else
      m_Tasks.RemoveTaskById(id);
    m_Tasks.ChangeTaskIdByIdNow(id, id + 1);
  }
  m_Data.m_GraphicsData.clear();
}

// Besides the layers and preloads this resets the shake and motion blur fields of the record,
// through EndShake and FinishMotionBlur. A caller that still needs the record must copy it before,
// as RestoreSaveData does.
void CTalkCgImageManager::Clear() {
  CCriticalLock lock(&m_Lock);
  EndTransition();
  FinishMotionBlur(0);
  EndShake(false);
  DeleteAllLayer(true);
  ClearPreLoad();
}

// Finds the live layer only, not an outgoing copy. The container keeps ownership, so the pointer
// must not be held across a load or delete of the same number. Null for a number out of range.
ITalkCgImageTaskBase* CTalkCgImageManager::GetLayer(int n) {
  CCriticalLock lock(&m_Lock);
  if (!IsValidLayer(n)) return nullptr;
  // Only the manager adds tasks, and only layers.
  return static_cast<ITalkCgImageTaskBase*>(m_Tasks.GetTask(TaskId(n)));
}

void CTalkCgImageManager::DrawLayersForCapture() {
  CCriticalLock lock(&m_Lock);
  std::vector<int> ids;
  for (int i = 0; i < m_Tasks.GetTaskCount(); ++i) ids.push_back(m_Tasks.GetTaskIdAt(i));
  // Sorting by id puts the layers in number order, lowest first, whatever order the container
  // holds them in. Outgoing copies are skipped, so a capture during a transition shows the new
  // scene.
  std::sort(ids.begin(), ids.end());
  for (int id : ids) {
    if (id % 2 != 0) continue;
    auto* layer = static_cast<ITalkCgImageTaskBase*>(m_Tasks.GetTask(id));
    if (layer != nullptr) layer->DrawSmall();
  }
}

void CTalkCgImageManager::GetSaveData(TalkCgImageManagerData* out) {
  CCriticalLock lock(&m_Lock);
  // Collected here and finished after the loop, because FinishMotion rewrites fields of the
  // records being walked.
  std::vector<int> ended;
  for (GraphicsData& g : m_Data.m_GraphicsData) {
    if (!g.m_Use) continue;
    if (IsPlayMotion(g.m_Id))
      g.m_MotionFrame = GetMotionFrame(g.m_Id);
    else if (g.m_IsMotion && GetLayer(g.m_Id) != nullptr)
      ended.push_back(g.m_Id);
  }
  // A motion that ended by itself still reads as playing in the record: the
  // record takes its end pose, so a load neither replays it nor puts the layer
  // back where the motion began.
  for (int n : ended) FinishMotion(n);
  // With a null out the call only brings the record up to date.
  if (out != nullptr) *out = m_Data;
}

void CTalkCgImageManager::RestoreSaveData(const TalkCgImageManagerData& data) {
  CCriticalLock lock(&m_Lock);
  const TalkCgImageManagerData saved = data;  // data may be our own record
  Clear();
  for (const GraphicsData& r : saved.m_GraphicsData) {
    if (!r.m_Use) continue;
    if (r.m_Type < 0 || r.m_Type >= kTypeCount) {
      DebugTrace("CGレイヤー%dの種別%dは不正です", r.m_Id, r.m_Type);
      continue;
    }
    const int n = r.m_Id;
    // When the type is not restorable or the load fails, there is neither layer nor record for the
    // number, and the setters below do nothing for it.
    if (GetCreator(r.m_Type).restore) _LoadFromRecord(r);
    SetFadeInMotion(n, r.m_FadeInMotion.kind, r.m_FadeInMotion.frames);
    SetFadeOutMotion(n, r.m_FadeOutMotion.kind, r.m_FadeOutMotion.frames);
    // A layer saved while still fading in comes back fully shown; the fade is not replayed.
    if (r.m_Show) FinishFadeIn(n);
    // Where the layer stood: a finished motion moves it away from the
    // position last set.
    SetPosition(n, r.m_Position.x, r.m_Position.y);
    SetRotate(n, r.m_Rotate.angle, r.m_Rotate.center.x, r.m_Rotate.center.y);
    SetMatrix(n, r.m_Matrix);
    SetScale(n, r.m_Scale.x, r.m_Scale.y, r.m_ScaleCenter.x, r.m_ScaleCenter.y);
    // The setter keeps alpha within 0 to 255; a layer already at the saved
    // value (a scroll's 256 after loading) keeps it.
    if (ITalkCgImageTaskBase* l = GetLayer(n); l != nullptr && l->GetAlpha() != r.m_Alpha) SetAlpha(n, r.m_Alpha);
    SetBlur(n, r.m_Blur);
    SetDrawMode(n, r.m_DrawMode);
    // Comes before the motion is loaded, because LoadMotion3D takes the layer's current z as the
    // rest z of the record.
    _SetRestZ(n, r.m_PositionZ, r.m_MotionEndZ);
    // The motion has to follow the pose setters, since each of them calls FinishMotion and would
    // stop it. PlayMotion sets the frame to 0, so the saved frame is set after it. The wave
    // setters leave motions alone and may come last.
    if (r.m_IsMotion) {
      if (r.m_MotionWithZ != 0)
        LoadMotion3D(n, r.m_MotionFileName);
      else
        LoadMotion(n, r.m_MotionFileName);
      PlayMotion(n, r.m_IsMotionLoop);
      SetMotionFrame(n, r.m_MotionFrame);
    }
    if (r.m_IsWave) {
      SetWave(n, true);
      SetWaveSpeed(n, r.m_WaveSpeed);
      SetWaveFrequency(n, r.m_WaveFrequency);
      SetWaveAmplitude(n, r.m_WaveAmplitude);
    }
  }
  // Kinds 4, 5 and 8 have a swing that shrinks with the step counter. The counter is not used
  // here, so they are not started again; the steady kinds simply begin anew.
  if (saved.m_IsShake && saved.m_ShakeKind != 4 && saved.m_ShakeKind != 5 && saved.m_ShakeKind != 8)
    BeginShake(saved.m_ShakeKind, saved.m_ShakeAmplitude);
  if (saved.m_IsMotionBlur) StartMotionBlur(saved.m_MotionBlur);
}

// ---- Layer settings ---------------------------------------------------------------------------

void CTalkCgImageManager::SetPosition(int n, int x, int y) {
  CCriticalLock lock(&m_Lock);
  // The motion is settled first, or it would go on moving the layer away from the new place. The
  // other pose setters follow the same order.
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetPosition(x, y);
  if (GraphicsData* g = _Record(n)) {
    g->m_Position = {x, y};
    // The end pose is moved along as well. FinishMotion copies it into the record after a motion
    // that does not loop, and an old value there would put the record back where the layer no
    // longer is.
    g->m_MotionEnd.position = {x, y};
    g->m_BasePosition = {x, y};
  }
}

void CTalkCgImageManager::SetScale(int n, float sx, float sy, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetScale(sx, sy, cx, cy);
  if (GraphicsData* g = _Record(n)) {
    g->m_Scale = {sx, sy};
    g->m_ScaleCenter = {cx, cy};
    g->m_MotionEnd.scaleX = sx;
    g->m_MotionEnd.scaleY = sy;
    g->m_MotionEnd.scaleCenter = {cx, cy};
  }
}

void CTalkCgImageManager::SetRotate(int n, int angle, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetRotate(angle, cx, cy);
  if (GraphicsData* g = _Record(n)) {
    g->m_Rotate.angle = angle;
    g->m_Rotate.center = {cx, cy};
    g->m_MotionEnd.angle = angle;
    g->m_MotionEnd.rotateCenter = {cx, cy};
  }
}

void CTalkCgImageManager::SetMatrix(int n, const D3DMATRIX& matrix) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetMatrix(matrix);
  // No end pose is written, because a motion's pose has no matrix.
  if (GraphicsData* g = _Record(n)) g->m_Matrix = matrix;
}

void CTalkCgImageManager::SetAlpha(int n, int alpha) {
  CCriticalLock lock(&m_Lock);
  // Clamped before both writes, so layer and record agree: 300 becomes 255 and -5 becomes 0 in
  // each.
  alpha = std::clamp(alpha, 0, 255);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetAlpha(alpha);
  if (GraphicsData* g = _Record(n)) {
    g->m_Alpha = alpha;
    g->m_MotionEnd.alpha = alpha;
  }
}

void CTalkCgImageManager::SetBlur(int n, int blur) {
  CCriticalLock lock(&m_Lock);
  blur = std::clamp(blur, 0, 255);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetBlur(blur);
  if (GraphicsData* g = _Record(n)) {
    // The flag only mirrors whether the clamped value is above zero; FinishMotion derives it the
    // same way.
    g->m_IsBlur = blur != 0;
    g->m_Blur = blur;
    g->m_MotionEnd.blur = blur;
  }
}

void CTalkCgImageManager::SetDrawMode(int n, int mode) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetDrawMode(mode);
  if (GraphicsData* g = _Record(n)) g->m_DrawMode = mode;
}

POINT CTalkCgImageManager::GetPosition(int n) {
  CCriticalLock lock(&m_Lock);
  ITalkCgImageTaskBase* l = GetLayer(n);
  return l != nullptr ? l->GetPosition() : POINT{0, 0};
}

void CTalkCgImageManager::GetScale(int n, float* sx, float* sy, POINT* center) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) {
    l->GetScale(sx, sy, center);
    return;
  }
  // Without a layer the scale reads as 0, not 1, so a caller can tell it from a layer at natural
  // size.
  if (sx != nullptr) *sx = 0.0f;
  if (sy != nullptr) *sy = 0.0f;
  if (center != nullptr) *center = {0, 0};
}

void CTalkCgImageManager::GetRotate(int n, int* angle, POINT* center) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) {
    l->GetRotate(angle, center);
    return;
  }
  if (angle != nullptr) *angle = 0;
  if (center != nullptr) *center = {0, 0};
}

// Without a layer the answer is the identity, so it can be multiplied in without effect, unlike
// the zero scale of GetScale.
D3DMATRIX CTalkCgImageManager::GetMatrix(int n) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) return l->GetMatrix();
  D3DMATRIX m;
  Base::MatrixIdentity(&m);
  return m;
}

// Each getter asks the live layer and not the record, and gives the default when there is none.
// The SIZE default needs its own parentheses below, as the comma inside the braces would otherwise
// split the macro arguments.
#define VESK_CG_GETTER(Type, Name, Default)      \
  Type CTalkCgImageManager::Name(int n) {        \
    CCriticalLock lock(&m_Lock);                 \
    ITalkCgImageTaskBase* l = GetLayer(n);       \
    return l != nullptr ? l->Name() : (Default); \
  }
// Names made here: GetAlpha, GetBlur, GetDrawMode, GetSize, IsWave, GetWaveSpeed, GetWaveFrequency,
// GetWaveAmplitude, IsPlayMotion, GetMotionFrame.
VESK_CG_GETTER(int, GetAlpha, 0)
VESK_CG_GETTER(int, GetBlur, 0)
VESK_CG_GETTER(int, GetDrawMode, 0)
VESK_CG_GETTER(SIZE, GetSize, (SIZE{0, 0}))
VESK_CG_GETTER(bool, IsWave, false)
VESK_CG_GETTER(int, GetWaveSpeed, 0)
VESK_CG_GETTER(int, GetWaveFrequency, 0)
VESK_CG_GETTER(int, GetWaveAmplitude, 0)
VESK_CG_GETTER(bool, IsPlayMotion, false)
VESK_CG_GETTER(int, GetMotionFrame, 0)
#undef VESK_CG_GETTER

void CTalkCgImageManager::SetWave(int n, bool on) {
  // The wave setters do not call FinishMotion: a wave can be switched or tuned while a motion
  // plays.
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetWave(on);
  if (GraphicsData* g = _Record(n)) g->m_IsWave = on;
}

void CTalkCgImageManager::SetWaveSpeed(int n, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetWaveSpeed(value);
  if (GraphicsData* g = _Record(n)) g->m_WaveSpeed = value;
}

void CTalkCgImageManager::SetWaveFrequency(int n, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetWaveFrequency(value);
  if (GraphicsData* g = _Record(n)) g->m_WaveFrequency = value;
}

void CTalkCgImageManager::SetWaveAmplitude(int n, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetWaveAmplitude(value);
  if (GraphicsData* g = _Record(n)) g->m_WaveAmplitude = value;
}

void CTalkCgImageManager::SetFadeInMotion(int n, int kind, int frames) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetFadeInMotion(kind, frames);
  if (GraphicsData* g = _Record(n)) g->m_FadeInMotion = {kind, frames};
}

void CTalkCgImageManager::SetFadeOutMotion(int n, int kind, int frames) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetFadeOutMotion(kind, frames);
  if (GraphicsData* g = _Record(n)) g->m_FadeOutMotion = {kind, frames};
}

void CTalkCgImageManager::PlayFadeIn(int n) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->PlayFadeIn();
  // Set as soon as the fade starts. A save in the middle of it counts the layer as shown, just as
  // after FinishFadeIn.
  if (GraphicsData* g = _Record(n)) g->m_Show = true;
}

void CTalkCgImageManager::FinishFadeIn(int n) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->FinishFadeIn();
  if (GraphicsData* g = _Record(n)) g->m_Show = true;
}

void CTalkCgImageManager::PlayFadeOut(int n) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->PlayFadeOut();
  // Cleared at the start of the fade, so a layer saved while fading out is not brought back as
  // shown.
  if (GraphicsData* g = _Record(n)) g->m_Show = false;
}

void CTalkCgImageManager::FinishFadeOut(int n) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->FinishFadeOut();
  if (GraphicsData* g = _Record(n)) g->m_Show = false;
}

// ---- Motions ----------------------------------------------------------------------------------

void CTalkCgImageManager::ClearMotion(int n) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);  // the layer stands where the motion ends; so must the record
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->ClearMotion();
  if (GraphicsData* g = _Record(n)) {
    g->m_IsMotion = false;
    g->m_MotionFileName.clear();
    g->m_MotionFrame = 0;
  }
}

// The other motion loaders end here. A null z asks for a motion without depth. The pose the text
// ends in is handed to the caller and stored as the record's end pose, which FinishMotion later
// copies. Without a layer it returns early and the outputs keep their old values.
void CTalkCgImageManager::LoadMotion3D(int n, const std::string& text, POINT* position, int* z, int* alpha,
                                       int* blur, float* scaleX, float* scaleY, POINT* scaleCenter, int* angle,
                                       POINT* rotateCenter) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  ITalkCgImageTaskBase* l = GetLayer(n);
  if (l == nullptr) return;
  // Read before the motion is, so that the record keeps the depth the layer had at rest.
  const int restZ = l->GetPositionZ();
  const CG_MOTION_POSE pose = l->ReadMotion(text, z != nullptr);
  WriteMotionPose(pose, position, z, alpha, blur, scaleX, scaleY, scaleCenter, angle, rotateCenter);
  if (GraphicsData* g = _Record(n)) {
    g->m_MotionFileName = text;
    g->m_MotionWithZ = z != nullptr ? 1 : 0;
    g->m_PositionZ = restZ;
    g->m_MotionEnd.position = pose.position;
    g->m_MotionEnd.alpha = pose.alpha;
    g->m_MotionEnd.blur = pose.blur;
    g->m_MotionEnd.scaleX = pose.scaleX;
    g->m_MotionEnd.scaleY = pose.scaleY;
    g->m_MotionEnd.scaleCenter = pose.scaleCenter;
    g->m_MotionEnd.angle = pose.angle;
    g->m_MotionEnd.rotateCenter = pose.rotateCenter;
    // Without depth the stored end z stays as it was; m_MotionWithZ tells FinishMotion whether to
    // use it.
    if (z != nullptr) g->m_MotionEndZ = pose.z;
  }
}

void CTalkCgImageManager::LoadMotion3D(int n, const std::string& text) {
  // Only the address matters: it tells the full version to read depth. The value is dropped.
  int z = 0;
  LoadMotion3D(n, text, nullptr, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void CTalkCgImageManager::LoadMotion(int n, const std::string& text, POINT* position, int* alpha, int* blur,
                                     float* scaleX, float* scaleY, POINT* scaleCenter, int* angle,
                                     POINT* rotateCenter) {
  LoadMotion3D(n, text, position, nullptr, alpha, blur, scaleX, scaleY, scaleCenter, angle, rotateCenter);
}

void CTalkCgImageManager::LoadMotion(int n, const std::string& text) {
  LoadMotion(n, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Plays what LoadMotion or LoadMotion3D read before. Unlike ResumeMotion it does not settle a
// motion first, and it starts the recorded frame at 0.
void CTalkCgImageManager::PlayMotion(int n, bool loop) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->PlayMotion(loop);
  if (GraphicsData* g = _Record(n)) {
    g->m_IsMotion = true;
    g->m_IsMotionLoop = loop;
    g->m_MotionFrame = 0;
  }
}

void CTalkCgImageManager::ResumeMotion(int n, int frame, bool loop) {
  CCriticalLock lock(&m_Lock);
  FinishMotion(n);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) {
    // Play comes before the frame is set, as starting a motion resets the frame. The FinishMotion
    // above first settles the record of whatever was playing.
    l->PlayMotion(loop);
    l->SetMotionFrame(frame);
  }
  if (GraphicsData* g = _Record(n)) {
    g->m_IsMotion = true;
    g->m_IsMotionLoop = loop;
    g->m_MotionFrame = frame;
  }
}

// Ends a motion and gives the record the pose the layer is left in. The setters call this first.
// With no motion playing, the record's pose is not touched, so calling it again is harmless.
void CTalkCgImageManager::FinishMotion(int n) {
  CCriticalLock lock(&m_Lock);
  ITalkCgImageTaskBase* l = GetLayer(n);
  // The layer goes first, because the loop branch below reads its pose after it has stopped.
  if (l != nullptr) l->FinishMotion();
  GraphicsData* g = _Record(n);
  if (g == nullptr) return;
  // A motion that runs once ends in the pose its text gave, however early it is stopped: begun at
  // (100, 0) with its end at (200, 0), the record takes (200, 0). This works without the layer,
  // which the loop branch needs.
  if (g->m_IsMotion && !g->m_IsMotionLoop) {
    const auto& end = g->m_MotionEnd;
    g->m_Position = end.position;
    g->m_Scale = {end.scaleX, end.scaleY};
    g->m_ScaleCenter = end.scaleCenter;
    g->m_Alpha = end.alpha;
    g->m_Blur = end.blur;
    g->m_Rotate.angle = end.angle;
    g->m_Rotate.center = end.rotateCenter;
  } else if (g->m_IsMotion && l != nullptr) {
    // A loop stops where it is: the record takes the pose it stopped in.
    g->m_Position = l->GetPosition();
    l->GetScale(&g->m_Scale.x, &g->m_Scale.y, &g->m_ScaleCenter);
    g->m_Alpha = l->GetAlpha();
    g->m_Blur = l->GetBlur();
    l->GetRotate(&g->m_Rotate.angle, &g->m_Rotate.center);
  }
  // Shared by both kinds of motion. Depth comes from the layer if there is one; otherwise the
  // stored end depth is used, and only after a motion with depth that did not loop.
  if (g->m_IsMotion) {
    g->m_BasePosition = g->m_Position;
    g->m_IsBlur = g->m_Blur != 0;
    if (l != nullptr)
      g->m_PositionZ = l->GetPositionZ();
    else if (g->m_MotionWithZ != 0 && !g->m_IsMotionLoop)
      g->m_PositionZ = g->m_MotionEndZ;
  }
  g->m_IsMotion = false;
  g->m_IsMotionLoop = false;
}

// Does not call FinishMotion and takes no lock itself; RestoreSaveData calls it with the lock held
// and before the layer's motion is loaded.
void CTalkCgImageManager::_SetRestZ(int n, int z, int endZ) {
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetPositionZ(z);
  if (GraphicsData* g = _Record(n)) {
    g->m_PositionZ = z;
    g->m_MotionEndZ = endZ;
  }
}

void CTalkCgImageManager::SetMotionFrame(int n, int frame) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* l = GetLayer(n)) l->SetMotionFrame(frame);
  if (GraphicsData* g = _Record(n)) g->m_MotionFrame = frame;
}

// ---- Transitions and motion blur --------------------------------------------------------------

bool CTalkCgImageManager::BeginTransition(int kind, int frames) {
  CCriticalLock lock(&m_Lock);
  // With effects off the container still gets its begin call, only with kind and frames both 0.
  if (!_IsEffectOn()) kind = frames = 0;
  return m_Tasks.BeginTransition(kind, frames);
}

void CTalkCgImageManager::EndTransition() {
  CCriticalLock lock(&m_Lock);
  m_Tasks.EndTransition();
}

bool CTalkCgImageManager::IsInTransition() {
  CCriticalLock lock(&m_Lock);
  return m_Tasks.IsInTransition();
}

bool CTalkCgImageManager::BeginFadeTransition(int a, int b, int c, int d, int e) {
  CCriticalLock lock(&m_Lock);
  if (!_IsEffectOn()) a = b = 0;
  return m_Tasks.BeginFadeTransition(a, b, c, d, e);
}

bool CTalkCgImageManager::StartMotionBlur(int strength) {
  CCriticalLock lock(&m_Lock);
  // The wish is recorded before the effects setting is tested. With effects off nothing starts,
  // but the strength is kept, and OnUpdateConfig can start the blur once effects are turned on.
  m_Data.m_IsMotionBlur = true;
  m_Data.m_MotionBlur = strength;
  if (!_IsEffectOn()) return true;
  return m_Tasks.StartMotionBlur(strength);
}

void CTalkCgImageManager::FinishMotionBlur(int frames) {
  CCriticalLock lock(&m_Lock);
  m_Tasks.FinishMotionBlur(frames);
  // Cleared at once even if the blur takes some frames to end, so neither a save nor a config
  // change starts it again.
  m_Data.m_IsMotionBlur = false;
}

void CTalkCgImageManager::StopMotionBlur() {
  CCriticalLock lock(&m_Lock);
  m_Tasks.StopMotionBlur();
  m_Data.m_IsMotionBlur = false;
}

bool CTalkCgImageManager::IsMotionBlur() {
  CCriticalLock lock(&m_Lock);
  return m_Tasks.IsMotionBlur();
}

void CTalkCgImageManager::OnUpdateConfig(const CConfigData& /*config*/) {
  CCriticalLock lock(&m_Lock);
  // Compares what the record wants with what the container does. Turning effects off stops the
  // blur but leaves the record set, so turning them on again brings it back at the same strength.
  const bool effects = _IsEffectOn();
  if (m_Data.m_IsMotionBlur && effects && !m_Tasks.IsMotionBlur()) m_Tasks.StartMotionBlur(m_Data.m_MotionBlur);
  else if (m_Tasks.IsMotionBlur() && !effects) m_Tasks.StopMotionBlur();
}

// ---- Shake ------------------------------------------------------------------------------------

bool CTalkCgImageManager::BeginShake(int kind, int amplitude) {
  CCriticalLock lock(&m_Lock);
  // Stored before the kind is started. An amplitude of 0 means the default of the kind, see
  // _ShakeAmplitude.
  m_Data.m_ShakeAmplitude = amplitude;
  return BeginShake(kind);
}

bool CTalkCgImageManager::BeginShake(int kind) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_IsShake = true;
  m_Data.m_ShakeKind = kind;
  // Resets the kind and counter along with the rest, so it must run before the new kind is stored.
  _StopShakeNow();
  m_ShakeCounter = 0;
  m_bShake = true;
  m_bStopAtCycleEnd = false;
  m_ShakeKind = kind;
  return true;
}

void CTalkCgImageManager::EndShake(bool atCycleEnd) {
  CCriticalLock lock(&m_Lock);
  // The record forgets the shake at once, even if it is allowed to run on to the end of its cycle,
  // so a save made in between does not start it again.
  m_Data.m_IsShake = false;
  m_Data.m_ShakeKind = 0;
  m_Data.m_ShakeAmplitude = 0;
  if (atCycleEnd)
    m_bStopAtCycleEnd = true;
  else
    _StopShakeNow();
}

bool CTalkCgImageManager::IsShake() {
  CCriticalLock lock(&m_Lock);
  return m_bShake;
}

void CTalkCgImageManager::_StopShakeNow() {
  m_bShake = false;
  m_bStopAtCycleEnd = false;
  m_ShakeKind = 0;
  m_ShakeCounter = 0;
}

int CTalkCgImageManager::_ShakeAmplitude() const {
  // An amplitude set by the caller wins over the kind's own: kind 2 swings by 32 when it is 0, and
  // by 10 when 10 was asked for.
  if (m_Data.m_ShakeAmplitude != 0) return m_Data.m_ShakeAmplitude;
  switch (m_ShakeKind) {
    case 0:
    case 1:
      return 2;
    case 2:
    case 3:
      return 32;
    case 6:
      return 3;
    default:
      return 30;
  }
}

void CTalkCgImageManager::_ShakeStep() {
  const int a = _ShakeAmplitude();
  long long x = 0, y = 0;
  // The mask wraps the angle into one turn of 512 steps. Results are sines times 65536, which is
  // why the swings below are shifted right by 16.
  auto sine = [](long long angle) { return static_cast<long long>(Base::CSinTable::Get(static_cast<unsigned>(angle & 511))); };
  auto below = [this](long long n) {
    return static_cast<long long>(m_Random.NextBelow(static_cast<std::uint32_t>(std::clamp<long long>(n, 0, 0xFFFFFFFFll))));
  };
  if (!m_bShake) {
    // no offset
  } else if (m_bStopAtCycleEnd && m_ShakeCounter == 0) {
    // The counter is back at 0, so a cycle is complete. x and y are still 0 here, and the same
    // step brings the layers back to rest.
    _StopShakeNow();
  } else {
    switch (m_ShakeKind) {
      case 0:
      case 1: {
        // Swings between the two ends, one frame each: amplitude 2 gives 2, -2, 2, -2. The counter
        // returns to 0 after the second, which makes a cycle two frames long.
        const long long v = m_ShakeCounter == 0 ? a : -static_cast<long long>(a);
        m_ShakeCounter = m_ShakeCounter == 0 ? 1 : 0;
        (m_ShakeKind == 0 ? x : y) = v;
        break;
      }
      case 2:
      case 3: {
        // A sine wave that moves 32 of 512 steps a frame, so a cycle takes 16 frames. With
        // amplitude 32 the offset starts at 0, reaches 32 at counter 128 and -32 at counter 384.
        const long long v = (a * sine(m_ShakeCounter)) >> 16;
        m_ShakeCounter = (m_ShakeCounter + 32) & 511;
        (m_ShakeKind == 2 ? x : y) = v;
        break;
      }
      case 4:
      case 5: {
        const long long d = m_ShakeCounter;
        // The swing loses 3 a step, and quarter turns make it go out, back, to the other side and
        // back. With amplitude 30 the offsets run 29, 0, -24, 0, 18.
        const long long amp = std::max<long long>(0, a - std::max<long long>(1, 3 * d));
        const long long v = (amp * sine((d + 1) * 128)) >> 16;
        m_ShakeCounter = static_cast<int>(std::min<long long>(d + 1, 0x7FFFFFFF));
        (m_ShakeKind == 4 ? x : y) = v;
        if (amp == 0) EndShake(true);
        break;
      }
      case 8: {
        // A random offset whose range narrows by 4 a frame while staying centred. With amplitude
        // 30 it is -30 to 29 in the first frame and -28 to 27 in the second.
        const long long f = std::max<long long>(0, 2ll * a - m_ShakeCounter);
        const long long e = std::max<long long>(0, a - m_ShakeCounter / 2);
        x = below(f) - e;
        y = below(f) - e;
        m_ShakeCounter = static_cast<int>(std::min<long long>(m_ShakeCounter + 4ll, 0x7FFFFFFF));
        if (f == 0) EndShake(true);
        break;
      }
      case 6:
      case 7:
        // Random on both axes, from -a to a - 1: amplitude 3 gives -3 to 2. The counter stays at
        // 0, so each frame counts as a full cycle and a stop at cycle end takes effect on the next
        // step.
        x = below(2ll * a) - a;
        y = below(2ll * a) - a;
        m_ShakeCounter = 0;
        break;
      default:
        break;
    }
  }
  // Kept for _DrawKeptShake and given to each task, outgoing copies included, so both sides of a
  // transition shake together. Without a shake this writes zeros and so clears the last offset.
  m_ShakeOffset = {static_cast<LONG>(x), static_cast<LONG>(y)};
  for (int i = 0; i < m_Tasks.GetTaskCount(); ++i) {
    auto* layer = static_cast<ITalkCgImageTaskBase*>(m_Tasks.GetTask(m_Tasks.GetTaskIdAt(i)));
    if (layer != nullptr) layer->SetShakeOffset(m_ShakeOffset.x, m_ShakeOffset.y);
  }
}

void CTalkCgImageManager::Update() {
  // Comes first, so that the tasks are updated, and later drawn, with this frame's offset.
  _ShakeStep();
  m_Tasks.Update();
}

void CTalkCgImageManager::Draw() {
  // A kept picture stands for the whole walk over the tasks; only when it could not be used are
  // the layers drawn one by one.
  m_bDrewKeptShake = _DrawKeptShake();
  if (!m_bDrewKeptShake) m_Tasks.Draw();
}

void CTalkCgImageManager::_ReleaseKeptShake() {
  CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  for (KeptShakePicture& k : m_KeptShake)
    if (device != nullptr) device->ReleasePoolTexture(k.texture);
  // The key describes the scene the pictures were made from, so the two are cleared together.
  m_KeptShake.clear();
  m_KeptShakeKey.clear();
}

// Draws a shaking but otherwise still scene by moving one picture of it. True means the frame is
// complete. There are two ways out with false: no() also frees the pictures because the scene does
// not suit them, while a plain false keeps them and leaves just this frame to the layer walk.
bool CTalkCgImageManager::_DrawKeptShake() {
  using ShakeKeep = ITalkCgImageTaskBase::ShakeKeep;
  // Pictures are kept while the scene could use them; anything else lets
  // them go at once.
  auto no = [this] {
    _ReleaseKeptShake();
    return false;
  };
  if (!m_bShake || !m_bKeptShakeAllowed || !_IsEffectOn()) return no();
  CD3DDevice* device = Base::Graphics::CD3DDeviceReference::GetDevice();
  if (device == nullptr) return no();
  int width = 0, height = 0;
  device->GetBackBufferSize(&width, &height);
  // The picture is cut to the full back buffer, so a viewport that is moved or smaller rules it
  // out.
  const D3DVIEWPORT8 screen = device->GetViewport().Get();
  if (width <= 0 || height <= 0 || screen.X != 0 || screen.Y != 0 || screen.Width != static_cast<DWORD>(width) ||
      screen.Height != static_cast<DWORD>(height))
    return no();

  // The layers place themselves at c times design pixels; c times a whole
  // number is exact in float for c a multiple of 1/256. A layer drawn at one
  // offset is then the same pixels as at another, moved, whenever c times
  // the difference is whole: the offsets whose difference is a multiple of
  // the step share one picture (one phase).
  const float c = m_pConfig != nullptr && m_pConfig->m_ScreenWidth > 0
                      ? static_cast<float>(m_pConfig->m_ScreenWidth / static_cast<double>(GameBase::kDesignWidth))
                      : 1.0f;
  const float c256 = c * 256.0f;
  // Only scales that are multiples of 1/256, up to 16, qualify: 1.5 gives 384 and passes, 2/3
  // gives about 170.67 and does not. Written as !(c > 0) the test also turns away a NaN.
  if (!(c > 0.0f) || c256 != std::floor(c256) || c256 > 4096.0f) return no();
  // Finds the smallest design distance that is a whole number of pixels: 2 for c = 1.5, 4 for c =
  // 1.25. As c is a multiple of 1/256, the search ends at 256 at the latest.
  int step = 1;
  while (c * static_cast<float>(step) != std::floor(c * static_cast<float>(step))) ++step;
  // Every offset is within the amplitude, so two are within twice it: a
  // picture drawn at an offset that far beyond the one it is made for holds
  // every pixel another offset of its phase brings on screen.
  const long long amplitude = std::llabs(static_cast<long long>(_ShakeAmplitude()));
  // Twice the amplitude, rounded up to a multiple of step so that the margin m is whole pixels.
  // With amplitude 3 and step 4, 6 becomes 8, and at c = 1.25 the margin is 10 pixels on each
  // side.
  const long long reach = (2 * amplitude + step - 1) / step * step;
  const int m = static_cast<int>(c * static_cast<float>(reach));
  const long long keptWidth = width + 2ll * m, keptHeight = height + 2ll * m;
  if (reach > 4096 || keptWidth > kKeptShakeSide || keptHeight > kKeptShakeSide) return no();

  // Only fills under the whole screen, then layers the shake only moves.
  if (!m_Tasks.GetPlainDrawOrder(&m_DrawOrder)) return no();
  // The key gathers the sizes and whatever each layer appends in KeepForShake. Pictures are reused
  // only while it stays the same, so anything that changes a layer's look has to show up in it.
  std::string& key = m_ScratchKey;
  key.clear();
  for (long long v : {static_cast<long long>(width), static_cast<long long>(height), reach,
                      static_cast<long long>(c256)})
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  bool moved = false;
  m_DrawIsFill.clear();
  for (GameBase::ITask* task : m_DrawOrder) {
    auto* layer = static_cast<ITalkCgImageTaskBase*>(task);
    const ShakeKeep keep = layer->KeepForShake(width, height, &key);
    if (keep == ShakeKeep::kNo || (keep == ShakeKeep::kFill && moved)) return no();
    moved = moved || keep == ShakeKeep::kMoves;
    // Runs parallel to m_DrawOrder; _ComposeKeptShake reads both by the same index.
    m_DrawIsFill.push_back(keep == ShakeKeep::kFill);
  }
  if (key != m_KeptShakeKey) {
    _ReleaseKeptShake();
    m_KeptShakeKey = key;
  }

  const POINT shake = m_ShakeOffset;
  // Remainder that is never negative, so offsets on both sides of 0 share phases: with step 4,
  // both -3 and 1 give 1.
  const auto phase = [step](long long v) { return static_cast<int>((v % step + step) % step); };
  const int phaseX = phase(shake.x), phaseY = phase(shake.y);
  auto found = std::find_if(m_KeptShake.begin(), m_KeptShake.end(), [&](const KeptShakePicture& k) {
    return k.phaseX == phaseX && k.phaseY == phaseY;
  });
  // Another version means something was drawn into the texture or it was replaced since, so the
  // picture is dropped and made anew below.
  if (found != m_KeptShake.end() && TextureVersion(found->texture) != found->version) {
    device->ReleasePoolTexture(found->texture);
    m_KeptShake.erase(found);
    found = m_KeptShake.end();
  }
  KeptShakePicture* picture = found != m_KeptShake.end() ? &*found : nullptr;
  // Further away than the margin reaches, the picture would leave part of the screen uncovered.
  if (picture != nullptr && (std::llabs(static_cast<long long>(shake.x) - picture->madeAt.x) > reach ||
                             std::llabs(static_cast<long long>(shake.y) - picture->madeAt.y) > reach))
    return false;
  const bool compose = picture == nullptr;
  if (compose) {
    // A phase beyond the pictures kept is drawn layer by layer: shakes that
    // wander over many phases would make a picture for every frame.
    if (m_KeptShake.size() >= kKeptShakePictures) return false;
    KeptShakePicture made;
    made.texture = device->CreatePoolTexture(Base::Graphics::kD3DFormatDisplay, false, static_cast<int>(keptWidth),
                                             static_cast<int>(keptHeight));
    if (made.texture == nullptr) return false;
    made.phaseX = phaseX;
    made.phaseY = phaseY;
    // Shifting the layers by reach puts the screen's corner m pixels into the larger texture and
    // leaves the margin around it.
    const POINT drawnAt{static_cast<LONG>(shake.x + reach), static_cast<LONG>(shake.y + reach)};
    if (!_ComposeKeptShake(device, made.texture, static_cast<int>(keptWidth), static_cast<int>(keptHeight),
                           drawnAt)) {
      device->ReleasePoolTexture(made.texture);
      return false;
    }
    // Stored without the added reach; the drawing position below subtracts that again.
    made.madeAt = shake;
    m_KeptShake.push_back(made);
    // Taken after the insertion, since it must point at the copy in the list and not at the local
    // one.
    picture = &m_KeptShake.back();
    ++m_KeptShakeComposes;
  }

  // The frame as the task walk starts it, then the kept picture over all of
  // it: made with the layers at madeAt + reach, it moves by c times the
  // difference to this frame's offset.
  device->ClearTarget(0xFF000000u);
  // The picture is moved by whole pixels at its own size, so point sampling copies it exactly,
  // with no blending between neighbours.
  GameBase::SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
  // A picture just made lands at -c * reach, which hides the margin. With c = 1.25 and reach 8,
  // one made at 1 and shown at -3 lands at 1.25 * -12 = -15, again a whole pixel.
  const float x = c * static_cast<float>(shake.x - picture->madeAt.x - reach);
  const float y = c * static_cast<float>(shake.y - picture->madeAt.y - reach);
  picture->texture->Draw(x, y, 0xFFFFFFFFu);
  // Drawing from it ran the draws into it: its version now is the one kept.
  if (compose) picture->version = TextureVersion(picture->texture);
  return true;
}

bool CTalkCgImageManager::_ComposeKeptShake(CD3DDevice* device, Base::Graphics::CD3DTexture* texture, int width,
                                            int height, POINT shake) {
  Base::Graphics::CD3DSurface saved;
  // Holds on to the current render target so it can be put back. If that fails nothing has been
  // changed yet.
  if (!saved.Attach(device->GetRenderTargetSurface())) return false;
  const Base::Graphics::CD3DViewport savedViewport = device->GetViewport();
  bool drawn = device->SetRenderTargetTexture(texture);
  if (drawn) {
    Base::Graphics::CD3DViewport whole;
    // Covers the enlarged texture, while the depth range stays as the caller had it.
    whole.Set(0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), savedViewport.Get().MinZ,
              savedViewport.Get().MaxZ);
    drawn = device->SetViewport(&whole) && device->ClearTarget(0xFF000000u);
    for (std::size_t i = 0; drawn && i < m_DrawOrder.size(); ++i) {
      auto* layer = static_cast<ITalkCgImageTaskBase*>(m_DrawOrder[i]);
      if (m_DrawIsFill[i]) {
        // A fill covers the whole enlarged picture, margin included, and takes no shake offset.
        layer->DrawFillOver(width, height);
        continue;
      }
      layer->SetShakeOffset(shake.x, shake.y);
      layer->Draw();
      // The frame's own offset is put back, so a layer drawn later in the normal way does not keep
      // the one used for composing.
      layer->SetShakeOffset(m_ShakeOffset.x, m_ShakeOffset.y);
    }
  }
  // Runs even if the drawing failed. The viewport comes second, because setting a render target in
  // Direct3D 8 resets it.
  const bool restored = device->SetRenderTarget(&saved) && device->SetViewport(&savedViewport);
  return drawn && restored;
}

}  // namespace VeskGameSDK4th::GameLibrary
