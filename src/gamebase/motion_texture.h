// Motion textures: one picture (a texture, or a private copy of one cell of a
// divided texture) shown at a position with an alpha, animated between an
// invisible or displaced start pose and the plain end pose. Play runs the
// motion forward, PlayReverse runs it back; owners update it once a frame.
#pragma once

#include "gamebase/task.h"
#include "graphics/texture.h"
#include "graphics/texture_single.h"
#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::GameBase {

class CMotionTextureBase : public ITask {
 public:
  using ITexture = Base::Graphics::ITexture;

  enum State : int { kStart = 0, kPlay = 1, kEnd = 2, kPlayReverse = 3 };

  CMotionTextureBase();
  CMotionTextureBase(const CMotionTextureBase&) = delete;
  CMotionTextureBase& operator=(const CMotionTextureBase&) = delete;

  void OnAdd() override {}
  void Update() override;
  void Draw() override;
  // Copies the cell of the divided texture again into a fresh own texture.
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void OnRemove() override {}
  ~CMotionTextureBase() override;

  virtual void SetDivideTexture(ITexture* texture, int columns, int rows, int column, int row);
  virtual void SetTexture(ITexture* texture);
  // Forgets the picture; only the own copy of a cell is released.
  virtual void ReleaseTexture();
  virtual ITexture* GetTexture();
  virtual void Play();
  virtual void PlayReverse();
  virtual void SetEnd();
  virtual void Reset();
  virtual void SetPosition(int x, int y);
  // Clamped to 0..255.
  virtual void SetAlpha(int alpha);
  virtual void SetSourceRect(int left, int top, int right, int bottom);
  // Read when a motion starts or a pose is set.
  virtual void SetMotionTime(int frames);
  virtual bool IsMoved();
  virtual bool IsPlayAny();
  virtual bool IsPlay();
  virtual bool IsPlayReverse();
  virtual POINT GetPosition();
  virtual int GetAlpha();
  virtual RECT GetSourceRect();
  virtual int GetMotionTime();

  // Hooks of the subclasses.
  virtual void _OnPlay() {}
  virtual void _OnStopPlay() {}
  virtual void _OnPlayReverse() {}
  virtual void _OnStopPlayReverse() {}
  virtual void _OnSetEnd() {}
  virtual void _OnReset() {}
  // True when the forward motion is complete.
  virtual bool _UpdatePlay() { return true; }
  virtual void _DrawPlay(const D3DMATRIX& /*matrix*/) {}
  // True when the reverse motion is complete.
  virtual bool _UpdatePlayReverse() { return true; }
  virtual void _DrawPlayReverse(const D3DMATRIX& /*matrix*/) {}
  virtual void _UpdateEnd() {}
  // The plain picture at the position with the alpha.
  virtual void _DrawEnd(const D3DMATRIX& matrix);
  virtual void _UpdateStart() {}
  virtual void _DrawStart(const D3DMATRIX& /*matrix*/) {}

  // An owner's pair and integer, only stored.
  virtual void SetUserPoint(int x, int y);
  virtual POINT GetUserPoint();
  virtual void SetUserValue(int value);
  virtual int GetUserValue();

  // The current pose through the caller's matrix, which applies in the
  // picture's own space (origin at its top-left corner) before the move to
  // the position.
  virtual void DrawMatrix(const D3DMATRIX& matrix);

  int GetState() const { return m_State; }

 protected:
  // M x T(position): the world matrix of an unanimated draw.
  D3DMATRIX _PlacedMatrix(const D3DMATRIX& matrix, float dx = 0.0f, float dy = 0.0f) const;
  // The source rectangle drawn at (0, 0, w, h) through the world matrix.
  void _DrawWorld(const D3DMATRIX& world, D3DCOLOR color);
  D3DCOLOR _Color(int alpha) const { return (static_cast<std::uint32_t>(alpha) << 24) | 0xFFFFFFu; }

  ITexture* m_pTexture = nullptr;
  Base::Graphics::CTextureSingle m_OwnTexture;
  ITexture* m_pDivideTexture = nullptr;
  int m_Columns = 0;
  int m_Rows = 0;
  int m_CellColumn = 0;
  int m_CellRow = 0;
  int m_State = kStart;
  int m_X = 0;
  int m_Y = 0;
  int m_Alpha = 255;
  RECT m_SourceRect{0, 0, 0, 0};
  int m_MotionTime = 0;
  POINT m_UserPoint{0, 0};
  int m_UserValue = -1;

 private:
  bool _CopyCell();
};

// No motion: the plain picture as soon as it is played forward.
class CNullMotionTexture : public CMotionTextureBase {
 public:
  CNullMotionTexture() { Reset(); }
  void _DrawPlay(const D3DMATRIX& matrix) override { _DrawEnd(matrix); }
};

class IMotionTextureFactory {
 public:
  virtual CMotionTextureBase* Create(int kind) = 0;
  virtual void Destroy(CMotionTextureBase* texture) = 0;
  virtual ~IMotionTextureFactory() = default;
};

// Kinds 1..43; every other kind (0 and negatives too) is the null kind.
class CMotionTextureFactory : public IMotionTextureFactory {
 public:
  CMotionTextureBase* Create(int kind) override;
  void Destroy(CMotionTextureBase* texture) override;
};

// Stage-0 filters on the calling thread's device (1 point, 2 linear).
void SetTextureFilterCurrent(int minFilter, int magFilter);
void SetTextureFilterLinear();

}  // namespace VeskGameSDK4th::GameBase
