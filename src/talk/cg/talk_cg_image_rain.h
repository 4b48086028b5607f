// The rain layers: streaks cut from the top rows of the system's rain
// picture. The plain rain lets streaks enter from beyond the edges of a
// 1280 x 720 field and fly across it in a common direction; the spray
// throws them from one point in every direction, each fading in from its
// head. Both follow the grain model of the sand layer.
#pragma once

#include <memory>
#include <vector>

#include "base/random.h"
#include "graphics/texture.h"
#include "graphics/textured_quad_batch.h"
#include "talk/cg/talk_cg_image_sand.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageRainBase : public ITalkCgImageTaskBase {
 public:
  static constexpr const char* kFileName = "sys\\rain.bmp";
  static constexpr int kStreakHeight = 20;
  static constexpr int kStreakCount = 3;
  // Drops are culled beyond these bounds, by the quarter of their direction.
  static constexpr int kCullLeft = -404;
  static constexpr int kCullTop = -404;
  static constexpr int kCullRight = 1684;
  static constexpr int kCullBottom = 1124;
  static constexpr int kPreRunUpdates = 1000;

  ~CTalkCgImageRainBase() override;

  void Update() override;
  // The streaks live on the device: rebuilt after a reset while active.
  void Restore() override;

  void SetPosition(int x, int y) override {
    m_X = x;
    m_Y = y;
  }
  POINT GetPosition() override { return {m_X, m_Y}; }
  void SetAlpha(int alpha) override { m_Alpha = alpha; }
  int GetAlpha() override { return m_Alpha; }
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }

  // Where a drop's streak goes: shrunk, laid along its direction, placed at
  // the drop, and the whole field turned by twice the turn about (400, 300).
  static D3DMATRIX DropMatrix(const CG_GRAIN& drop, int turn);

  const std::vector<CG_GRAIN>& GetDrops() const { return m_Drops; }
  VeskGameSDK4th::Base::CRandom& GetRandom() { return m_Random; }
  VeskGameSDK4th::Base::Graphics::ITexture* GetStreak(int i) const { return m_Streak[i].get(); }
  bool IsActive() const { return m_bActive; }

 protected:
  // Single-tile textures for the spray, whose vertices address one texture.
  explicit CTalkCgImageRainBase(bool singleTile);
  // Builds the streaks, activates and pre-runs; false above the ceiling.
  bool _Start(int limit, int preRunUpdates);
  void _BuildTextures();
  virtual void _Spawn() = 0;
  // The spray's alpha growth, after each move.
  virtual void _Grow(CG_GRAIN& /*drop*/) {}

  std::unique_ptr<VeskGameSDK4th::Base::Graphics::IImageTexture> m_Streak[kStreakCount];
  std::unique_ptr<VeskGameSDK4th::Base::Graphics::IImageTexture> m_Source[kStreakCount];
  std::vector<CG_GRAIN> m_Drops;
  int m_X = 0;
  int m_Y = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  int m_Alpha = 0;
  int m_SpeedBase = 0;
  int m_Direction = 0;
  int m_Turn = 0;
  int m_Limit = 0;
  bool m_bActive = false;
  VeskGameSDK4th::Base::CRandom m_Random;
};

class CTalkCgImageRain : public CTalkCgImageRainBase {
 public:
  CTalkCgImageRain() : CTalkCgImageRainBase(false) {}

  void Draw() override;
  int GetKind() override { return 7; }

  // Always true for limits up to the ceiling, with or without the picture;
  // tests may ask for fewer pre-run updates.
  bool Create(int speedBase, int turn, int limit, int preRunUpdates = kPreRunUpdates);

 protected:
  void _Spawn() override;

 private:
  // A frame's streaks, handed to the device together.
  VeskGameSDK4th::Base::Graphics::CTexturedQuadBatch m_Batch;
  // Each streak's tiles, worked out once a frame for all its drops.
  VeskGameSDK4th::Base::Graphics::CTransformedPicture m_Plans[kStreakCount];
};

class CTalkCgImageRainEx : public CTalkCgImageRainBase {
 public:
  // A streak end never shows more opaque than this.
  static constexpr int kMaxAlpha = 200;

  CTalkCgImageRainEx() : CTalkCgImageRainBase(true) {}

  void Draw() override;
  int GetKind() override { return 8; }

  // Always true for limits up to the ceiling, with or without the picture;
  // tests may ask for fewer pre-run updates.
  bool Create(int speedBase, int limit, int centerX, int centerY, int preRunUpdates = kPreRunUpdates);

 protected:
  void _Spawn() override;
  void _Grow(CG_GRAIN& drop) override;

 private:
  int m_CenterX = 0;
  int m_CenterY = 0;
  // Each of the 512 directions' slant (the streak shrunk and turned), made
  // when a drop first takes it: a drop keeps its direction from spawn on.
  std::vector<D3DMATRIX> m_Slants;
  std::vector<bool> m_SlantMade;
  // A frame's drops, handed to the device together.
  VeskGameSDK4th::Base::Graphics::CTexturedQuadBatch m_Batch;
};

}  // namespace VeskGameSDK4th::GameLibrary
