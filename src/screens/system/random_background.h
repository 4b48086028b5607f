// The system screens open over a background and a filter picked at random,
// so that each visit looks different. Each screen owns the generator.
#pragma once

#include <string>
#include <vector>

#include "base/random.h"

enum RandomBackgroundKind { kRandomBackground = 0, kRandomFilter = 1 };

constexpr int kRandomBackgroundCount = 15;
constexpr int kRandomFilterCount = 5;
extern const char* const kRandomBackgroundNames[kRandomBackgroundCount];
extern const char* const kRandomFilterNames[kRandomFilterCount];

// Reseeds the generator with the millisecond clock and draws once: two picks
// in the same millisecond come from the same draw. Kind 0 names a background,
// kind 1 a filter; any other kind is traced and names nothing.
std::string PickRandomBackground(VeskGameSDK4th::Base::CRandom& random, int kind);
// Every picture a pick may name (joined in screens/screen_files.cpp).
std::vector<std::string> RandomBackgroundFixedFiles();
