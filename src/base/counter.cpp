/*
 * Moves a position between 0 and m_Steps and turns it into a value. Changes of position end in
 * Recompute, which limits the position, takes the two end values as given and asks the subclass's
 * Calc for those between. The subclasses' Set makes a signed step count positive, and the curved
 * ones keep its sign in m_Reversed.
 */
#include "base/counter.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace VeskGameSDK4th::Base {
namespace {

// Step counts and positions are magnitudes; the most negative int has none, so
// it is taken as the largest positive one.
std::int32_t Magnitude(int v) {
  if (v == std::numeric_limits<int>::min()) return std::numeric_limits<std::int32_t>::max();
  return v < 0 ? -v : v;
}

// Products and differences are taken in 64 bits: the curves stay right for
// ranges and step counts whose 32-bit product would wrap.
std::int64_t Diff(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) - b; }

int Truncate(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

void CCounterBase::Set(int start, int end, int steps) {
  m_Start = start;
  // Zero steps become one, which keeps start and end at different positions, 0 and 1.
  m_Steps = steps == 0 ? 1 : steps;
  m_End = end;
  SetPosition(0);
}

void CCounterBase::Next() {
  // Before Set, position and steps are both 0, so the counter is at both ends and neither Next nor
  // Prev moves it.
  if (IsEnd()) return;
  ++m_Position;
  Recompute();
}

void CCounterBase::Prev() {
  if (IsStart()) return;
  --m_Position;
  Recompute();
}

void CCounterBase::SetPosition(int position) {
  m_Position = Magnitude(position);
  Recompute();
}

int CCounterBase::Calc(int position) const { return position; }

void CCounterBase::Recompute() {
  if (m_Position < 0) m_Position = 0;
  if (m_Position > m_Steps) m_Position = m_Steps;
  if (IsStart())
    m_Value = m_Start;
  else if (IsEnd())
    m_Value = m_End;
  else
    m_Value = Calc(m_Position);
}

void CLinearCounter::Set(int start, int end, int steps) { CCounterBase::Set(start, end, Magnitude(steps)); }

int CLinearCounter::Calc(int position) const {
  if (m_Steps <= 0) return m_Start;
  // Multiplies before dividing to keep the fraction: 0 to 100 in 3 steps gives 100 * 1 / 3 = 33 at
  // position 1.
  return static_cast<int>(m_Start + Diff(m_End, m_Start) * position / m_Steps);
}

void CQuadraticCounter::Set(int start, int end, int steps) {
  std::int32_t n = steps == 0 ? 1 : steps;
  if (n > 0) {
    m_Base = start;
    m_Reversed = false;
    m_Coefficient = static_cast<double>(Diff(end, start)) / (static_cast<double>(n) * n);
  } else {
    // Mirrored, measured back from the end. For 0 to 100 in -10 steps the coefficient is -100 /
    // 100 = -1, so position 3 has q = 7 and gives 100 - 49 = 51; with 10 steps it gives 9.
    m_Base = end;
    m_Reversed = true;
    n = Magnitude(n);
    m_Coefficient = static_cast<double>(Diff(start, end)) / (static_cast<double>(n) * n);
  }
  CCounterBase::Set(start, end, n);
}

int CQuadraticCounter::Calc(int position) const {
  const double q = m_Reversed ? m_Steps - position : position;
  return Truncate(q * q * m_Coefficient + m_Base);
}

void CLogCounter::Set(int start, int end, int steps) {
  std::int32_t n = steps == 0 ? 1 : steps;
  if (n > 0) {
    m_Base = start;
    m_Reversed = false;
    m_Coefficient = static_cast<double>(Diff(end, start)) / std::log(static_cast<double>(n) + 1.0);
  } else {
    m_Base = end;
    m_Reversed = true;
    n = Magnitude(n);
    m_Coefficient = static_cast<double>(Diff(start, end)) / std::log(static_cast<double>(n) + 1.0);
  }
  CCounterBase::Set(start, end, n);
}

int CLogCounter::Calc(int position) const {
  const double q = m_Reversed ? m_Steps - position : position;
  // Adding 1 makes the logarithm zero at q = 0. For 0 to 100 in 10 steps, position 5 gives 100 *
  // ln 6 / ln 11, truncated to 74.
  return Truncate(std::log(q + 1.0) * m_Coefficient + m_Base);
}

void CSinCounter::Set(int start, int end, int steps) {
  m_Reversed = steps < 0;
  CCounterBase::Set(start, end, Magnitude(steps));
}

int CSinCounter::Calc(int position) const {
  const double q = m_Reversed ? m_Steps - position : position;
  // The angle is 0 at q = 0 and a quarter turn at q = m_Steps. For 0 to 100, position 1 of 2 gives
  // 70, or 29 when the steps are -2.
  const double angle = q * 90.0 / m_Steps * 0.017453292519943295;
  if (!m_Reversed) return Truncate(std::sin(angle) * static_cast<double>(Diff(m_End, m_Start)) + m_Start);
  return Truncate(std::sin(angle) * static_cast<double>(Diff(m_Start, m_End)) + m_End);
}

}  // namespace VeskGameSDK4th::Base
