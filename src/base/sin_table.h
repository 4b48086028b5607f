// The process-wide table of 512 fixed-point sines (16.16): entry i is
// sin(2 pi i / 512) * 65536 truncated toward zero. Angles are in 512ths of a
// turn; 128 is a quarter turn.
#pragma once

#include <cstdint>

namespace VeskGameSDK4th::Base {

class CSinTable {
 public:
  static constexpr int kSize = 512;

  CSinTable();
  virtual ~CSinTable() = default;

  // The whole table; filled before its first reader, whatever the order of
  // static initialisation. Inline, so that a reader pays one check, not a
  // call, for each entry (moving grains read several a frame each).
  static const std::int32_t* GetTable() {
    static const std::int32_t* const table = BuildTable();
    return table;
  }
  // Entry (angle AND 511).
  static std::int32_t Get(unsigned angle) { return GetTable()[angle & (kSize - 1)]; }

 private:
  static const std::int32_t* BuildTable();
};

// Cosine of an angle in 512ths of a turn: entry ((angle + 128) AND 511) / 65536.
float LookupCos(unsigned angle);
// Sine read the same way without the quarter-turn offset.
float LookupSin(unsigned angle);

}  // namespace VeskGameSDK4th::Base
