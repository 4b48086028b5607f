// Every file the main game's screens load by a fixed name, in one table,
// so that a game's data can be checked for them before it is played.
#pragma once

#include <cstddef>

namespace screen {

extern const char* const kFixedFiles[];
extern const std::size_t kFixedFileCount;

}  // namespace screen
