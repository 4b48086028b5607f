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
  for (int i = 0; i < kStateSize; ++i) {
    const std::uint32_t y = (m_State[i] & kUpper) | (m_State[(i + 1) % kStateSize] & kLower);
    m_State[i] = m_State[(i + kOffset) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
  }
  m_Index = 0;
}

std::uint32_t CRandom::Next() {
  if (m_Index >= kNeedsTwist) {
    if (m_Index == kNeverSeeded) SetSeed(4357);
    Twist();
  }
  std::uint32_t y = m_State[m_Index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

std::uint32_t CRandom::NextBelow(std::uint32_t n) {
  if (n == 0) return 0;
  return Next() % n;
}

}  // namespace VeskGameSDK4th::Base
