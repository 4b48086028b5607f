// What the picture commands compute beyond the calls they make.
#pragma once

#include <string>

#include "platform/d3d8/d3d8_types.h"

namespace VeskGameSDK4th::GameLibrary {

// The rule picture of a rule-image fade for the screen width: "_b" (1024)
// or "_c" (800) goes in after the fifteenth byte, moved past a two-byte
// character it would split, and at the end of a shorter name.
std::string TalkRuleFileName(const std::string& name, int screenWidth);

// The tilt of a sprite: a turn by a about the x axis, then by b about the
// y axis (angles in 512ths of a turn).
D3DMATRIX TalkTiltMatrix(int a, int b);

}  // namespace VeskGameSDK4th::GameLibrary
