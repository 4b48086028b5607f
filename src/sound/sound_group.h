// The groups a game's sounds play in. Each group has its own volume setting
// (music, effect, voice, second-voice volume); the talk scene keeps a row of
// channels per group, and the sound and settings screens name them the same.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace VeskGameSDK4th::Base {

enum SoundGroup : int {
  kSoundGroupMusic = 0,
  kSoundGroupEffect = 1,   // sound effects
  kSoundGroupVoice = 2,    // message voices
  kSoundGroupSubVoice = 3,  // the second voice group: background and extra voices
  kSoundGroupCount = 4,
};

// Sound levels (CSoundEx::SetVolumeLevel) run from 0, silent, to 1000. The
// scales below are the levels a sound plays at with its volume setting at
// 100.
constexpr int kVolumeScaleFull = 1000;        // script sounds, sound tests, the sound rooms' tracks
constexpr int kVolumeScaleMenuMusic = 500;    // the title's music, kept on by the replay list and sound room
constexpr int kVolumeScaleSystemSound = 500;  // clicks and cursor sounds of the menus
constexpr int kVolumeScaleStaffRoll = 600;    // the ending theme under the staff roll

// The one conversion of a volume setting in percent into a sound level. The
// setting is brought into 0..100 first and the product taken in 64 bits, so
// a damaged configuration or a script's value can neither overflow nor wrap.
constexpr int VolumeLevel(std::int64_t percent, std::int64_t scale = kVolumeScaleFull) {
  return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100) * std::clamp<std::int64_t>(scale, 0, INT_MAX) /
                          100);
}

// A two-cell frame's opening and closing sounds: the effect setting raised by
// 1.8, truncated to a whole step, then at the system sounds' scale, so the
// frames ring louder than the clicks (900 at a setting of 100). The raised
// setting may pass 100, which is why it takes the scale on its own.
constexpr int CellFrameVolumeLevel(std::int64_t percent) {
  return VolumeLevel(percent, 180) * kVolumeScaleSystemSound / 100;
}

}  // namespace VeskGameSDK4th::Base
