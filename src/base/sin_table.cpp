#include "base/sin_table.h"

#include <cmath>

namespace VeskGameSDK4th::Base {
namespace {

struct Table {
  std::int32_t entries[CSinTable::kSize];
  Table() {
    for (int i = 0; i < CSinTable::kSize; ++i)
      entries[i] = static_cast<std::int32_t>(std::sin(i * 0.01227184630308513) * 65536.0);
  }
};

// The one instance, built during start-up so that no reader pays for it later.
const CSinTable g_SinTable;

}  // namespace

CSinTable::CSinTable() { GetTable(); }

const std::int32_t* CSinTable::BuildTable() {
  static const Table table;
  return table.entries;
}

float LookupCos(unsigned angle) { return static_cast<float>(CSinTable::Get(angle + 128)) * (1.0f / 65536.0f); }

float LookupSin(unsigned angle) { return static_cast<float>(CSinTable::Get(angle)) * (1.0f / 65536.0f); }

}  // namespace VeskGameSDK4th::Base
