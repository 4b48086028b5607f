// The groups a game's sounds play in. Each group has its own volume setting
// (music, effect, voice, second-voice volume); the talk scene keeps a row of
// channels per group, and the sound and settings screens name them the same.
#pragma once

namespace VeskGameSDK4th::Base {

enum SoundGroup : int {
  kSoundGroupMusic = 0,
  kSoundGroupEffect = 1,   // sound effects
  kSoundGroupVoice = 2,    // message voices
  kSoundGroupSubVoice = 3,  // the second voice group: background and extra voices
  kSoundGroupCount = 4,
};

}  // namespace VeskGameSDK4th::Base
