// The animated motion textures. Each holds one to three counters that run
// over the motion time together; the start pose shows nothing and the end
// pose the plain picture, so only the play draw differs between kinds. One
// template per family; the numbered class names are what owners construct.
#pragma once

#include <cstdint>

#include "base/counter.h"
#include "gamebase/motion_texture.h"

namespace VeskGameSDK4th::GameBase {

// Counters set, stepped and tested together by the hooks.
class CCountedMotionTexture : public CMotionTextureBase {
 public:
  void _OnPlay() override;
  void _OnPlayReverse() override;
  void _OnSetEnd() override;
  void _OnReset() override;
  bool _UpdatePlay() override;
  bool _UpdatePlayReverse() override;
  void _DrawPlayReverse(const D3DMATRIX& matrix) override { _DrawPlay(matrix); }

 protected:
  struct CounterRange {
    Base::ICounter* counter = nullptr;
    int start = 0;
    int end = 0;
  };
  // Subclasses list their counters in their constructors, in member order.
  void _AddCounter(Base::ICounter* counter, int start, int end);
  // Alpha byte of a fading draw: (counter x alpha) / 256.
  D3DCOLOR _FadeColor(const Base::ICounter& alphaCounter) const {
    return _Color((alphaCounter.GetValue() * m_Alpha) / 256);
  }
  // Every draw but the fade-free ones: the source rectangle through
  // motion x M x T(position).
  void _DrawMotion(const D3DMATRIX& motion, const D3DMATRIX& matrix, D3DCOLOR color);

 private:
  void _SetAll();
  void _Resume();

  CounterRange m_Counters[3];
  int m_CounterCount = 0;
};

class CFadeMotionTexture : public CCountedMotionTexture {
 public:
  CFadeMotionTexture();
  void _DrawPlay(const D3DMATRIX& matrix) override;

 protected:
  Base::CLinearCounter m_AlphaCounter;
};

// ---- Zoom ------------------------------------------------------------------

// How one scale factor follows the zoom counter c.
enum class ZoomCurve : std::uint8_t {
  kOne,          // 1
  kGrow,         // c / 1024
  kShrink,       // (1024 - c) / 1024 + 1
  kCos07,        // 1 + 0.7 cos(c)
  kSin06,        // 1 + 0.6 sin(c)
  kSin06Half,    // 1 + 0.6 sin(c + 256)
  kCos,          // 1 + cos(c)
  kCosHalf,      // 1 + cos(c + 256)
  kSin,          // sin(c)
};

struct ZoomRow {
  int start, end;
  ZoomCurve sx, sy;
  float pivotX, pivotY;  // fractions of the width and height
};

// Rows 1..12 (index 0 unused).
extern const ZoomRow kZoomRows[13];
float ZoomFactor(ZoomCurve curve, int c);

template <int N, bool Fade>
class CZoomMotionTextureT : public CCountedMotionTexture {
  static_assert(N >= 1 && N <= 12);

 public:
  CZoomMotionTextureT() {
    _AddCounter(&m_ZoomCounter, kZoomRows[N].start, kZoomRows[N].end);
    if (Fade) _AddCounter(&m_AlphaCounter, 0, 256);
    Reset();
  }
  void _DrawPlay(const D3DMATRIX& matrix) override;

 protected:
  Base::CLinearCounter m_ZoomCounter;
  Base::CLinearCounter m_AlphaCounter;
};

// The zoom's motion matrix about its pivot for counter value c on a w x h picture.
D3DMATRIX ZoomMotionMatrix(const ZoomRow& row, int c, float w, float h);

// ---- Rotate ----------------------------------------------------------------

enum class RotateScale : std::uint8_t { kGrow, kShrink, kNone };

// Angle in 512ths of a turn for the angle counter's value: an eased-out
// quarter sine over two full turns.
int RotateAngle(int angleCounter);
D3DMATRIX RotateMotionMatrix(int angleCounter, int scaleCounter, RotateScale scale, float w, float h);

template <RotateScale Scale, bool Fade>
class CRotateMotionTextureT : public CCountedMotionTexture {
 public:
  CRotateMotionTextureT() {
    _AddCounter(&m_AngleCounter, 0, 1024);
    _AddCounter(&m_ScaleCounter, 0, 1024);
    if (Fade) _AddCounter(&m_AlphaCounter, 0, 256);
    Reset();
  }
  void _DrawPlay(const D3DMATRIX& matrix) override;

 protected:
  Base::CLinearCounter m_AngleCounter;
  Base::CLinearCounter m_ScaleCounter;
  Base::CLinearCounter m_AlphaCounter;
};

// ---- Move ------------------------------------------------------------------

struct MoveRow {
  int end;          // the move counter runs 0..end
  int shift;        // sine index = (c >> shift) + offset
  int offset;
  bool up;          // amplitude -half (up first) or +half
};
extern const MoveRow kMoveRows[7];
// Vertical offset in pixels for the move counter's value on a picture h high.
int MoveOffset(const MoveRow& row, int c, int h);

template <int N, bool Fade>
class CMoveMotionTextureT : public CCountedMotionTexture {
  static_assert(N >= 1 && N <= 6);

 public:
  CMoveMotionTextureT() {
    _AddCounter(&m_MoveCounter, 0, kMoveRows[N].end);
    if (Fade) _AddCounter(&m_AlphaCounter, 0, 256);
    Reset();
  }
  void _DrawPlay(const D3DMATRIX& matrix) override;

 protected:
  Base::CLinearCounter m_MoveCounter;
  Base::CLinearCounter m_AlphaCounter;
};

// ---- Slide -----------------------------------------------------------------

// Slides horizontally along a quadratic curve while fading; the forward and
// the reverse motion have slides of their own, the reverse always starting
// at its own start.
class CSlideFadeMotionTexture : public CMotionTextureBase {
 public:
  CSlideFadeMotionTexture() { Reset(); }

  // Offsets in pixels from the position; a sign of 1 eases in, -1 eases out.
  void SetSlide(int forwardStart, int forwardEnd, int forwardSign, int reverseStart, int reverseEnd,
                int reverseSign);

  void _OnPlay() override;
  void _OnPlayReverse() override;
  void _OnSetEnd() override;
  void _OnReset() override;
  bool _UpdatePlay() override;
  bool _UpdatePlayReverse() override;
  void _DrawPlay(const D3DMATRIX& matrix) override;
  void _DrawPlayReverse(const D3DMATRIX& matrix) override { _DrawPlay(matrix); }

 protected:
  void _SetForward();
  void _SetReverse();

  Base::CLinearCounter m_AlphaCounter;
  Base::CQuadraticCounter m_SlideCounter;
  // No slide until an owner sets one.
  int m_ForwardStart = 0;
  int m_ForwardEnd = 0;
  int m_ForwardSign = 1;
  int m_ReverseStart = 0;
  int m_ReverseEnd = 0;
  int m_ReverseSign = 1;
};

// ---- The numbered classes ---------------------------------------------------

#define VESK_MOTION_CLASS(Name, ...) \
  class Name final : public __VA_ARGS__ {};

VESK_MOTION_CLASS(CZoom1MotionTexture, CZoomMotionTextureT<1, false>)
VESK_MOTION_CLASS(CZoom2MotionTexture, CZoomMotionTextureT<2, false>)
VESK_MOTION_CLASS(CZoom3MotionTexture, CZoomMotionTextureT<3, false>)
VESK_MOTION_CLASS(CZoom4MotionTexture, CZoomMotionTextureT<4, false>)
VESK_MOTION_CLASS(CZoom5MotionTexture, CZoomMotionTextureT<5, false>)
VESK_MOTION_CLASS(CZoom6MotionTexture, CZoomMotionTextureT<6, false>)
VESK_MOTION_CLASS(CZoom7MotionTexture, CZoomMotionTextureT<7, false>)
VESK_MOTION_CLASS(CZoom8MotionTexture, CZoomMotionTextureT<8, false>)
VESK_MOTION_CLASS(CZoom9MotionTexture, CZoomMotionTextureT<9, false>)
VESK_MOTION_CLASS(CZoom10MotionTexture, CZoomMotionTextureT<10, false>)
VESK_MOTION_CLASS(CZoom11MotionTexture, CZoomMotionTextureT<11, false>)
VESK_MOTION_CLASS(CZoom12MotionTexture, CZoomMotionTextureT<12, false>)
VESK_MOTION_CLASS(CZoomFade1MotionTexture, CZoomMotionTextureT<1, true>)
VESK_MOTION_CLASS(CZoomFade2MotionTexture, CZoomMotionTextureT<2, true>)
VESK_MOTION_CLASS(CZoomFade3MotionTexture, CZoomMotionTextureT<3, true>)
VESK_MOTION_CLASS(CZoomFade4MotionTexture, CZoomMotionTextureT<4, true>)
VESK_MOTION_CLASS(CZoomFade5MotionTexture, CZoomMotionTextureT<5, true>)
VESK_MOTION_CLASS(CZoomFade6MotionTexture, CZoomMotionTextureT<6, true>)
VESK_MOTION_CLASS(CZoomFade7MotionTexture, CZoomMotionTextureT<7, true>)
VESK_MOTION_CLASS(CZoomFade8MotionTexture, CZoomMotionTextureT<8, true>)
VESK_MOTION_CLASS(CZoomFade9MotionTexture, CZoomMotionTextureT<9, true>)
VESK_MOTION_CLASS(CZoomFade10MotionTexture, CZoomMotionTextureT<10, true>)
VESK_MOTION_CLASS(CZoomFade11MotionTexture, CZoomMotionTextureT<11, true>)
VESK_MOTION_CLASS(CZoomFade12MotionTexture, CZoomMotionTextureT<12, true>)
VESK_MOTION_CLASS(CRotate1MotionTexture, CRotateMotionTextureT<RotateScale::kGrow, false>)
VESK_MOTION_CLASS(CRotateFade1MotionTexture, CRotateMotionTextureT<RotateScale::kGrow, true>)
VESK_MOTION_CLASS(CRotate2MotionTexture, CRotateMotionTextureT<RotateScale::kShrink, false>)
VESK_MOTION_CLASS(CRotateFade2MotionTexture, CRotateMotionTextureT<RotateScale::kNone, true>)
VESK_MOTION_CLASS(CMove1MotionTexture, CMoveMotionTextureT<1, false>)
VESK_MOTION_CLASS(CMove2MotionTexture, CMoveMotionTextureT<2, false>)
VESK_MOTION_CLASS(CMove3MotionTexture, CMoveMotionTextureT<3, false>)
VESK_MOTION_CLASS(CMove4MotionTexture, CMoveMotionTextureT<4, false>)
VESK_MOTION_CLASS(CMove5MotionTexture, CMoveMotionTextureT<5, false>)
VESK_MOTION_CLASS(CMove6MotionTexture, CMoveMotionTextureT<6, false>)
VESK_MOTION_CLASS(CMoveFade1MotionTexture, CMoveMotionTextureT<1, true>)
VESK_MOTION_CLASS(CMoveFade2MotionTexture, CMoveMotionTextureT<2, true>)
VESK_MOTION_CLASS(CMoveFade3MotionTexture, CMoveMotionTextureT<3, true>)
VESK_MOTION_CLASS(CMoveFade4MotionTexture, CMoveMotionTextureT<4, true>)
VESK_MOTION_CLASS(CMoveFade5MotionTexture, CMoveMotionTextureT<5, true>)
VESK_MOTION_CLASS(CMoveFade6MotionTexture, CMoveMotionTextureT<6, true>)

#undef VESK_MOTION_CLASS

// ---- Template draws -----------------------------------------------------------

template <int N, bool Fade>
void CZoomMotionTextureT<N, Fade>::_DrawPlay(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  const float w = static_cast<float>(m_SourceRect.right - m_SourceRect.left);
  const float h = static_cast<float>(m_SourceRect.bottom - m_SourceRect.top);
  const D3DMATRIX motion = ZoomMotionMatrix(kZoomRows[N], m_ZoomCounter.GetValue(), w, h);
  SetTextureFilterCurrent(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  _DrawMotion(motion, matrix, Fade ? _FadeColor(m_AlphaCounter) : _Color(m_Alpha));
  SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
}

template <RotateScale Scale, bool Fade>
void CRotateMotionTextureT<Scale, Fade>::_DrawPlay(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  const float w = static_cast<float>(m_SourceRect.right - m_SourceRect.left);
  const float h = static_cast<float>(m_SourceRect.bottom - m_SourceRect.top);
  const D3DMATRIX motion = RotateMotionMatrix(m_AngleCounter.GetValue(), m_ScaleCounter.GetValue(), Scale, w, h);
  SetTextureFilterCurrent(D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  _DrawMotion(motion, matrix, Fade ? _FadeColor(m_AlphaCounter) : _Color(m_Alpha));
  SetTextureFilterCurrent(D3DTEXF_POINT, D3DTEXF_POINT);
}

template <int N, bool Fade>
void CMoveMotionTextureT<N, Fade>::_DrawPlay(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  const int dy = MoveOffset(kMoveRows[N], m_MoveCounter.GetValue(), m_SourceRect.bottom - m_SourceRect.top);
  _DrawWorld(_PlacedMatrix(matrix, 0.0f, static_cast<float>(dy)), Fade ? _FadeColor(m_AlphaCounter) : _Color(m_Alpha));
}

}  // namespace VeskGameSDK4th::GameBase
