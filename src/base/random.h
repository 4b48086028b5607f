// Mersenne Twister (MT19937) with the 1998 seeding routine (multiplier 69069),
// which differs from std::mt19937's. Each user owns a generator; a new one is
// seeded from the millisecond clock, tests seed it explicitly.
#pragma once

#include <cstdint>

namespace VeskGameSDK4th::Base {

class CRandom {
 public:
  CRandom();
  // Seeded from the clock at the first draw instead (for owners that seed it
  // themselves before drawing: the 624-word seeding is not done twice).
  struct ClockSeedAtFirstDraw {};
  explicit CRandom(ClockSeedAtFirstDraw) : m_Index(kClockSeedPending) {}
  virtual ~CRandom() = default;

  void SetSeed(std::uint32_t seed);
  // Inline: the pixel kernels draw one number every few pixels.
  __attribute__((always_inline)) std::uint32_t Next() {
    if (m_Index >= kNeedsTwist) [[unlikely]]
      Refill();
    std::uint32_t y = m_State[m_Index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
  // The next n numbers into out, as n calls of Next() give them.
  void NextMany(std::uint32_t* out, int n);
  // The next numbers into out, as calls of Next() give them, up to n and no
  // further than the end of the state they are tempered from (at least one
  // when n > 0); returns how many. The last k of them can then be given back
  // with TakeBack(k), to be drawn again, until the next draw of any kind.
  int NextInBlock(std::uint32_t* out, int n);
  void TakeBack(int k) { m_Index -= k; }
  // Next() modulo n; 0 without drawing when n is 0.
  std::uint32_t NextBelow(std::uint32_t n);

 private:
  static constexpr int kStateSize = 624;
  static constexpr int kNeedsTwist = 624;
  static constexpr int kNeverSeeded = 625;
  static constexpr int kClockSeedPending = 626;

  void Twist();
  // Seeds a generator never seeded (or waiting for its clock seed), then twists.
  void Refill();

  std::uint32_t m_State[kStateSize] = {};
  std::int32_t m_Index = kNeverSeeded;
};

}  // namespace VeskGameSDK4th::Base
