/*
 * Turns the list of sound buffers into interleaved 16-bit stereo output, and opens and closes the
 * SDL device that asks for it. The SDL callback or the manual pump calls Render, which cuts the
 * request into blocks; MixBlock adds each sounding voice to a float accumulator, and the sums are
 * saturated to 16 bits once at the end. Playback state lives in the buffers and is advanced under
 * their own locks, taken inside the list lock. The output opens with the first user and closes
 * with the last.
 */
#include "platform/dsound/mixer.h"

#include <SDL.h>
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/dsound/mixer_simd.h"
#include "platform/win32/processor.h"

namespace platform::dsound::detail {
namespace {

// One source frame per output frame in 32.32 fixed point, which is what StepFor gives for 44100
// Hz.
constexpr std::uint64_t kUnitStep = std::uint64_t{1} << 32;

// Function-local, so it exists by the first use whatever the static initialisation order. It is
// not recursive and is held while the hook runs, so a hook that sets a hook would block on itself.
std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
// Read and replaced only with HookLock held; null means no hook.
std::shared_ptr<std::function<void(const MixBlockInfo&)>>& HookSlot() {
  static std::shared_ptr<std::function<void(const MixBlockInfo&)>> hook;
  return hook;
}

// Yields floats on the 16-bit scale for every format, so voices of different formats can be summed
// directly. The index must be below the buffer's frame count; nothing here checks it.
template <bool k16, bool kStereo>
inline void ReadFrame(const BYTE* data, DWORD index, float& left, float& right) {
  if constexpr (k16) {
    const BYTE* p = data + static_cast<std::size_t>(index) * (kStereo ? 4 : 2);
    std::int16_t a;
    std::memcpy(&a, p, 2);
    left = a;
    if constexpr (kStereo) {
      std::int16_t b;
      std::memcpy(&b, p + 2, 2);
      right = b;
    } else {
      right = left;
    }
  } else {
    // 8-bit samples are unsigned around 128.
    const BYTE* p = data + static_cast<std::size_t>(index) * (kStereo ? 2 : 1);
    // Byte 0 gives -32768, 128 gives 0 and 255 gives 32512. A mono sample goes to both channels.
    left = (static_cast<int>(p[0]) - 128) * 256.0f;
    right = kStereo ? (static_cast<int>(p[1]) - 128) * 256.0f : left;
  }
}

// The last step assigns the target itself, so rounding errors from the repeated additions do not
// remain in the steady gain.
inline void StepGains(Gains& g) {
  if (g.ramp_left <= 0) return;
  if (--g.ramp_left == 0) {
    g.gain[0] = g.target[0];
    g.gain[1] = g.target[1];
  } else {
    g.gain[0] += g.step[0];
    g.gain[1] += g.step[1];
  }
}

// Up to `count` frames with linear interpolation and ramping gains; stops
// early when a one-shot read runs past the end. Returns the frames done.
template <bool k16, bool kStereo>
int RenderGeneric(const BYTE* data, DWORD frames, std::uint64_t& pos, std::uint64_t step, bool loop, Gains& g,
                  float* acc, int count) {
  const std::uint64_t end = static_cast<std::uint64_t>(frames) << 32;
  for (int i = 0; i < count; ++i) {
    if (pos >= end) {
      if (!loop) return i;
      // The remainder keeps the fraction: in a 100-frame loop, position 100.25 becomes 0.25.
      // RenderVoice has already turned away empty buffers, so the divisor is not zero.
      pos %= end;
    }
    const DWORD index = static_cast<DWORD>(pos >> 32);
    const std::uint32_t fraction = static_cast<std::uint32_t>(pos);
    float left, right;
    ReadFrame<k16, kStereo>(data, index, left, right);
    if (fraction != 0) {
      DWORD next = index + 1;
      // The neighbour of the last frame is frame 0 in a loop, which keeps the seam smooth; a
      // one-shot read repeats the last frame instead of reading past the data.
      if (next >= frames) next = loop ? 0 : index;
      float nextLeft, nextRight;
      ReadFrame<k16, kStereo>(data, next, nextLeft, nextRight);
      const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
      left += (nextLeft - left) * t;
      right += (nextRight - right) * t;
    }
    // Stepped before use, so the first frame of a ramp has already moved by 1/64 of the change.
    StepGains(g);
    acc[2 * i] += left * g.gain[0];
    acc[2 * i + 1] += right * g.gain[1];
    pos += step;
  }
  return count;
}

// The wide kernel of the common case, chosen once from the processor's bits.
std::atomic<bool> g_MixAvx2{false};

void ChooseMixKernels(unsigned features) {
  g_MixAvx2.store((features & kProcessorAVX2) != 0, std::memory_order_relaxed);
}

// Initialising this constant is what hands the chooser over. Until the flag is set it is false,
// and mixing takes the SSE2 loop.
const bool kMixKernelsChosen = ChooseKernels(ChooseMixKernels);

// The common case: 16-bit stereo at the output rate with steady gains.
void MixUnitS16Stereo(const BYTE* src, float* acc, int count, float gainLeft, float gainRight) {
  const __m128 gain = _mm_setr_ps(gainLeft, gainRight, gainLeft, gainRight);
  // The wide kernel's result is the frame at which the narrower loops carry on.
  int i = g_MixAvx2.load(std::memory_order_relaxed) ? MixUnitS16StereoAvx2(src, acc, count, gainLeft, gainRight) : 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    // Pairing each sample with itself and shifting right by 16 sign-extends it to 32 bits; lo
    // holds frames 0 and 1, hi frames 2 and 3.
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
    float* a = acc + 2 * i;
    _mm_storeu_ps(a, _mm_add_ps(_mm_loadu_ps(a), _mm_mul_ps(_mm_cvtepi32_ps(lo), gain)));
    _mm_storeu_ps(a + 4, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_mul_ps(_mm_cvtepi32_ps(hi), gain)));
  }
  for (; i < count; ++i) {
    std::int16_t l, r;
    std::memcpy(&l, src + 4 * i, 2);
    std::memcpy(&r, src + 4 * i + 2, 2);
    acc[2 * i] += l * gainLeft;
    acc[2 * i + 1] += r * gainRight;
  }
}

// Saturating conversion of the sums (rounded to nearest).
void StoreS16(const float* acc, std::int16_t* out, int samples) {
  const __m128 lo = _mm_set1_ps(-32768.0f);
  const __m128 hi = _mm_set1_ps(32767.0f);
  int i = 0;
  for (; i + 8 <= samples; i += 8) {
    // Clamped while still float, because a value beyond the 32-bit range would convert to the most
    // negative integer and turn a loud peak into its opposite.
    const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i), lo), hi));
    const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i + 4), lo), hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
  for (; i < samples; ++i) {
    const float v = std::clamp(acc[i], -32768.0f, 32767.0f);
    out[i] = static_cast<std::int16_t>(std::lrint(v));
  }
}

// One read position of a buffer over `count` output frames. False when a
// one-shot read reached the end of the buffer.
bool RenderVoice(const BufferCore& b, std::uint64_t& pos, std::uint64_t step, bool loop, Gains& g, float* acc,
                 int count) {
  // An empty buffer counts as ended, which also keeps the modulo below from dividing by zero.
  if (b.frames == 0) return false;
  const BYTE* data = b.data.data();
  const bool is16 = b.format.wBitsPerSample == 16;
  const bool stereo = b.format.nChannels == 2;
  const std::uint64_t end = static_cast<std::uint64_t>(b.frames) << 32;
  int i = 0;
  while (i < count) {
    if (pos >= end) {
      if (!loop) return false;
      pos %= end;
    }
    // A position with a fraction never qualifies, even at unit step, since whole steps leave the
    // fraction as it is and each frame needs interpolation.
    const bool unit = is16 && stereo && step == kUnitStep && (pos & 0xFFFFFFFFu) == 0;
    if (unit && g.ramp_left == 0) {
      const DWORD index = static_cast<DWORD>(pos >> 32);
      // Stops at the end of the buffer so that the loop can wrap. With 1000 frames, position 900
      // and 256 wanted, it mixes 100 frames, then 156 from the start.
      const int n = static_cast<int>(std::min<std::uint64_t>(count - i, b.frames - index));
      MixUnitS16Stereo(data + static_cast<std::size_t>(index) * 4, acc + 2 * i, n, g.gain[0], g.gain[1]);
      i += n;
      pos += static_cast<std::uint64_t>(n) << 32;
      continue;
    }
    // Generic frames: all that is left, or only the ramp when the fast path
    // can take over after it.
    int want = count - i;
    // With 1024 frames wanted and 64 left in the ramp, 64 go through the generic code and the
    // other 960 through the fast path.
    if (unit && g.ramp_left > 0) want = std::min(want, g.ramp_left);
    int done;
    if (is16) {
      done = stereo ? RenderGeneric<true, true>(data, b.frames, pos, step, loop, g, acc + 2 * i, want)
                    : RenderGeneric<true, false>(data, b.frames, pos, step, loop, g, acc + 2 * i, want);
    } else {
      done = stereo ? RenderGeneric<false, true>(data, b.frames, pos, step, loop, g, acc + 2 * i, want)
                    : RenderGeneric<false, false>(data, b.frames, pos, step, loop, g, acc + 2 * i, want);
    }
    i += done;
    if (done < want) return false;
  }
  // A one-shot that ends exactly with the block is reported now, so it does not stay marked as
  // playing until the next one.
  return loop || pos < end;
}

// Pan only attenuates the opposite side. Volume -600 with pan 600 and full master volume gives
// about 0.25 left and 0.50 right. The master volume is atomic because it belongs to the device,
// outside this buffer's lock.
void TargetGains(const BufferCore& b, float out[2]) {
  const float g = VolumeToGain(b.volume) * VolumeToGain(b.device->master_volume.load(std::memory_order_relaxed));
  out[0] = g;
  out[1] = g;
  if (b.pan > 0) out[0] *= VolumeToGain(-b.pan);
  if (b.pan < 0) out[1] *= VolumeToGain(b.pan);
}

void Retarget(Gains& g, const float target[2]) {
  if (g.target[0] == target[0] && g.target[1] == target[1]) return;
  g.target[0] = target[0];
  g.target[1] = target[1];
  g.step[0] = (target[0] - g.gain[0]) / kRampFrames;
  g.step[1] = (target[1] - g.gain[1]) / kRampFrames;
  g.ramp_left = kRampFrames;
}

// Mixes one buffer (its lock held); true when it sounded.
bool MixOne(BufferCore& b, float* acc, int frames) {
  bool sounded = false;
  const std::uint64_t step = StepFor(b.frequency);
  // The tail has its own position and gains, so a buffer started again during its fade-out sounds
  // twice for those frames without either disturbing the other. Reaching the end of the data cuts
  // the tail short.
  if (b.tail_left > 0) {
    const int n = std::min(frames, b.tail_left);
    const bool going = RenderVoice(b, b.tail_pos, step, b.tail_loop, b.tail, acc, n);
    b.tail_left = going ? b.tail_left - n : 0;
    sounded = true;
  }
  if (b.playing) {
    float target[2];
    TargetGains(b, target);
    // Clearing the whole record also drops any ramp left from earlier playback, so the first frame
    // has its full gain.
    if (b.snap_gain) {
      b.gains = Gains{};
      b.gains.gain[0] = b.gains.target[0] = target[0];
      b.gains.gain[1] = b.gains.target[1] = target[1];
      b.snap_gain = false;
    } else {
      Retarget(b.gains, target);
    }
    if (!RenderVoice(b, b.pos, step, b.looping, b.gains, acc, frames)) {
      // A one-shot buffer ends at its end and rewinds.
      b.playing = false;
      b.looping = false;
      b.pos = 0;
    }
    sounded = true;
  }
  return sounded;
}

}  // namespace

// The flag keeps a core that never became a user from taking away another one's count.
DeviceCore::~DeviceCore() {
  if (mixer_user) Mixer::Get().RemoveUser();
}

// -600 gives about 0.501 and -2000 gives 0.1. The lower limit is exact zero rather than the tiny
// gain the formula would yield, and positive values do not amplify.
float VolumeToGain(LONG volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// 22050 Hz gives 0x80000000, half a frame per output frame. The division truncates, but 44100 Hz
// comes out exact, which the fast path's comparison relies on.
std::uint64_t StepFor(DWORD frequency) {
  return (static_cast<std::uint64_t>(frequency) << 32) / static_cast<std::uint64_t>(kOutputRate);
}

Mixer& Mixer::Get() {
  // Never destroyed: the output may still be running while statics go away.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

// The lock is held through the opening, so two first users cannot both open a device. After a
// failure the count is still 0 and the next call tries again.
bool Mixer::AddUser() {
  std::lock_guard<std::mutex> guard(open_lock_);
  if (users_ == 0 && !OpenOutput()) return false;
  ++users_;
  return true;
}

// Must not be called with the list lock or a buffer's lock held, nor from the mix hook: closing
// waits for the callback, which may itself be waiting for that lock or be the caller.
void Mixer::RemoveUser() {
  std::lock_guard<std::mutex> guard(open_lock_);
  if (users_ == 0) return;
  if (--users_ == 0) CloseOutput();
}

// A count, so that scopes may nest. It is looked at only when the output opens and does not switch
// one that is already running.
void Mixer::SetManual(int delta) {
  std::lock_guard<std::mutex> guard(open_lock_);
  manual_scopes_ += delta;
}

bool Mixer::IsOpen() {
  std::lock_guard<std::mutex> guard(info_lock_);
  return info_.open;
}

// Copied under its own lock, so a reader does not wait while a device is being opened.
OutputInfo Mixer::Info() {
  std::lock_guard<std::mutex> guard(info_lock_);
  return info_;
}

int Mixer::BlockFrames() { return block_frames_.load(std::memory_order_relaxed); }

// Called with open_lock_ held. The facts are gathered in a local record and published in one go,
// so readers do not see a half-filled one.
bool Mixer::OpenOutput() {
  {
    std::lock_guard<std::mutex> guard(list_lock_);
    // Two floats per frame, sized here so that the audio callback need not allocate.
    acc_.assign(2 * kMaxBlockFrames, 0.0f);
  }
  OutputInfo info;
  if (manual_scopes_ > 0) {
    info.open = true;
    info.manual = true;
    info.frequency = kOutputRate;
    info.channels = kOutputChannels;
    info.block_frames = kMaxBlockFrames;
    block_frames_ = kMaxBlockFrames;
    std::lock_guard<std::mutex> guard(info_lock_);
    info_ = info;
    return true;
  }
  // Set before the subsystem starts, or SDL could install its own SIGINT and SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string firstError;
  // The configured driver first; when no device opens, the dummy driver keeps
  // the same timing without sound.
  for (int attempt = 0; attempt < 2 && device_ == 0; ++attempt) {
    // Override priority beats a driver named in the environment. The hint is reset right after
    // initialisation, so a later opening tries the configured driver first again.
    if (attempt == 1) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const int rc = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (attempt == 1) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (rc != 0) {
      if (attempt == 0) firstError = SDL_GetError();
      continue;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = kMaxBlockFrames;
    want.callback = &Mixer::Callback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      if (attempt == 0) firstError = SDL_GetError();
      // Balances the successful initialisation, so that the second attempt starts the subsystem
      // afresh with the dummy driver.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      continue;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    info.open = true;
    info.fell_back = attempt == 1;
    info.error = attempt == 1 ? firstError : std::string();
    info.driver = driver ? driver : "";
    info.frequency = have.freq;
    info.channels = have.channels;
    info.block_frames = std::min<int>(have.samples, kMaxBlockFrames);
  }
  if (device_ == 0) return false;
  // At least 1, because Render would never advance with a block of 0 frames.
  block_frames_ = std::max(1, info.block_frames);
  {
    std::lock_guard<std::mutex> guard(info_lock_);
    info_ = info;
  }
  // SDL opens devices paused; the callback starts only here, after the block size and the facts
  // are stored.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Mixer::CloseOutput() {
  if (device_ != 0) {
    // Waits for a running callback to return.
    SDL_CloseAudioDevice(device_);
    // Zero is also what lets the next OpenOutput enter its attempt loop.
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> guard(info_lock_);
  info_ = OutputInfo{};
}

// The length is in bytes, four to a stereo frame: 4096 bytes are 1024 frames.
void Mixer::Callback(void* user, std::uint8_t* stream, int len) {
  static_cast<Mixer*>(user)->Render(reinterpret_cast<std::int16_t*>(stream), len / 4);
}

// The list holds plain pointers and owns nothing, so a buffer must be detached before it is
// destroyed.
void Mixer::Attach(BufferCore* buffer) {
  std::lock_guard<std::mutex> guard(list_lock_);
  buffers_.push_back(buffer);
}

// Waits for a block in progress; once it returns, the mixer no longer touches the buffer. Calling
// it with the buffer's own lock held could deadlock, since mixing takes the list lock first.
void Mixer::Detach(BufferCore* buffer) {
  std::lock_guard<std::mutex> guard(list_lock_);
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

int Mixer::MixBlock(std::int16_t* out, int frames) {
  std::lock_guard<std::mutex> guard(list_lock_);
  if (acc_.size() < static_cast<std::size_t>(2 * frames)) acc_.assign(2 * kMaxBlockFrames, 0.0f);
  float* acc = acc_.data();
  std::memset(acc, 0, sizeof(float) * 2 * frames);
  int voices = 0;
  for (BufferCore* b : buffers_) {
    if (b->primary) continue;
    std::lock_guard<std::mutex> lock(b->lock);
    // A stopped buffer is still mixed until its fade-out has run.
    if (!b->playing && b->tail_left == 0) continue;
    if (MixOne(*b, acc, frames)) ++voices;
  }
  // Saturating only the finished sum lets loud voices of opposite sign cancel instead of clipping
  // one by one.
  StoreS16(acc, out, 2 * frames);
  return voices;
}

// With blocks of 1024, a request for 2500 frames becomes 1024, 1024 and 452, and the hook runs
// after each.
void Mixer::Render(std::int16_t* out, int frames) {
  const int block = BlockFrames();
  while (frames > 0) {
    const int n = std::min(frames, block);
    MixBlockInfo info;
    info.frames = n;
    info.voices = MixBlock(out, n);
    {
      // Called under its own lock, so that removing the hook waits for a
      // running call.
      std::lock_guard<std::mutex> guard(HookLock());
      if (HookSlot()) (*HookSlot())(info);
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace platform::dsound::detail

namespace platform::dsound {

void SetMixBlockHook(std::function<void(const MixBlockInfo&)> hook) {
  std::lock_guard<std::mutex> guard(detail::HookLock());
  detail::HookSlot() = hook ? std::make_shared<std::function<void(const MixBlockInfo&)>>(std::move(hook)) : nullptr;
}

OutputInfo GetOutputInfo() { return detail::Mixer::Get().Info(); }

AudioManualPumpScope::AudioManualPumpScope() { detail::Mixer::Get().SetManual(1); }
AudioManualPumpScope::~AudioManualPumpScope() { detail::Mixer::Get().SetManual(-1); }

std::vector<std::int16_t> AudioManualPumpScope::Pump(int frames) {
  // A negative count gives an empty result.
  std::vector<std::int16_t> out(static_cast<std::size_t>(std::max(0, frames)) * 2, 0);
  Pump(out.data(), frames);
  return out;
}

void AudioManualPumpScope::Pump(std::int16_t* out, int frames) {
  if (frames <= 0) return;
  detail::Mixer& mixer = detail::Mixer::Get();
  const OutputInfo info = mixer.Info();
  // With a real device open the pump returns silence, so it does not advance the buffers alongside
  // the callback.
  if (info.open && info.manual)
    mixer.Render(out, frames);
  else
    std::memset(out, 0, sizeof(std::int16_t) * 2 * static_cast<std::size_t>(frames));
}

}  // namespace platform::dsound
