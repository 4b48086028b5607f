// Test controls of the process's sound mixer: the manual pump, the caps
// profile, injected failures, buffer loss, the creation flags of each buffer
// and a hook after every mixed block. Engine code never includes it; the
// mixer's output facts are in dsound.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

namespace platform::dsound {

// While it lives, an initialised device opens no SDL device: the mixer runs
// only when Pump is called. Make it before the first device object.
class AudioManualPumpScope {
 public:
  AudioManualPumpScope();
  ~AudioManualPumpScope();
  AudioManualPumpScope(const AudioManualPumpScope&) = delete;
  AudioManualPumpScope& operator=(const AudioManualPumpScope&) = delete;

  // Mixes `frames` output frames in blocks of at most kMaxBlockFrames and
  // returns them interleaved (left, right). Silence while no device is open.
  std::vector<std::int16_t> Pump(int frames);
  // The same into the caller's memory (2 * frames samples).
  void Pump(std::int16_t* out, int frames);
};

// ---- Caps profile ------------------------------------------------------------
struct DSoundCapsProfile {
  // Reports 16-bit stereo secondary mixing with 32 hardware buffers (the
  // mixer is software either way; this only changes what GetCaps says).
  bool hardware_mixing = false;
};
void InstallCapsProfile(const DSoundCapsProfile& profile);
void ResetCapsProfile();

// ---- Injected failures -------------------------------------------------------
// SetCooperativeLevel(DSSCL_PRIORITY) fails while set.
void RefusePriorityLevel(bool refuse);
// The next `times` calls fail with DSERR_GENERIC without doing anything. Names:
// "CoCreateInstance", "Initialize", "CreatePrimaryBuffer" (CreateSoundBuffer
// of a primary buffer), "CreateSoundBuffer" (of a secondary one), "Lock",
// "Unlock", "SetCooperativeLevel", "SetFormat", "Play".
void FailNextCalls(const std::string& method, int times = 1);
// Clears the injected failures, the refused priority level and the profile.
void ResetHooks();

// ---- Loss ----------------------------------------------------------------------
// Every existing buffer is lost: it stops, Play and Lock answer
// DSERR_BUFFERLOST and its status has DSBSTATUS_BUFFERLOST until Restore.
void LoseAllBuffers();

// ---- Records -------------------------------------------------------------------
// The flags of every buffer created since the last clear, in order.
std::vector<DWORD> CreatedBufferFlags();
void ClearCreatedBufferFlags();

// ---- Mix hook ------------------------------------------------------------------
struct MixBlockInfo {
  int frames = 0;
  int voices = 0;  // buffers that sounded in this block (fade-out tails count)
};
// Called on the mixing thread after every block, outside the mixer's locks
// (null removes it, waiting for a running call; the hook must not set one).
void SetMixBlockHook(std::function<void(const MixBlockInfo&)> hook);

}  // namespace platform::dsound
