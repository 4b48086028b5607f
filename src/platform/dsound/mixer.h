// The process's one software mixer: every sound buffer of every device object
// in one list, summed into 44100 Hz stereo 16-bit blocks for the SDL audio
// callback (or the manual pump of tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <memory>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_hooks.h"

namespace platform::dsound::detail {

// The state one device object shares with its buffers; the mixer stays open
// while any of them lives.
struct DeviceCore {
  DeviceCore() = default;
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  bool mixer_user = false;
  std::atomic<LONG> master_volume{0};  // the primary buffer's volume
  std::atomic<DWORD> level{0};         // cooperative level
};

// Gains of a voice, ramped towards their target over kRampFrames frames.
struct Gains {
  float gain[2] = {0.0f, 0.0f};
  float target[2] = {0.0f, 0.0f};
  float step[2] = {0.0f, 0.0f};
  int ramp_left = 0;
};

struct OutstandingLock {
  BYTE* part1;
  DWORD bytes1;
  BYTE* part2;
  DWORD bytes2;
};

struct BufferCore {
  std::shared_ptr<DeviceCore> device;
  DWORD flags = 0;
  bool primary = false;
  std::vector<BYTE> data;  // never resized after creation
  DWORD frames = 0;

  // Everything below is guarded by `lock`, which the mixer holds while it
  // reads the buffer; callers write the data between Lock and Unlock without it.
  std::mutex lock;
  WAVEFORMATEX format{};
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool snap_gain = false;  // the next block starts at the target gain (no ramp)
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;
  std::uint64_t pos = 0;  // frames, 32.32 fixed point
  Gains gains;
  // The fade-out of a stopped buffer: a second read position.
  int tail_left = 0;
  bool tail_loop = false;
  std::uint64_t tail_pos = 0;
  Gains tail;
  std::vector<OutstandingLock> locks;
};

// 10^(v/2000) for v in hundredths of a decibel; -10000 and below is silence.
float VolumeToGain(LONG volume);
// Source frames per output frame, 32.32.
std::uint64_t StepFor(DWORD frequency);

class Mixer {
 public:
  static Mixer& Get();

  // The first user opens the output, the last closes it.
  bool AddUser();
  void RemoveUser();

  void Attach(BufferCore* buffer);
  void Detach(BufferCore* buffer);
  template <class F>
  void ForEachBuffer(F f) {
    std::lock_guard<std::mutex> guard(list_lock_);
    for (BufferCore* b : buffers_) f(*b);
  }

  // Fills `frames` output frames, mixing in blocks of the device's size.
  void Render(std::int16_t* out, int frames);

  OutputInfo Info();
  int BlockFrames();
  bool IsOpen();

  void SetManual(int delta);

 private:
  Mixer() = default;
  int MixBlock(std::int16_t* out, int frames);
  bool OpenOutput();
  void CloseOutput();
  static void Callback(void* user, std::uint8_t* stream, int len);

  std::mutex open_lock_;  // opening and closing the output
  int users_ = 0;
  std::uint32_t device_ = 0;
  int manual_scopes_ = 0;
  std::mutex info_lock_;
  OutputInfo info_;
  std::atomic<int> block_frames_{kMaxBlockFrames};

  std::mutex list_lock_;  // the buffer list; held for a whole block
  std::vector<BufferCore*> buffers_;
  std::vector<float> acc_;
};

}  // namespace platform::dsound::detail
