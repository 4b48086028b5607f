#include "base/random.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
  // Four words at a time: each reads the next words before they change, as
  // the one-word steps do, and a word 397 on (or 227 back, already made).
  auto four = [this](int at, int far) {
    const __m128i upper = _mm_set1_epi32(static_cast<int>(kUpper)), lower = _mm_set1_epi32(static_cast<int>(kLower));
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_State + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_State + at + 1));
    const __m128i y = _mm_or_si128(_mm_and_si128(here, upper), _mm_and_si128(next, lower));
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi32(1)));
    const __m128i v = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_State + far)),
                                                  _mm_srli_epi32(y, 1)),
                                    _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(kMatrix))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m_State + at), v);
  };
  // 227 words: 56 fours and three single steps; then 396 words: 99 fours.
  constexpr int kFirstFours = (kStateSize - kOffset) & ~3;
  static_assert((kStateSize - 1 - (kStateSize - kOffset)) % 4 == 0);
  for (; i < kFirstFours; i += 4) four(i, i + kOffset);
  for (; i < kStateSize - kOffset; ++i) step(i, i + 1, i + kOffset);
  for (; i < kStateSize - 1; i += 4) four(i, i + kOffset - kStateSize);
#else
  for (; i < kStateSize - kOffset; ++i) step(i, i + 1, i + kOffset);
  for (; i < kStateSize - 1; ++i) step(i, i + 1, i + kOffset - kStateSize);
#endif
  step(i, 0, i + kOffset - kStateSize);
  m_Index = 0;
}

void CRandom::Refill() {
  if (m_Index == kNeverSeeded) SetSeed(4357);
  if (m_Index == kClockSeedPending) SetSeed(timeGetTime());
  Twist();
}

void CRandom::NextMany(std::uint32_t* out, int n) {
  while (n > 0) {
    const int took = NextInBlock(out, n);
    out += took;
    n -= took;
  }
}

int CRandom::NextInBlock(std::uint32_t* out, int n) {
  if (n <= 0) return 0;
  if (m_Index >= kNeedsTwist) Refill();
  const int take = std::min(n, kStateSize - m_Index);
  const std::uint32_t* state = m_State + m_Index;
  int i = 0;
#if defined(__SSE2__)
  // Four words tempered at a time.
  const __m128i b = _mm_set1_epi32(static_cast<int>(0x9D2C5680u)), c = _mm_set1_epi32(static_cast<int>(0xEFC60000u));
  for (; i + 4 <= take; i += 4) {
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + i));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), y);
  }
#endif
  for (; i < take; ++i) {
    std::uint32_t y = state[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    out[i] = y;
  }
  m_Index += take;
  return take;
}

std::uint32_t CRandom::NextBelow(std::uint32_t n) {
  if (n == 0) return 0;
  return Next() % n;
}

}  // namespace VeskGameSDK4th::Base
