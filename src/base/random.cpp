#include "base/random.h"

#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {

CRandom::CRandom() { SetSeed(timeGetTime()); }

void CRandom::SetSeed(std::uint32_t seed) {
  std::uint32_t x = seed;
  for (int i = 0; i < kStateSize; ++i) {
    m_State[i] = (x & 0xFFFF0000u) | ((69069u * x + 1u) >> 16);
    x = 69069u * (69069u * x + 1u) + 1u;
  }
  m_Index = kNeedsTwist;
}

void CRandom::Twist() {
  constexpr int kOffset = 397;
  constexpr std::uint32_t kUpper = 0x80000000u;
  constexpr std::uint32_t kLower = 0x7FFFFFFFu;
  constexpr std::uint32_t kMatrix = 0x9908B0DFu;
  // The word i + 1 and i + 397 of the ring, in three stretches without a
  // remainder: i + 397 wraps at 227, i + 1 at 623.
  auto step = [this](int i, int next, int far) {
    const std::uint32_t y = (m_State[i] & kUpper) | (m_State[next] & kLower);
    m_State[i] = m_State[far] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
  };
  int i = 0;
  for (; i < kStateSize - kOffset; ++i) step(i, i + 1, i + kOffset);
  for (; i < kStateSize - 1; ++i) step(i, i + 1, i + kOffset - kStateSize);
  step(i, 0, i + kOffset - kStateSize);
  m_Index = 0;
}

void CRandom::Refill() {
  if (m_Index == kNeverSeeded) SetSeed(4357);
  Twist();
}

std::uint32_t CRandom::NextBelow(std::uint32_t n) {
  if (n == 0) return 0;
  return Next() % n;
}

}  // namespace VeskGameSDK4th::Base
