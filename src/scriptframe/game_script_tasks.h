// The objects a scene script puts on the screen by number: whole pictures,
// cells of a divided picture, buttons, particle fields and sounds. Each is a
// small task kept alive by the script task's pool of its kind; the menu
// screens of the frame also build divide and button sprites directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "sound/sound_ex.h"

namespace VeskGameSDK4th::Base {
class CRandom;
}

namespace VeskGameSDK4th::GameFrameWithScript {

// Position, brightness, scale and rotation of a picture task. Rotations are
// in 1/1024 of a turn; centres in pixels from the picture's (or cell's) top
// left.
struct CGameScript_SpriteTransform {
  std::int32_t m_PosX = 0;
  std::int32_t m_PosY = 0;
  std::int32_t m_Bright = 0;
  float m_ScaleX = 1.0f;
  float m_ScaleY = 1.0f;
  std::int32_t m_ScaleCenterX = 0;
  std::int32_t m_ScaleCenterY = 0;
  std::int32_t m_RotateX = 0;
  std::int32_t m_RotateY = 0;
  std::int32_t m_RotateZ = 0;
  std::int32_t m_RotateCenterX = 0;
  std::int32_t m_RotateCenterY = 0;

  void SetBright(int value);
  // The defaults of a freshly loaded picture of the given (cell) size.
  void ResetTransform(SIZE size);
  // Scale about its centre, rotation about its centre, then (unless left
  // out) the move to the position; row vectors, so the scale applies first.
  D3DMATRIX GetMatrix(bool withPosition) const;
  // The drawing colour: white with the brightness as alpha.
  D3DCOLOR GetColor() const;
};

class CGameScript_SpriteTask : public GameBase::ITask, public CGameScript_SpriteTransform {
 public:
  using CTexturePool = GameBase::CTexturePool;
  using ITexture = Base::Graphics::ITexture;

  explicit CGameScript_SpriteTask(CTexturePool* texturePool) : m_pTexturePool(texturePool) {}
  ~CGameScript_SpriteTask() override;
  CGameScript_SpriteTask(const CGameScript_SpriteTask&) = delete;
  CGameScript_SpriteTask& operator=(const CGameScript_SpriteTask&) = delete;

  void OnAdd() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // Gives back the picture held so far; false when the new one does not load.
  bool Load(const std::string& file, bool flag);
  SIZE GetSize() const;
  bool IsLoaded() const { return m_bLoaded; }
  ITexture* GetTexture() const { return m_pTexture; }

  bool m_bLinear = false;

 private:
  void _Release();

  CTexturePool* m_pTexturePool;
  bool m_bLoaded = false;
  ITexture* m_pTexture = nullptr;
};

class CGameScript_DivideSpriteTask : public GameBase::ITask, public CGameScript_SpriteTransform {
 public:
  using CTexturePool = GameBase::CTexturePool;
  using ITexture = Base::Graphics::ITexture;

  explicit CGameScript_DivideSpriteTask(CTexturePool* texturePool) : m_pTexturePool(texturePool) {}
  ~CGameScript_DivideSpriteTask() override { Release(); }
  CGameScript_DivideSpriteTask(const CGameScript_DivideSpriteTask&) = delete;
  CGameScript_DivideSpriteTask& operator=(const CGameScript_DivideSpriteTask&) = delete;

  void OnAdd() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  bool Load(const std::string& file, bool flag, int columns, int rows);
  void Release();
  SIZE GetCellSize() const { return m_Divide.GetCellSize(); }
  // Drawn through the matrix of a group that moves together, its alpha
  // scaling the brightness.
  void DrawMatrix(const D3DMATRIX& parent, int alpha);
  bool IsLoaded() const { return m_bLoaded; }
  ITexture* GetTexture() const { return m_pTexture; }

  bool m_bLinear = false;
  std::int32_t m_NumX = 0;
  std::int32_t m_NumY = 0;

 private:
  void _Draw(const D3DMATRIX& matrix, D3DCOLOR color);

  CTexturePool* m_pTexturePool;
  bool m_bLoaded = false;
  ITexture* m_pTexture = nullptr;
  GameBase::CDivideTexture m_Divide;
};

// Button modes: 0 latch, 1 push (releases itself), 2 toggle; 3 to 5 the same
// with the animated button. Any other mode loads the picture and makes no
// button: the task then draws nothing and answers nothing.
class CGameScript_ButtonSpriteTask : public GameBase::ITask, public CGameScript_SpriteTransform {
 public:
  using CTexturePool = GameBase::CTexturePool;
  using ITexture = Base::Graphics::ITexture;
  using CButton = GameBase::CButton;

  explicit CGameScript_ButtonSpriteTask(CTexturePool* texturePool) : m_pTexturePool(texturePool) {}
  ~CGameScript_ButtonSpriteTask() override { Release(); }
  CGameScript_ButtonSpriteTask(const CGameScript_ButtonSpriteTask&) = delete;
  CGameScript_ButtonSpriteTask& operator=(const CGameScript_ButtonSpriteTask&) = delete;

  void OnAdd() override {}
  // Counts the frames of a button that releases itself.
  void Update() override;
  void Draw() override;
  // Builds the button again after a device reset.
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  bool Load(int mode, const std::string& file, bool flag, int columns, int rows, int normalColumn, int normalRow,
            int overColumn, int overRow, int checkedColumn, int checkedRow, int checkedOverColumn,
            int checkedOverRow, int disabledColumn, int disabledRow);
  void Release();
  // With hit testing off the pointer counts as far away.
  void UpdateInput(bool clicked, int x, int y);

  void SetPosition(int x, int y);
  POINT GetPosition() const;
  SIZE GetSize() const;
  RECT GetHitRect() const;
  void PushDown();
  void PushUp();
  void Disable();
  bool IsHitEnable(int x, int y) const;
  bool IsMouseOver() const;
  bool IsMouseEnter() const;
  bool IsCheck() const;
  bool IsCheckOnNow() const;
  bool IsCheckOffNow() const;
  bool IsDisable() const;
  void DrawMatrix(const D3DMATRIX& parent, int alpha);

  int GetMode() const { return m_Mode; }
  CButton* GetButton() const { return m_pButton.get(); }
  ITexture* GetTexture() const { return m_pTexture; }

  bool m_bHitTest = false;

 private:
  CTexturePool* m_pTexturePool;
  std::int32_t m_Mode = 0;
  ITexture* m_pTexture = nullptr;
  std::unique_ptr<CButton> m_pButton;
};

// A field of particles drifting across the screen in one direction, drawn
// additively from up to five pictures.
class CGameScript_ParticleSpriteTask : public GameBase::ITask {
 public:
  using CTexturePool = GameBase::CTexturePool;
  using ITexture = Base::Graphics::ITexture;

  static constexpr int kKinds = 5;
  // An emitter starts a particle on average once in this many steps.
  static constexpr std::uint32_t kEmitChance = 1000;
  static constexpr int kParticlesPerEmitter = 20;
  // Steps run at load, so the field is full when first shown.
  static constexpr int kWarmUpSteps = 1000;

  struct Particle {
    bool alive = true;
    bool out = false;
    std::int32_t kind = 0;
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float scale = 1.0f;
  };

  CGameScript_ParticleSpriteTask(CTexturePool* texturePool, int areaWidth, int areaHeight)
      : m_pTexturePool(texturePool), m_AreaWidth(areaWidth), m_AreaHeight(areaHeight) {}
  ~CGameScript_ParticleSpriteTask() override { Release(); }
  CGameScript_ParticleSpriteTask(const CGameScript_ParticleSpriteTask&) = delete;
  CGameScript_ParticleSpriteTask& operator=(const CGameScript_ParticleSpriteTask&) = delete;

  void OnAdd() override {}
  void Update() override { _Step(); }
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // Always succeeds: a missing picture only leaves its kind out.
  bool Load(const std::string& file0, const std::string& file1, const std::string& file2, const std::string& file3,
            const std::string& file4, int angle, int speed, int emitters);
  void Release();
  void SetBright(int value);
  int GetBright() const { return m_Bright; }
  const std::vector<Particle>& GetParticles() const { return m_Particles; }
  ITexture* GetTexture(int kind) const { return m_pTextures[static_cast<std::size_t>(kind)]; }

  // The generator every particle field shares, made at first use.
  static Base::CRandom& GetRandom();

 private:
  void _Step();
  void _Emit(Base::CRandom& random);

  CTexturePool* m_pTexturePool;
  std::int32_t m_AreaWidth;
  std::int32_t m_AreaHeight;
  bool m_bLoaded = false;
  std::array<ITexture*, kKinds> m_pTextures{};
  std::int32_t m_Angle = 0;
  std::int32_t m_Speed = 0;
  std::int32_t m_Emitters = 0;
  std::vector<Particle> m_Particles;
  std::int32_t m_Bright = 0;
};

// Keeps one sound alive under its id. Its level is its own volume scaled by
// the volume of its group (music, effects or voice).
class CGameScript_SoundTask : public GameBase::ITask {
 public:
  static constexpr int kNoGroup = -1;

  CGameScript_SoundTask() = default;
  ~CGameScript_SoundTask() override { m_Sound.Release(); }
  CGameScript_SoundTask(const CGameScript_SoundTask&) = delete;
  CGameScript_SoundTask& operator=(const CGameScript_SoundTask&) = delete;

  void OnAdd() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}

  // Sets the own volume (0..1000) and gives the sound own × group / 1000.
  void SetVolumeLevel(int level);
  // own × group / 1000, each held to 0..1000 first.
  int GroupLevel(int level) const {
    return static_cast<int>(std::int64_t{std::clamp(level, 0, 1000)} * std::clamp(m_GroupVolume, 0, 1000) / 1000);
  }

  Base::CSoundEx m_Sound;
  std::int32_t m_GroupVolume = 1000;
  std::int32_t m_Volume = 1000;
  std::int32_t m_Group = kNoGroup;
};

}  // namespace VeskGameSDK4th::GameFrameWithScript
