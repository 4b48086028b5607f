// The particle layer: one particle system of six classes, sparks bursting
// out of a point or converging into it, streaming out or in continuously, or
// drifting across the screen like snow or petals. Each class draws its
// random numbers from one generator of its own, shared by every system of
// the class in the process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/random.h"
#include "gamebase/design_size.h"
#include "gamebase/task.h"
#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_task_base.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

// One particle; position in screen pixels, angles in 512 steps a turn.
struct CG_PARTICLE {
  bool alive = true;
  int image = 0;
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float alphaStep = 0.0f;
  float swayAmount = 0.0f;
  float swayPhase = 0.0f;
  float swayStep = 0.0f;
};

class CParticleBase : public VeskGameSDK4th::GameBase::ITask {
 public:
  static constexpr int kImageCount = ParticleInitializeInfo::kImageCount;
  static constexpr int kClassCount = 6;
  static constexpr int kScreenWidth = GameBase::kDesignWidth;
  static constexpr int kScreenHeight = GameBase::kDesignHeight;

  CParticleBase() = default;
  ~CParticleBase() override;
  CParticleBase(const CParticleBase&) = delete;
  CParticleBase& operator=(const CParticleBase&) = delete;

  void OnAdd() override {}
  // Steps while running.
  void Update() override;
  // Draws the particles while running.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // Copies the record and loads the pictures it names; false when any named
  // picture failed (the others stay loaded).
  virtual bool SetInitializeInfo(const ParticleInitializeInfo& info);
  virtual void Release();
  // At least one picture holds a texture.
  virtual bool IsLoaded();
  virtual void SetAlpha(int alpha);
  virtual int GetAlpha() { return m_Alpha; }
  // Empties the list, sets running and starts the class.
  virtual void Start();
  virtual void Stop() { m_bRunning = false; }
  virtual bool IsRunning() { return m_bRunning; }

  const std::vector<CG_PARTICLE>& GetParticles() const { return m_Particles; }
  const ParticleInitializeInfo& GetInfo() const { return m_Info; }

  // The direction filter of the radial classes: the angle lies in the
  // window of the spread about the direction (any angle for a spread of 0
  // or 1).
  static bool IsInSpread(int direction, int spread, int angle);
  // Tests: reseeds the generators of all six classes.
  static void ReseedRandomForTest(std::uint32_t seed);

 protected:
  // The class's first moves and its per-frame step; both run under the
  // class's lock (the loader thread pre-runs systems while the application
  // thread updates others of the same class).
  virtual void OnStart() {}
  virtual void Step() = 0;
  // 0 to 5, the class's generator.
  virtual int _ClassIndex() const = 0;

  VeskGameSDK4th::Base::CRandom& _Random();
  // An image that holds a texture; only called while IsLoaded.
  int _ChooseImage();
  // The list holds the object ceiling. A stream whose particles never fade
  // (speed 0) or fade very slowly would otherwise grow for the layer's whole
  // life; at the ceiling new particles are skipped, their random numbers
  // still drawn so the class's sequence does not depend on the cap.
  bool _IsFull() const;
  // A radial particle of the image at the angle (classes 1 to 4), made only
  // inside the spread: inward ones start on the circle and fly to the
  // centre with rising alpha.
  void _MakeRadial(int image, int angle, bool inward, float alphaStep);
  // Moves every particle and removes those the test marks.
  template <class Removed>
  void _Advance(Removed removed);

  ParticleInitializeInfo m_Info;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Images[kImageCount];
  std::vector<CG_PARTICLE> m_Particles;
  int m_Alpha = 255;
  bool m_bRunning = false;
};

// A burst out of the centre.
class CParticle1 : public CParticleBase {
 protected:
  void OnStart() override;
  void Step() override;
  int _ClassIndex() const override { return 0; }
};

// A burst converging into the centre.
class CParticle2 : public CParticleBase {
 protected:
  void OnStart() override;
  void Step() override;
  int _ClassIndex() const override { return 1; }
};

// A continuous stream out of the centre.
class CParticle3 : public CParticleBase {
 protected:
  void Step() override;
  int _ClassIndex() const override { return 2; }
};

// A continuous stream into the centre.
class CParticle4 : public CParticleBase {
 protected:
  void Step() override;
  int _ClassIndex() const override { return 3; }
};

// A drift across the screen from an ellipse around it.
class CParticle5 : public CParticleBase {
 protected:
  void Step() override;
  int _ClassIndex() const override { return 4; }
};

// The drift, already under way when it starts.
class CParticle6 : public CParticle5 {
 protected:
  void OnStart() override;
  int _ClassIndex() const override { return 5; }
};

class CTalkCgImageParticle1 : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageParticle1() = default;
  ~CTalkCgImageParticle1() override;

  void OnAdd() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void OnRemove() override;

  int GetKind() override { return 15; }
  void SetPosition(int x, int y) override {
    m_X = x;
    m_Y = y;
  }
  POINT GetPosition() override { return {m_X, m_Y}; }
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }
  void SetAlpha(int alpha) override;
  int GetAlpha() override { return m_Alpha; }

  // Makes and starts the system of the kind (0 to 5); false for another
  // kind, an amount outside 0 to the ceiling or a picture that fails.
  bool Create(int kind, const ParticleInitializeInfo& info);

  int GetParticleKind() const { return m_Kind; }
  CParticleBase* GetSystem() const { return m_pSystem.get(); }

 private:
  void _ReleaseSystem();

  int m_X = 0;
  int m_Y = 0;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  int m_Alpha = 255;
  int m_Kind = 0;
  std::unique_ptr<CParticleBase> m_pSystem;
};

}  // namespace VeskGameSDK4th::GameLibrary
