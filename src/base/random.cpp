#include "base/random.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/win32/time.h"

namespace VeskGameSDK4th::Base {

CRandom::CRandom() { SetSeed(timeGetTime()); }

#if defined(__SSE2__)
namespace {

// The low 32 bits of each lane times k.
inline __m128i MulLow(__m128i v, std::uint32_t k) {
  const __m128i m = _mm_set1_epi32(static_cast<int>(k));
  const __m128i even = _mm_mul_epu32(v, m), odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), m);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

}  // namespace
#endif

void CRandom::SetSeed(std::uint32_t seed) {
  std::uint32_t x = seed;
  int i = 0;
#if defined(__SSE2__)
  {
    // Four words a step: lane j holds the x of word i + j. One word's step
    // is x -> a x + c (mod 2^32), so four of them are x -> a4 x + c4.
    constexpr std::uint32_t a = 69069u * 69069u, c = 69069u + 1u;
    constexpr std::uint32_t a4 = a * a * a * a, c4 = c * (a * a * a + a * a + a + 1u);
    alignas(16) std::uint32_t lanes[4] = {x, a * x + c, 0, 0};
    lanes[2] = a * lanes[1] + c;
    lanes[3] = a * lanes[2] + c;
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFF0000u)), one = _mm_set1_epi32(1);
    const __m128i step = _mm_set1_epi32(static_cast<int>(c4));
    for (; i + 4 <= kStateSize; i += 4) {
      const __m128i y = _mm_add_epi32(MulLow(v, 69069u), one);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(m_State + i),
                       _mm_or_si128(_mm_and_si128(v, high), _mm_srli_epi32(y, 16)));
      v = _mm_add_epi32(MulLow(v, a4), step);
    }
    x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  }
#endif
  for (; i < kStateSize; ++i) {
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
