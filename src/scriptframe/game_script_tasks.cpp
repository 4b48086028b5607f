#include "scriptframe/game_script_tasks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/matrix.h"
#include "base/random.h"
#include "gamebase/motion_texture.h"

namespace VeskGameSDK4th::GameFrameWithScript {

namespace {

using Base::MatrixMultiply;

int ClampBright(int value) { return std::clamp(value, 0, 255); }

float Turns1024(int value) { return static_cast<float>(value) * 2.0f * std::numbers::pi_v<float> / 1024.0f; }

D3DCOLOR WhiteWithAlpha(int alpha) { return 0xFFFFFFu | (static_cast<D3DCOLOR>(ClampBright(alpha)) << 24); }

// The bracket of a picture drawn with linear filtering.
class LinearFilter {
 public:
  explicit LinearFilter(bool on) : m_bOn(on) {
    if (m_bOn) GameBase::SetTextureFilterCurrent(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  }
  ~LinearFilter() {
    if (m_bOn) GameBase::SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
  }
  LinearFilter(const LinearFilter&) = delete;
  LinearFilter& operator=(const LinearFilter&) = delete;

 private:
  bool m_bOn;
};

}  // namespace

// ---- transform ----------------------------------------------------------------------------------

void CGameScript_SpriteTransform::SetBright(int value) { m_Bright = ClampBright(value); }

void CGameScript_SpriteTransform::ResetTransform(SIZE size) {
  m_PosX = 0;
  m_PosY = 0;
  m_Bright = 255;
  m_ScaleX = 1.0f;
  m_ScaleY = 1.0f;
  m_ScaleCenterX = m_RotateCenterX = size.cx / 2;
  m_ScaleCenterY = m_RotateCenterY = size.cy / 2;
  m_RotateX = m_RotateY = m_RotateZ = 0;
}

D3DMATRIX CGameScript_SpriteTransform::GetMatrix(bool withPosition) const {
  D3DMATRIX a, b, step, out;
  const float sx = static_cast<float>(m_ScaleCenterX), sy = static_cast<float>(m_ScaleCenterY);
  const float rx = static_cast<float>(m_RotateCenterX), ry = static_cast<float>(m_RotateCenterY);
  Base::MatrixTranslation(&a, -sx, -sy, 0.0f);
  Base::MatrixScaling(&step, m_ScaleX, m_ScaleY, 0.0f);
  MatrixMultiply(&b, &a, &step);
  Base::MatrixTranslation(&step, sx, sy, 0.0f);
  MatrixMultiply(&a, &b, &step);
  Base::MatrixTranslation(&step, -rx, -ry, 0.0f);
  MatrixMultiply(&b, &a, &step);
  Base::MatrixRotation(&step, Turns1024(m_RotateX), Turns1024(m_RotateY), Turns1024(m_RotateZ));
  MatrixMultiply(&a, &b, &step);
  Base::MatrixTranslation(&step, rx, ry, 0.0f);
  MatrixMultiply(&out, &a, &step);
  if (!withPosition) return out;
  Base::MatrixTranslation(&step, static_cast<float>(m_PosX), static_cast<float>(m_PosY), 0.0f);
  MatrixMultiply(&a, &out, &step);
  return a;
}

D3DCOLOR CGameScript_SpriteTransform::GetColor() const { return WhiteWithAlpha(m_Bright); }

// ---- sprite -------------------------------------------------------------------------------------

CGameScript_SpriteTask::~CGameScript_SpriteTask() { _Release(); }

void CGameScript_SpriteTask::_Release() {
  if (m_pTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
  m_bLoaded = false;
}

bool CGameScript_SpriteTask::Load(const std::string& file, bool flag) {
  _Release();
  if (m_pTexturePool == nullptr) return false;
  m_pTexture = m_pTexturePool->GetTexture(file, flag ? 1 : 0);
  if (m_pTexture == nullptr) return false;
  m_bLinear = true;
  ResetTransform(m_pTexture->GetSize());
  m_bLoaded = true;
  return true;
}

SIZE CGameScript_SpriteTask::GetSize() const { return m_pTexture ? m_pTexture->GetSize() : SIZE{0, 0}; }

void CGameScript_SpriteTask::Draw() {
  if (!m_bLoaded || m_pTexture == nullptr) return;
  LinearFilter filter(m_bLinear);
  m_pTexture->DrawTransform(GetMatrix(true), 0.0f, 0.0f, GetColor());
}

// ---- divide sprite ------------------------------------------------------------------------------

void CGameScript_DivideSpriteTask::Release() {
  m_Divide.Set(nullptr, 0, 0);
  if (m_pTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
  m_bLoaded = false;
}

bool CGameScript_DivideSpriteTask::Load(const std::string& file, bool flag, int columns, int rows) {
  Release();
  if (m_pTexturePool == nullptr) return false;
  m_pTexture = m_pTexturePool->GetTexture(file, flag ? 1 : 0);
  if (m_pTexture == nullptr) return false;
  m_Divide.Set(m_pTexture, columns, rows);
  m_bLinear = true;
  ResetTransform(m_Divide.GetCellSize());
  m_NumX = 0;
  m_NumY = 0;
  m_bLoaded = true;
  return true;
}

void CGameScript_DivideSpriteTask::_Draw(const D3DMATRIX& matrix, D3DCOLOR color) {
  if (!m_bLoaded || m_Bright <= 0) return;
  LinearFilter filter(m_bLinear);
  m_Divide.DrawCellMatrix(matrix, 0.0f, 0.0f, color, m_NumX, m_NumY);
}

void CGameScript_DivideSpriteTask::Draw() { _Draw(GetMatrix(true), GetColor()); }

void CGameScript_DivideSpriteTask::DrawMatrix(const D3DMATRIX& parent, int alpha) {
  const D3DMATRIX own = GetMatrix(true);
  D3DMATRIX used;
  MatrixMultiply(&used, &own, &parent);
  _Draw(used, WhiteWithAlpha(m_Bright * alpha / 255));
}

// ---- button sprite ------------------------------------------------------------------------------

void CGameScript_ButtonSpriteTask::Release() {
  if (m_pButton) {
    m_pButton->Release();
    m_pButton.reset();
  }
  if (m_pTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
}

bool CGameScript_ButtonSpriteTask::Load(int mode, const std::string& file, bool flag, int columns, int rows,
                                        int normalColumn, int normalRow, int overColumn, int overRow,
                                        int checkedColumn, int checkedRow, int checkedOverColumn,
                                        int checkedOverRow, int disabledColumn, int disabledRow) {
  Release();
  if (m_pTexturePool == nullptr) return false;
  m_pTexture = m_pTexturePool->GetTexture(file, flag ? 1 : 0);
  if (m_pTexture == nullptr) return false;
  SIZE cell{0, 0};
  if (mode >= 0 && mode <= 5) {
    m_pButton = mode >= 3 ? std::make_unique<GameBase::CButtonEx>() : std::make_unique<CButton>();
    if (!m_pButton->Create(m_pTexture, columns, rows, normalColumn, normalRow, overColumn, overRow, checkedColumn,
                           checkedRow, checkedOverColumn, checkedOverRow, disabledColumn, disabledRow)) {
      Release();
      return false;
    }
    const int behaviour = mode % 3;
    m_pButton->SetAutoRelease(behaviour == 1);
    m_pButton->SetEnableUnchecked(true);
    m_pButton->SetEnableChecked(behaviour == 2);
    cell = m_pButton->GetSize();
  }
  ResetTransform(cell);
  m_bHitTest = true;
  m_Mode = mode;
  return true;
}

void CGameScript_ButtonSpriteTask::UpdateInput(bool clicked, int x, int y) {
  if (!m_pButton) return;
  if (m_bHitTest) {
    m_pButton->Update(x, y, clicked);
  } else {
    m_pButton->Update(GameBase::kPointerFarAway, GameBase::kPointerFarAway, false);
  }
}

void CGameScript_ButtonSpriteTask::Update() {
  if (m_pButton) m_pButton->UpdateAutoRelease();
}

void CGameScript_ButtonSpriteTask::Restore() {
  if (m_pButton) m_pButton->Recreate();
}

void CGameScript_ButtonSpriteTask::Draw() {
  if (m_pButton) m_pButton->DrawMatrix(GetColor(), GetMatrix(false));
}

void CGameScript_ButtonSpriteTask::DrawMatrix(const D3DMATRIX& parent, int alpha) {
  if (!m_pButton) return;
  const D3DMATRIX own = GetMatrix(false);
  D3DMATRIX used;
  MatrixMultiply(&used, &own, &parent);
  m_pButton->DrawMatrix(WhiteWithAlpha(m_Bright * alpha / 255), used);
}

void CGameScript_ButtonSpriteTask::SetPosition(int x, int y) {
  if (m_pButton) m_pButton->SetPosition(x, y);
}
POINT CGameScript_ButtonSpriteTask::GetPosition() const { return m_pButton ? m_pButton->GetPosition() : POINT{0, 0}; }
SIZE CGameScript_ButtonSpriteTask::GetSize() const { return m_pButton ? m_pButton->GetSize() : SIZE{0, 0}; }
RECT CGameScript_ButtonSpriteTask::GetHitRect() const { return m_pButton ? m_pButton->GetHitRect() : RECT{0, 0, 0, 0}; }
void CGameScript_ButtonSpriteTask::PushDown() {
  if (m_pButton) m_pButton->SetCheck();
}
void CGameScript_ButtonSpriteTask::PushUp() {
  if (m_pButton) m_pButton->ResetCheck();
}
void CGameScript_ButtonSpriteTask::Disable() {
  if (m_pButton) m_pButton->SetDisable();
}
bool CGameScript_ButtonSpriteTask::IsHitEnable(int x, int y) const { return m_pButton && m_pButton->IsHitEnable(x, y); }
bool CGameScript_ButtonSpriteTask::IsMouseOver() const { return m_pButton && m_pButton->IsMouseOver(); }
bool CGameScript_ButtonSpriteTask::IsMouseEnter() const { return m_pButton && m_pButton->IsMouseEnter(); }
bool CGameScript_ButtonSpriteTask::IsCheck() const { return m_pButton && m_pButton->IsCheck(); }
bool CGameScript_ButtonSpriteTask::IsCheckOnNow() const { return m_pButton && m_pButton->IsCheckOnNow(); }
bool CGameScript_ButtonSpriteTask::IsCheckOffNow() const { return m_pButton && m_pButton->IsCheckOffNow(); }
bool CGameScript_ButtonSpriteTask::IsDisable() const { return m_pButton && m_pButton->IsDisable(); }

// ---- particles ----------------------------------------------------------------------------------

Base::CRandom& CGameScript_ParticleSpriteTask::GetRandom() {
  static Base::CRandom random;
  return random;
}

void CGameScript_ParticleSpriteTask::Release() {
  m_bLoaded = false;
  m_Angle = m_Speed = m_Emitters = 0;
  m_Particles.clear();
  for (ITexture*& texture : m_pTextures) {
    if (texture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(texture);
    texture = nullptr;
  }
}

bool CGameScript_ParticleSpriteTask::Load(const std::string& file0, const std::string& file1,
                                          const std::string& file2, const std::string& file3,
                                          const std::string& file4, int angle, int speed, int emitters) {
  Release();
  m_Angle = angle;
  m_Speed = speed;
  m_Emitters = emitters;
  m_bLoaded = true;
  const std::string* files[kKinds] = {&file0, &file1, &file2, &file3, &file4};
  if (m_pTexturePool != nullptr)
    for (int k = 0; k < kKinds; ++k) m_pTextures[static_cast<std::size_t>(k)] = m_pTexturePool->GetTexture(*files[k], 1);
  for (int i = 0; i < kWarmUpSteps; ++i) _Step();
  m_Bright = 255;
  return true;
}

void CGameScript_ParticleSpriteTask::SetBright(int value) { m_Bright = ClampBright(value); }

void CGameScript_ParticleSpriteTask::_Emit(Base::CRandom& random) {
  int kind = static_cast<int>(random.Next() % kKinds);
  ITexture* texture = nullptr;
  for (int tries = 0; tries < kKinds; ++tries, kind = (kind + 1) % kKinds) {
    texture = m_pTextures[static_cast<std::size_t>(kind)];
    if (texture != nullptr) break;
  }
  // A field without any picture has nothing to emit.
  if (texture == nullptr) return;
  const SIZE size = texture->GetSize();
  const float areaW = static_cast<float>(m_AreaWidth), areaH = static_cast<float>(m_AreaHeight);
  auto below = [&random](int n) { return static_cast<float>(random.NextBelow(static_cast<std::uint32_t>(std::max(n, 0)))); };
  Particle p;
  p.kind = kind;
  const int a = m_Angle;
  if ((a >= 0 && a <= 45) || (a >= 315 && a <= 360)) {
    p.x = static_cast<float>(-size.cx);
    p.y = below(2 * m_AreaHeight) - areaH * 0.5f;
  } else if (a >= 46 && a <= 135) {
    p.x = below(2 * m_AreaWidth) - areaW * 0.5f;
    p.y = areaH;
  } else if (a >= 136 && a <= 225) {
    p.x = areaW;
    p.y = below(2 * m_AreaHeight) - areaH * 0.5f;
  } else {
    p.x = below(2 * m_AreaWidth) - areaW * 0.5f;
    p.y = static_cast<float>(-size.cy);
  }
  // A negative speed means nothing sensible: it counts as still.
  const int s = std::max(m_Speed, 0);
  const float speed = static_cast<float>(s) + (below(s) - static_cast<float>(s) / 3.0f) / 10.0f;
  const float degrees =
      static_cast<float>(a) + static_cast<float>(static_cast<int>(random.Next() % 100) - 33) / 60.0f;
  const float theta = degrees * std::numbers::pi_v<float> / 180.0f;
  // The first pictures drift faster.
  static constexpr float kKindFactor[kKinds] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f};
  p.vx = std::cos(theta) * speed * kKindFactor[kind];
  p.vy = -std::sin(theta) * speed * kKindFactor[kind];
  m_Particles.push_back(p);
}

void CGameScript_ParticleSpriteTask::_Step() {
  if (!m_bLoaded) return;
  Base::CRandom& random = GetRandom();
  for (int i = 0; i < m_Emitters; ++i) {
    if (random.Next() % kEmitChance != 0) continue;
    if (m_Particles.size() >= static_cast<std::size_t>(m_Emitters) * kParticlesPerEmitter) continue;
    _Emit(random);
  }
  const float areaW = static_cast<float>(m_AreaWidth), areaH = static_cast<float>(m_AreaHeight);
  for (Particle& p : m_Particles) {
    if (!p.alive || p.out) continue;
    p.x += p.vx;
    p.y += p.vy;
    const SIZE size = m_pTextures[static_cast<std::size_t>(p.kind)]->GetSize();
    const bool outX = p.vx >= 0.0f ? p.x > areaW : p.x < static_cast<float>(-size.cx);
    const bool outY = p.vy >= 0.0f ? p.y > areaH : p.y < static_cast<float>(-size.cy);
    if (outX || outY) p.out = true;
  }
  std::erase_if(m_Particles, [](const Particle& p) { return !p.alive || p.out; });
}

void CGameScript_ParticleSpriteTask::Draw() {
  if (!m_bLoaded) return;
  D3DMATRIX scale;
  const D3DCOLOR color = WhiteWithAlpha(m_Bright);
  for (const Particle& p : m_Particles) {
    if (!p.alive || p.out) continue;
    Base::MatrixScaling(&scale, p.scale, p.scale, 0.0f);
    m_pTextures[static_cast<std::size_t>(p.kind)]->DrawTransformAdd(scale, p.x, p.y, color);
  }
}

// ---- sound --------------------------------------------------------------------------------------

void CGameScript_SoundTask::SetVolumeLevel(int level) {
  m_Volume = level;
  m_Sound.SetVolumeLevel(GroupLevel(level));
}

}  // namespace VeskGameSDK4th::GameFrameWithScript
