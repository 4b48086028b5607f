// The scroll layers: one picture repeated four times in a row (X) or a
// column (Y), sliding endlessly at a constant speed, for moving backgrounds.
// The horizontal layer follows the screen scale; the vertical one does not.
#pragma once

#include <string>

#include "graphics/texture_multi.h"
#include "talk/cg/talk_cg_image_task_base.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkCgImageScroll : public ITalkCgImageTaskBase {
 public:
  ~CTalkCgImageScroll() override;

  void Update() override;
  void Suspend() override { m_Texture.SaveAndRelease(); }
  void Resume() override { m_Texture.RecreateSaved(); }

  void SetPosition(int x, int y) override {
    m_X = static_cast<float>(x);
    m_Y = static_cast<float>(y);
  }
  void SetRotate(int angle, int cx, int cy) override {
    m_Angle = angle;
    m_CenterX = cx;
    m_CenterY = cy;
  }
  void SetAlpha(int alpha) override { m_Alpha = alpha; }
  void SetDrawMode(int mode) override { m_DrawMode = mode; }
  POINT GetPosition() override { return {static_cast<LONG>(m_X), static_cast<LONG>(m_Y)}; }
  void GetRotate(int* angle, POINT* center) override;
  int GetAlpha() override { return m_Alpha; }
  int GetDrawMode() override { return m_DrawMode; }
  SIZE GetSize() override { return m_Texture.GetSize(); }
  void SetShakeOffset(int x, int y) override {
    m_ShakeX = x;
    m_ShakeY = y;
  }
  POINT GetShakeOffset() override { return {m_ShakeX, m_ShakeY}; }

  // The picture and the speed (pixels a frame); false when the file does
  // not load.
  virtual bool Load(const std::string& file, float speed);

  float GetX() const { return m_X; }
  float GetY() const { return m_Y; }
  float GetSpeed() const { return m_Speed; }

 protected:
  explicit CTalkCgImageScroll(bool vertical) : m_bVertical(vertical) {}
  // The four copies through the world matrix; `unit` is the scale of the
  // picture and of its offsets.
  void _DrawCopies(float unit);

  const bool m_bVertical;
  VeskGameSDK4th::Base::Graphics::CTextureMulti m_Texture;
  float m_X = 0.0f;
  float m_Y = 0.0f;
  int m_ShakeX = 0;
  int m_ShakeY = 0;
  // Unclamped: 256, the value after loading, has no bits in the top byte.
  int m_Alpha = 256;
  float m_Speed = 0.0f;
  int m_Angle = 0;
  int m_CenterX = 0;
  int m_CenterY = 0;
  int m_DrawMode = 0;
};

class CTalkCgImageScrollX : public CTalkCgImageScroll {
 public:
  CTalkCgImageScrollX() : CTalkCgImageScroll(false) {}
  void Draw() override { _DrawCopies(_ScreenScale()); }
  int GetKind() override { return 9; }
};

class CTalkCgImageScrollY : public CTalkCgImageScroll {
 public:
  CTalkCgImageScrollY() : CTalkCgImageScroll(true) {}
  void Draw() override { _DrawCopies(1.0f); }
  int GetKind() override { return 10; }
};

}  // namespace VeskGameSDK4th::GameLibrary
