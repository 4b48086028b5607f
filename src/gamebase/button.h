// Buttons: a picture cut into equal cells that shows one cell per look
// (normal, pointer over, checked, checked with pointer over, disabled), a
// hit rectangle, and a check state that a click toggles. Buttons are plain
// objects: their owner feeds them the pointer every frame and draws them.
#pragma once

#include "base/counter.h"
#include "gamebase/divide_texture.h"
#include "graphics/texture.h"

namespace VeskGameSDK4th::GameBase {

// Where an owner puts the pointer while it blocks input (and where it puts a
// button that is not offered): out of every hit, so no button reacts there.
inline constexpr int kPointerFarAway = -9999;

class IButton {
 public:
  virtual void Release() = 0;
  virtual bool IsValid() const = 0;
  virtual void SetEnableUnchecked(bool enable) = 0;
  virtual void SetEnableChecked(bool enable) = 0;
  virtual bool IsEnableUnchecked() const = 0;
  virtual bool IsEnableChecked() const = 0;
  virtual void SetAutoRelease(bool autoRelease) = 0;
  virtual void SetAutoReleaseFrame(int frames) = 0;
  virtual bool IsAutoRelease() const = 0;
  virtual int GetAutoReleaseFrame() const = 0;
  virtual void SetIntersectModeAlpha(bool alpha) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual POINT GetPosition() const = 0;
  virtual SIZE GetSize() const = 0;
  virtual void SetHitRect(int left, int top, int right, int bottom) = 0;
  virtual RECT GetHitRect() const = 0;
  virtual bool Update(int x, int y, bool clicked) = 0;
  virtual void UpdateAutoRelease() = 0;
  virtual void DrawMatrix(D3DCOLOR color, const D3DMATRIX& matrix) = 0;
  virtual void Draw(D3DCOLOR color) = 0;
  virtual void Recreate() = 0;
  virtual bool IsHitEnable(int x, int y) const = 0;
  virtual bool IsMouseOver() const = 0;
  virtual bool IsHit(int x, int y) const = 0;
  virtual bool IsMouseEnter() const = 0;
  virtual bool IsCheck() const = 0;
  virtual bool IsCheckOnNow() const = 0;
  virtual bool IsCheckOffNow() const = 0;
  virtual bool IsDisable() const = 0;
  virtual void SetCheck() = 0;
  virtual void ResetCheck() = 0;
  virtual void SetDisable() = 0;
  virtual ~IButton() = default;
};

class CButton : public IButton {
 public:
  using ITexture = Base::Graphics::ITexture;

  enum Look { kLookNormal, kLookOver, kLookChecked, kLookCheckedOver, kLookDisabled, kLookCount };
  static constexpr int kUnsetHit = -99999;

  CButton() = default;
  ~CButton() override { Release(); }

  void Release() override;
  bool IsValid() const override { return m_pTexture != nullptr; }
  void SetEnableUnchecked(bool enable) override { m_bEnableUnchecked = enable; }
  void SetEnableChecked(bool enable) override { m_bEnableChecked = enable; }
  bool IsEnableUnchecked() const override { return m_bEnableUnchecked; }
  bool IsEnableChecked() const override { return m_bEnableChecked; }
  void SetAutoRelease(bool autoRelease) override { m_bAutoRelease = autoRelease; }
  void SetAutoReleaseFrame(int frames) override { m_AutoReleaseFrame = frames; }
  bool IsAutoRelease() const override { return m_bAutoRelease; }
  int GetAutoReleaseFrame() const override { return m_AutoReleaseFrame; }
  void SetIntersectModeAlpha(bool alpha) override { m_bIntersectAlpha = alpha; }
  // Also makes the hit rectangle the cell at the new position.
  void SetPosition(int x, int y) override;
  POINT GetPosition() const override { return {m_X, m_Y}; }
  SIZE GetSize() const override { return m_Divide.GetCellSize(); }
  void SetHitRect(int left, int top, int right, int bottom) override { m_Hit = {left, top, right, bottom}; }
  RECT GetHitRect() const override { return m_Hit; }
  // Once a frame with the pointer and whether it was clicked; true when this
  // click toggled the button.
  bool Update(int x, int y, bool clicked) override;
  // Once a frame: an auto-release button springs back after its frames.
  void UpdateAutoRelease() override;
  void DrawMatrix(D3DCOLOR color, const D3DMATRIX& matrix) override;
  void Draw(D3DCOLOR color) override;
  // Creates again from the stored arguments (after the texture was rebuilt),
  // keeping position, hit rectangle and state.
  void Recreate() override;
  bool IsHitEnable(int x, int y) const override { return _IsReact() && _IsIntersect(x, y); }
  bool IsMouseOver() const override { return _IsReact() && m_bMouseOver; }
  bool IsHit(int x, int y) const override { return _IsIntersect(x, y); }
  bool IsMouseEnter() const override { return m_bMouseEnter; }
  bool IsCheck() const override { return IsValid() && m_bCheck; }
  bool IsCheckOnNow() const override { return IsValid() && m_bCheckOnNow; }
  bool IsCheckOffNow() const override { return IsValid() && m_bCheckOffNow; }
  bool IsDisable() const override { return IsValid() && m_bDisable; }
  // Checking or unchecking also enables the button.
  void SetCheck() override;
  void ResetCheck() override;
  void SetDisable() override;

  // The looks are given as (column, row) pairs in the order of Look. A grid
  // count below 1 counts as 1.
  virtual bool Create(ITexture* texture, int columns, int rows, int normalColumn, int normalRow, int overColumn,
                      int overRow, int checkedColumn, int checkedRow, int checkedOverColumn, int checkedOverRow,
                      int disabledColumn, int disabledRow);

  // The look drawn now (a Look value).
  int GetCurrentLook() const;

 protected:
  virtual bool _IsIntersect(int x, int y) const;
  virtual bool _IsOpaqueAt(int x, int y) const;
  // Whether the pointer and clicks count in the present state.
  bool _IsReact() const;

 private:
  ITexture* m_pTexture = nullptr;
  CDivideTexture m_Divide;
  int m_Columns = 0;
  int m_Rows = 0;
  POINT m_Cells[kLookCount]{};
  int m_X = 0;
  int m_Y = 0;
  RECT m_Hit{kUnsetHit, kUnsetHit, kUnsetHit, kUnsetHit};
  bool m_bEnableUnchecked = true;
  bool m_bEnableChecked = false;
  bool m_bAutoRelease = false;
  int m_AutoReleaseFrame = 7;
  bool m_bIntersectAlpha = false;
  bool m_bMouseOver = false;
  bool m_bMouseEnter = false;
  bool m_bCheck = false;
  bool m_bCheckOnNow = false;
  bool m_bCheckOffNow = false;
  bool m_bDisable = false;
  int m_AutoReleaseCount = 0;
};

// A button that squashes and stretches back when the pointer enters it.
class CButtonEx : public CButton {
 public:
  // The animation's counter runs from 0 to this over kAnimationSteps frames.
  static constexpr int kAnimationEnd = 128;
  static constexpr int kAnimationSteps = 8;

  void UpdateAutoRelease() override;
  void DrawMatrix(D3DCOLOR color, const D3DMATRIX& matrix) override;
  void Draw(D3DCOLOR color) override;

  void SetSizeFactor(float factor) { m_SizeFactor = factor; }
  float GetSizeFactor() const { return m_SizeFactor; }
  bool IsAnimating() const { return m_bAnimating; }
  int GetAnimationValue() const { return m_Counter.GetValue(); }

 private:
  bool m_bAnimating = false;
  Base::CLinearCounter m_Counter;
  float m_SizeFactor = 1.0f;
};

}  // namespace VeskGameSDK4th::GameBase
