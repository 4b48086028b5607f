// Flame particles. A CFireEmitter is one picture with a fixed pool of
// particles: while emitting it starts a particle every few frames in a small
// area, moves each in a straight line and fades and shrinks it until it dies.
// A CFireEmitterLine spaces emitters evenly along a segment and switches them
// on and off one after another, so that a flame runs along a line of text and
// later dies away along it. Everything is stepped once per game frame by its
// owner; nothing allocates after Create.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/random.h"
#include "graphics/texture_draw.h"
#include "graphics/texture_multi.h"

struct FIRE_EMITTER_INFO {
  std::string picture;  // empty: no picture
  float x = 0.0f;
  float y = 0.0f;
  int count = 0;
  float radius = 0.0f;      // start area of shape 1: a disc
  float halfWidth = 0.0f;   // start area of shape 0: a rectangle
  float halfHeight = 0.0f;
  float alphaStepSpread = 0.0f;
  float xSpeedSpread = 0.0f;
  float ySpeedSpread = 0.0f;
  float baseAlphaStep = 0.0f;  // negative: fading
  float baseXSpeed = 0.0f;
  float baseYSpeed = 0.0f;  // negative: rising
  float sizeScale = 0.0f;   // drawing scale of a fully opaque particle
  int interval = 1;         // frames between spawn frames
  int burst = 1;            // particles per spawn frame
  int shape = 1;            // 1 disc, 0 rectangle
};

struct FIRE_PARTICLE {
  float x, y;
  float alpha;
  float opacity;
  float xSpeed, ySpeed;
  float alphaStep;
  std::uint8_t active;
  float startX, startY;
  float offsetX, offsetY;
};

struct FIRE_LINE_INFO {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  int n = 0;            // emitters, at least 2
  int totalFrames = 0;  // at least n
  int step = 0;         // set by CFireEmitterLine::Create: totalFrames / n
  float scale = 1.0f;
  std::string picture;
};

class CFireEmitter : public VeskGameSDK4th::Base::Graphics::CTextureMulti {
 public:
  CFireEmitter();
  ~CFireEmitter() override;
  CFireEmitter(const CFireEmitter&) = delete;
  CFireEmitter& operator=(const CFireEmitter&) = delete;

  // False without settings or with settings that cannot run (interval below 1,
  // a negative count).
  // A loaded IMAGE, when given, stands for the file info->picture names (a
  // line's emitters share one read of it). With SHARED, an emitter whose
  // picture is made, the emitter shows SHARED's picture instead of making a
  // copy of it (SHARED must outlive it); a SHARED without a picture leaves
  // the emitter to make its own as without it.
  bool Create(const FIRE_EMITTER_INFO* info, VeskGameSDK4th::Base::Graphics::IImageFile* image = nullptr,
              const CFireEmitter* shared = nullptr);
  bool Update();
  bool Draw();
  // M acts in each particle's own picture coordinates, before the move into place.
  bool DrawMatrix(const D3DMATRIX& m);

  void SetEmitting(bool on) { m_bEmitting = on; }
  bool IsEmitting() const { return m_bEmitting; }
  int GetCount() const { return m_Count; }
  const FIRE_PARTICLE& GetParticle(int i) const { return m_pParticles[i]; }
  bool AnyActive() const;
  int GetFrame() const { return m_Frame; }
  int GetSpawned() const { return m_Spawned; }
  float GetStartX() const { return m_X0; }
  float GetStartY() const { return m_Y0; }
  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  // Tests draw into a recording texture instead of the loaded picture.
  void SetPictureForTest(VeskGameSDK4th::Base::Graphics::ITexture* picture) { m_pPictureForTest = picture; }
  // The emitter whose picture this one shows; null when it holds its own.
  const CFireEmitter* GetSharedPicture() const { return m_pShared; }

  // An emitter showing another's picture answers for that picture; one
  // holding its own, for its own.
  void Release() override;
  bool IsCreated() const override { return m_pShared ? m_pShared->IsCreated() : CTextureMulti::IsCreated(); }
  D3DFORMAT GetFormat() const override { return m_pShared ? m_pShared->GetFormat() : CTextureMulti::GetFormat(); }
  D3DPOOL GetPool() const override { return m_pShared ? m_pShared->GetPool() : CTextureMulti::GetPool(); }
  SIZE GetTileCount() const override { return m_pShared ? m_pShared->GetTileCount() : CTextureMulti::GetTileCount(); }
  SIZE GetTileSize(int column, int row) const override {
    return m_pShared ? m_pShared->GetTileSize(column, row) : CTextureMulti::GetTileSize(column, row);
  }
  SIZE GetSize() const override { return m_pShared ? m_pShared->GetSize() : CTextureMulti::GetSize(); }
  SIZE GetTileTextureSize(int column, int row) const override {
    return m_pShared ? m_pShared->GetTileTextureSize(column, row) : CTextureMulti::GetTileTextureSize(column, row);
  }
  SIZE GetTotalTextureSize() const override {
    return m_pShared ? m_pShared->GetTotalTextureSize() : CTextureMulti::GetTotalTextureSize();
  }
  VeskGameSDK4th::Base::Graphics::CD3DTexture* GetTile(int column, int row) const override {
    return m_pShared ? m_pShared->GetTile(column, row) : CTextureMulti::GetTile(column, row);
  }

  float _RandomSymmetric(float r);
  void _RandomInDisc(float radius, float* dx, float* dy);
  void _Spawn();
  void _Kill();
  // Six vertices a live particle into out (room for GetCount() particles),
  // as the batched draw puts them on *drawTile: the number of particles
  // written, or -1 when the picture is not one device tile.
  int BatchVertices(const D3DMATRIX* m, VeskGameSDK4th::Base::Graphics::TexturedVertex* out,
                    VeskGameSDK4th::Base::Graphics::CD3DTexture** drawTile);

 private:
  // The picture's own Create and Draw are not the emitter's operations.
  using VeskGameSDK4th::Base::Graphics::CTextureMulti::Create;
  using VeskGameSDK4th::Base::Graphics::CTextureMulti::Draw;
  VeskGameSDK4th::Base::Graphics::ITexture* _Picture() { return m_pPictureForTest ? m_pPictureForTest : this; }
  void _Move();
  bool _Draw(const D3DMATRIX* m);
  // Every particle as two triangles of one draw on the picture's only tile;
  // false when the picture is not one device tile (the caller draws quads).
  bool _DrawBatch(const D3DMATRIX* m, bool* drawn);
  D3DMATRIX _ParticleMatrix(const FIRE_PARTICLE& p, const D3DMATRIX* m, SIZE size) const;

  float m_X0 = 0.0f;
  float m_Y0 = 0.0f;
  int m_Count = 0;
  float m_Radius = 0.0f;
  float m_HalfWidth = 0.0f;
  float m_HalfHeight = 0.0f;
  float m_AlphaStepSpread = 0.0f;
  float m_XSpeedSpread = 0.0f;
  float m_YSpeedSpread = 0.0f;
  float m_BaseAlphaStep = 0.0f;
  float m_BaseXSpeed = 0.0f;
  float m_BaseYSpeed = 0.0f;
  float m_SizeScale = 0.0f;
  std::unique_ptr<FIRE_PARTICLE[]> m_pParticles;
  // Six vertices a particle, made once with the pool.
  std::unique_ptr<VeskGameSDK4th::Base::Graphics::TexturedVertex[]> m_pVertices;
  int m_Interval = 1;
  int m_Burst = 1;
  int m_Shape = 1;
  bool m_bEmitting = false;
  int m_Frame = 0;
  int m_Spawned = 0;
  // Create seeds it from the clock; one never created seeds at its first draw.
  VeskGameSDK4th::Base::CRandom m_Random{VeskGameSDK4th::Base::CRandom::ClockSeedAtFirstDraw{}};
  VeskGameSDK4th::Base::Graphics::ITexture* m_pPictureForTest = nullptr;
  const CFireEmitter* m_pShared = nullptr;
};

class CFireEmitterLine {
 public:
  CFireEmitterLine() = default;
  ~CFireEmitterLine() { Clear(); }
  CFireEmitterLine(const CFireEmitterLine&) = delete;
  CFireEmitterLine& operator=(const CFireEmitterLine&) = delete;

  // Without settings the line takes _SetDefaultInfo's. False (and a trace)
  // for a line that cannot run: fewer than 2 emitters, fewer total frames
  // than emitters, or emitter settings that Create refuses. IMAGE, when
  // given, is the read of the file line.picture names, loaded or failed (the
  // lines of a page share one read of it).
  bool Create(const FIRE_LINE_INFO& line, const FIRE_EMITTER_INFO* settings = nullptr,
              VeskGameSDK4th::Base::Graphics::IImageFile* image = nullptr);
  void Clear();
  // Modes 1 all at once, 2 first to last, 3 last to first, 4 centre
  // outwards, 5 ends inwards.
  bool Light(int mode);
  // Modes 6 to 10 follow the patterns of 1 to 5, switching off.
  bool PutOut(int mode);
  bool Update();
  bool Draw();
  bool DrawMatrix(const D3DMATRIX& m);
  bool IsAllEmitting() const;

  bool IsRunning() const { return m_bRunning; }
  int GetMode() const { return m_Mode; }
  int GetEmitterCount() const { return m_pEmitters ? m_Line.n : 0; }
  CFireEmitter& GetEmitter(int i) { return m_pEmitters[i]; }
  const FIRE_LINE_INFO& GetLineInfo() const { return m_Line; }
  const FIRE_EMITTER_INFO& GetEmitterInfo() const { return m_Info; }
  // Reseeds every emitter's generator (emitter i with seed + i).
  void SeedForTest(std::uint32_t seed);

  static void _SetDefaultInfo(FIRE_EMITTER_INFO* info);

 private:
  void _StepLight();
  void _StepPutOut();
  // One step of the walking patterns (modes 2 to 5 and 7 to 10, by `pattern`
  // 2 to 5), with f frames into the lighting or putting out.
  void _Walk(int pattern, int f, bool on);
  void _Switch(int i, bool on);
  // The whole line as one draw; false when its emitters cannot batch alike.
  bool _DrawBatch(const D3DMATRIX* m);

  std::unique_ptr<CFireEmitter[]> m_pEmitters;
  // Six vertices for every particle of every emitter.
  std::unique_ptr<VeskGameSDK4th::Base::Graphics::TexturedVertex[]> m_pVertices;
  bool m_bRunning = false;
  FIRE_LINE_INFO m_Line;
  FIRE_EMITTER_INFO m_Info;
  int m_Mode = 0;
  int m_StopFrame = 0;
  int m_Frame = 0;
  int m_K = 0;
  int m_Cursor = 0;
};
