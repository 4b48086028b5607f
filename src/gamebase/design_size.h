// The size every layout of the game is made for: positions in scripts,
// layout files and screens are pixels of this screen, scaled to the window.
#pragma once

namespace VeskGameSDK4th::GameBase {

inline constexpr int kDesignWidth = 1280;
inline constexpr int kDesignHeight = 720;

}  // namespace VeskGameSDK4th::GameBase
