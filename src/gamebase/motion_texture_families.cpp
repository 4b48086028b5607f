/*
 * Implements the fade, zoom, rotate, move and slide motions as counters that step once per update
 * and formulas that turn a counter value into a matrix, an offset or an alpha. The counted motions
 * share one set of hooks: they register their counters, and playing, turning round, ending and
 * resetting then work on the whole set. The slide motion has its own hooks because its way back is
 * a separate path rather than the forward one reversed.
 */
#include "gamebase/motion_texture_families.h"

#include "base/matrix.h"
#include "base/sin_table.h"

namespace VeskGameSDK4th::GameBase {

using Base::CSinTable;

// ---- Counted hooks -------------------------------------------------------------

void CCountedMotionTexture::_AddCounter(Base::ICounter* counter, int start, int end) {
  // Up to three counters are held and a further one is ignored. The pointer is stored as given, so
  // the counter must live as long as the motion.
  if (m_CounterCount >= 3) return;
  m_Counters[m_CounterCount++] = {counter, start, end};
}

// A motion that turns round keeps the counters where they stood.
void CCountedMotionTexture::_OnPlay() { _Resume(); }

void CCountedMotionTexture::_OnPlayReverse() { _Resume(); }

void CCountedMotionTexture::_Resume() {
  for (int i = 0; i < m_CounterCount; ++i) {
    const CounterRange& r = m_Counters[i];
    // The position is read before Set and written back after it, so the motion goes on from the
    // same step. It is a step number, not a fraction: after a change of motion time from 30 to 60,
    // step 10 of 30 becomes step 10 of 60.
    const int position = r.counter->GetPosition();
    r.counter->Set(r.start, r.end, m_MotionTime);
    r.counter->SetPosition(position);
  }
}

void CCountedMotionTexture::_SetAll() {
  for (int i = 0; i < m_CounterCount; ++i) m_Counters[i].counter->Set(m_Counters[i].start, m_Counters[i].end, m_MotionTime);
}

// The counter's own step count: a motion time of 0 is one step, so the end
// is position 1, not 0.
void CCountedMotionTexture::_OnSetEnd() {
  _SetAll();
  for (int i = 0; i < m_CounterCount; ++i) m_Counters[i].counter->SetPosition(m_Counters[i].counter->GetSteps());
}

void CCountedMotionTexture::_OnReset() {
  _SetAll();
  for (int i = 0; i < m_CounterCount; ++i) m_Counters[i].counter->SetPosition(0);
}

bool CCountedMotionTexture::_UpdatePlay() {
  bool done = true;
  for (int i = 0; i < m_CounterCount; ++i) {
    // Next stands outside the && so that every counter advances even when an earlier one is
    // unfinished. With no counters the motion is complete at its first update.
    m_Counters[i].counter->Next();
    done = done && m_Counters[i].counter->IsEnd();
  }
  return done;
}

bool CCountedMotionTexture::_UpdatePlayReverse() {
  bool done = true;
  for (int i = 0; i < m_CounterCount; ++i) {
    m_Counters[i].counter->Prev();
    done = done && m_Counters[i].counter->IsStart();
  }
  return done;
}

void CCountedMotionTexture::_DrawMotion(const D3DMATRIX& motion, const D3DMATRIX& matrix, D3DCOLOR color) {
  D3DMATRIX moved;
  // The motion applies in the picture's own space, then the caller's matrix, then the move to the
  // position. Swapping the factors would make the motion's pivot depend on the caller's matrix.
  Base::MatrixMultiply(&moved, &motion, &matrix);
  _DrawWorld(_PlacedMatrix(moved), color);
}

// ---- Fade ----------------------------------------------------------------------

CFadeMotionTexture::CFadeMotionTexture() {
  _AddCounter(&m_AlphaCounter, 0, 256);
  Reset();
}

void CFadeMotionTexture::_DrawPlay(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  SetTextureFilterLinear();
  _DrawWorld(_PlacedMatrix(matrix), _FadeColor(m_AlphaCounter));
  SetTextureFilterLinear();
}

// ---- Zoom ----------------------------------------------------------------------

namespace {
float Sin(int i) { return static_cast<float>(CSinTable::Get(static_cast<unsigned>(i))) / 65536.0f; }
// A quarter turn is 128 table steps, so a full turn is 512 and adding 256 flips the sign.
float Cos(int i) { return Sin(i + 128); }
}  // namespace

// Passed to ZoomFactor as c, the second number of each row gives a factor of 1 on both axes, up to
// the table's precision, so the zoom meets the plain end pose without a jump. For example, kCos07
// at 384 is three quarters of a turn, where the cosine is 0. A new row should keep this.
const ZoomRow kZoomRows[13] = {
    {0, 0, ZoomCurve::kOne, ZoomCurve::kOne, 0.0f, 0.0f},
    {0, 1024, ZoomCurve::kGrow, ZoomCurve::kGrow, 0.5f, 0.5f},
    {0, 1024, ZoomCurve::kShrink, ZoomCurve::kShrink, 0.5f, 0.5f},
    {0, 384, ZoomCurve::kCos07, ZoomCurve::kCos07, 0.5f, 0.5f},
    {256, 640, ZoomCurve::kCos07, ZoomCurve::kCos07, 0.5f, 0.5f},
    {0, 512, ZoomCurve::kSin06, ZoomCurve::kSin06Half, 0.5f, 0.5f},
    {0, 512, ZoomCurve::kSin06Half, ZoomCurve::kSin06, 0.5f, 0.5f},
    {0, 128, ZoomCurve::kCos, ZoomCurve::kCosHalf, 0.5f, 0.5f},
    {0, 128, ZoomCurve::kCosHalf, ZoomCurve::kCos, 0.5f, 0.5f},
    {0, 128, ZoomCurve::kOne, ZoomCurve::kSin, 0.5f, 0.0f},
    {0, 128, ZoomCurve::kOne, ZoomCurve::kSin, 0.5f, 1.0f},
    {0, 128, ZoomCurve::kSin, ZoomCurve::kOne, 0.0f, 0.5f},
    {0, 128, ZoomCurve::kSin, ZoomCurve::kOne, 1.0f, 0.5f},
};

float ZoomFactor(ZoomCurve curve, int c) {
  switch (curve) {
    case ZoomCurve::kOne:
      return 1.0f;
    case ZoomCurve::kGrow:
      return static_cast<float>(c) / 1024.0f;
    case ZoomCurve::kShrink:
      // Runs from 2 at c = 0 through 1.5 at 512 down to 1 at 1024.
      return static_cast<float>(1024 - c) / 1024.0f + 1.0f;
    case ZoomCurve::kCos07:
      return 1.0f + 0.7f * Cos(c);
    case ZoomCurve::kSin06:
      return 1.0f + 0.6f * Sin(c);
    case ZoomCurve::kSin06Half:
      return 1.0f + 0.6f * Sin(c + 256);
    case ZoomCurve::kCos:
      return 1.0f + Cos(c);
    case ZoomCurve::kCosHalf:
      return 1.0f + Cos(c + 256);
    case ZoomCurve::kSin:
      return Sin(c);
  }
  return 1.0f;
}

D3DMATRIX ZoomMotionMatrix(const ZoomRow& row, int c, float w, float h) {
  const float px = w * row.pivotX, py = h * row.pivotY;
  D3DMATRIX to, scale, back, a, out;
  Base::MatrixTranslation(&to, -px, -py, 0.0f);
  Base::MatrixScaling(&scale, ZoomFactor(row.sx, c), ZoomFactor(row.sy, c), 1.0f);
  Base::MatrixTranslation(&back, px, py, 0.0f);
  // The pivot moves to the origin, the scale applies, and the pivot moves back, so that point
  // stays still. With w = 200, pivotX = 0.5 and a factor of 2, the left edge goes from 0 to -100,
  // then -200, then -100.
  Base::MatrixMultiply(&a, &to, &scale);
  Base::MatrixMultiply(&out, &a, &back);
  return out;
}

// ---- Rotate --------------------------------------------------------------------

int RotateAngle(int angleCounter) {
  const int k = angleCounter / 8;
  // The sine eases the angle, with 1024 steps, or two full turns, as its peak. At angleCounter
  // 1024, k is 128, a quarter turn, and the angle reaches about 1024, which is upright again.
  return (CSinTable::Get(static_cast<unsigned>(k)) * 1024) >> 16;
}

D3DMATRIX RotateMotionMatrix(int angleCounter, int scaleCounter, RotateScale scale, float w, float h) {
  const int a = RotateAngle(angleCounter);
  const float sn = Sin(a), cs = Cos(a);
  float s = 1.0f;
  if (scale == RotateScale::kGrow) s = static_cast<float>(scaleCounter) / 1024.0f;
  if (scale == RotateScale::kShrink) s = static_cast<float>(1024 - scaleCounter) / 1024.0f + 1.0f;
  D3DMATRIX to, rotate, scaling, back, a1, a2, out;
  Base::MatrixTranslation(&to, -w / 2.0f, -h / 2.0f, 0.0f);
  // The sine sits in the first row because points are row vectors, multiplied from the left. The
  // scale is equal on both axes, so its order against the rotation does not matter, but both must
  // stay between the two translations.
  Base::MatrixSet(&rotate, cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  Base::MatrixScaling(&scaling, s, s, 1.0f);
  Base::MatrixTranslation(&back, w / 2.0f, h / 2.0f, 0.0f);
  Base::MatrixMultiply(&a1, &to, &rotate);
  Base::MatrixMultiply(&a2, &a1, &scaling);
  Base::MatrixMultiply(&out, &a2, &back);
  return out;
}

// ---- Move ----------------------------------------------------------------------

const MoveRow kMoveRows[7] = {
    {0, 0, 0, false},      {1024, 2, 0, true},  {1024, 2, 0, false}, {1024, 1, 0, true},
    {1024, 1, 0, false},   {128, 0, 128, false}, {128, 0, 384, false},
};

int MoveOffset(const MoveRow& row, int c, int h) {
  const int half = h / 2;
  const std::int64_t amplitude = row.up ? -half : half;
  // The shift slows the counter and the offset picks where on the sine it starts. For h = 200 in
  // row 1, c = 512 gives index 128 and an offset of about -100, and c = 1024 gives 256 and returns
  // to 0. Row 5 starts at index 128, so it begins displaced by about 100 and reaches 0 at c = 128.
  const int i = (c >> row.shift) + row.offset;
  // 64 bits: the product of a tall picture's half height and the sine would
  // overflow 32; the shift still rounds toward minus infinity.
  return static_cast<int>((amplitude * CSinTable::Get(static_cast<unsigned>(i))) >> 16);
}

// ---- Slide ---------------------------------------------------------------------

void CSlideFadeMotionTexture::SetSlide(int forwardStart, int forwardEnd, int forwardSign, int reverseStart,
                                       int reverseEnd, int reverseSign) {
  m_ForwardStart = forwardStart;
  m_ForwardEnd = forwardEnd;
  m_ForwardSign = forwardSign;
  m_ReverseStart = reverseStart;
  m_ReverseEnd = reverseEnd;
  m_ReverseSign = reverseSign;
}

void CSlideFadeMotionTexture::_SetForward() {
  // The sign travels in the step count: 30 frames with a sign of -1 pass -30 to Set.
  m_SlideCounter.Set(m_ForwardStart, m_ForwardEnd, m_MotionTime * m_ForwardSign);
}

void CSlideFadeMotionTexture::_SetReverse() {
  m_SlideCounter.Set(m_ReverseStart, m_ReverseEnd, m_MotionTime * m_ReverseSign);
}

void CSlideFadeMotionTexture::_OnPlay() {
  const int alpha = m_AlphaCounter.GetPosition();
  m_AlphaCounter.Set(0, 256, m_MotionTime);
  m_AlphaCounter.SetPosition(alpha);
  const int slide = m_SlideCounter.GetPosition();
  _SetForward();
  // After a reset this is step 0. When a reverse motion is turned round, the step number is
  // carried over to the forward range.
  m_SlideCounter.SetPosition(slide);
}

void CSlideFadeMotionTexture::_OnPlayReverse() {
  const int alpha = m_AlphaCounter.GetPosition();
  m_AlphaCounter.Set(0, 256, m_MotionTime);
  m_AlphaCounter.SetPosition(alpha);
  _SetReverse();
  // The alpha goes on from its current step, but the slide starts anew because the reverse range
  // is a path of its own.
  m_SlideCounter.SetPosition(0);
}

void CSlideFadeMotionTexture::_OnSetEnd() {
  m_AlphaCounter.Set(0, 256, m_MotionTime);
  m_AlphaCounter.SetPosition(m_AlphaCounter.GetSteps());
  _SetForward();
  m_SlideCounter.SetPosition(m_SlideCounter.GetSteps());
}

void CSlideFadeMotionTexture::_OnReset() {
  m_AlphaCounter.Set(0, 256, m_MotionTime);
  m_AlphaCounter.SetPosition(0);
  // The reverse range set here does not show in the next forward motion, since _OnPlay replaces it
  // and keeps just the position 0.
  _SetReverse();
  m_SlideCounter.SetPosition(0);
}

bool CSlideFadeMotionTexture::_UpdatePlay() {
  m_AlphaCounter.Next();
  m_SlideCounter.Next();
  return m_AlphaCounter.IsEnd() && m_SlideCounter.IsEnd();
}

// The reverse slide runs forward too.
bool CSlideFadeMotionTexture::_UpdatePlayReverse() {
  m_AlphaCounter.Prev();
  m_SlideCounter.Next();
  // The two counters finish at opposite ends. Turned round early, the alpha has few steps left
  // while the slide still has its full run, so the slide decides the length.
  return m_AlphaCounter.IsStart() && m_SlideCounter.IsEnd();
}

void CSlideFadeMotionTexture::_DrawPlay(const D3DMATRIX& matrix) {
  if (GetTexture() == nullptr) return;
  SetTextureFilterLinear();
  // Dividing by 256 lets a counter value of 256 give back m_Alpha exactly, matching _DrawEnd. At
  // 128 with an alpha of 255 the result is 127.
  _DrawWorld(_PlacedMatrix(matrix, static_cast<float>(m_SlideCounter.GetValue()), 0.0f),
             _Color((m_AlphaCounter.GetValue() * m_Alpha) / 256));
  SetTextureFilterLinear();
}

}  // namespace VeskGameSDK4th::GameBase
