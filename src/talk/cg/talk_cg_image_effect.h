// Small pieces shared by the effect layers (noise, scroll, sand, rain,
// particles): row-vector matrices, the 512-step sine table in fixed and
// floating point, and the one ceiling on the objects a script may ask for.
#pragma once

#include <cstdint>

#include "base/matrix.h"
#include "base/sin_table.h"
#include "platform/d3d8/d3d8_types.h"
#include "talk/config_data.h"

namespace VeskGameSDK4th::GameLibrary::CgEffect {

// Grain and drop limits and particle amounts above this are refused: a
// corrupt number would otherwise spawn millions of objects a frame through
// the pre-run and exhaust memory. Far above anything a scene asks for.
constexpr int kObjectCeiling = 100000;

// Updates run at creation so that a field is full when it first shows.
constexpr int kPreRunUpdates = 1000;

// The screen-size class (0 for 1280 wide, 1 for 1024, 2 for 800); 0 without
// a configuration.
inline int ScreenClass(const CConfigData* config) {
  if (config == nullptr || config->m_Config.size() <= static_cast<std::size_t>(kConfigSizeClass)) return 0;
  return config->m_Config[kConfigSizeClass];
}

// Stage-0 filters.
constexpr int kFilterPoint = 1;
constexpr int kFilterLinear = 2;

inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  Base::MatrixMultiply(&out, &a, &b);
  return out;
}

inline D3DMATRIX Translation(float x, float y, float z = 0.0f) {
  D3DMATRIX m;
  Base::MatrixTranslation(&m, x, y, z);
  return m;
}

inline D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m;
  Base::MatrixScaling(&m, x, y, z);
  return m;
}

// Table entries: sine and cosine of a 512-step angle in 16.16.
inline std::int32_t SinEntry(long long angle) { return Base::CSinTable::Get(static_cast<unsigned>(angle & 511)); }
inline std::int32_t CosEntry(long long angle) { return SinEntry(angle + 128); }

// An entry times a script number, shifted back to whole units. Taken in 64
// bits: large speeds and sway amounts overflow 32 bits.
inline long long TableProduct(std::int32_t entry, long long value) {
  return (static_cast<long long>(entry) * value) >> 16;
}

// Rotation by a 512-step angle from the table, rows [c, n; -n, c].
inline D3DMATRIX Rotation(long long angle) {
  const float c = static_cast<float>(CosEntry(angle) / 65536.0);
  const float n = static_cast<float>(SinEntry(angle) / 65536.0);
  D3DMATRIX r;
  Base::MatrixIdentity(&r);
  r.m[0][0] = c;
  r.m[0][1] = n;
  r.m[1][0] = -n;
  r.m[1][1] = c;
  return r;
}

// A point (z 0, w 1) through a row-vector matrix.
inline void TransformPoint(const D3DMATRIX& m, float x, float y, float* outX, float* outY) {
  *outX = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
  *outY = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
}

// A 64-bit result kept in a 32-bit field: wraps instead of being undefined.
inline std::int32_t Wrap32(long long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace VeskGameSDK4th::GameLibrary::CgEffect
