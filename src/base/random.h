// Mersenne Twister (MT19937) with the 1998 seeding routine (multiplier 69069),
// which differs from std::mt19937's. Each user owns a generator; a new one is
// seeded from the millisecond clock, tests seed it explicitly.
#pragma once

#include <cstdint>

namespace VeskGameSDK4th::Base {

class CRandom {
 public:
  CRandom();
  virtual ~CRandom() = default;

  void SetSeed(std::uint32_t seed);
  std::uint32_t Next();
  // Next() modulo n; 0 without drawing when n is 0.
  std::uint32_t NextBelow(std::uint32_t n);

 private:
  static constexpr int kStateSize = 624;
  static constexpr int kNeedsTwist = 624;
  static constexpr int kNeverSeeded = 625;

  void Twist();

  std::uint32_t m_State[kStateSize] = {};
  std::int32_t m_Index = kNeverSeeded;
};

}  // namespace VeskGameSDK4th::Base
